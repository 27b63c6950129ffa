#pragma once

#include "ui/TableViewController.h"

#include <QList>
#include <QString>

// A table of choices in sections: each row a title with an optional line
// below it, a checkmark on the chosen row of each section, and a tap that
// chooses. The firewall, relay server and web settings screens are such
// tables; each says what its rows are, which is chosen, and what a choice does.
class ChoiceTableVC : public TableViewController
{
    Q_OBJECT

public:
    struct Row
    {
        QString title;
        QString subtitle;
    };
    struct Section
    {
        QString header;
        QList<Row> rows;
    };

    explicit ChoiceTableVC(QWidget *parent = nullptr);

    TableView *table() const { return tableView(); }

    int numberOfSections(TableView *table) override;
    int numberOfRowsInSection(TableView *table, int section) override;
    QString titleForHeaderInSection(TableView *table, int section) override;
    TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) override;
    void didSelectRow(TableView *table, const IndexPath &indexPath) override;

protected:
    virtual QList<Section> sections() const = 0;
    virtual bool isChosen(const IndexPath &indexPath) const = 0;
    // The row was tapped; the table is drawn again afterwards.
    virtual void choose(const IndexPath &indexPath) = 0;
};
