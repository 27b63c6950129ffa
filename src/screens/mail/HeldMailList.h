#pragma once

#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"

#include <functional>
#include <memory>

class OutboxPacker;

// The rows of the held-mail dialog: the messages this packing held back as
// too big, as the packing lists them. Deleting a row skips that message (its
// held file goes, it stays unsent in the Outbox); once the last one is
// skipped, emptied runs.
class HeldMailList : public TableViewDataSource, public TableViewDelegate
{
public:
    HeldMailList(std::shared_ptr<OutboxPacker> packer, std::function<void()> emptied)
        : m_packer(std::move(packer)), m_emptied(std::move(emptied))
    {
    }

    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) override;
    bool canEditRow(TableView *, const IndexPath &) override { return true; }
    void commitEditingStyle(TableView *table, TableViewCell::EditingStyle style, const IndexPath &indexPath) override;

private:
    std::shared_ptr<OutboxPacker> m_packer;
    std::function<void()> m_emptied;
};
