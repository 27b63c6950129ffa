#pragma once

#include <QAccessibleWidget>

class TableViewCell;

// What assistive technology sees of a table row: a list item named by the row's
// title (or the accessible name a screen gave the cell), the detail as its
// description, selected and checked states, and a press action that selects
// the row just as a tap does. Installed for every TableViewCell and subclass
// with the first cell made.
class TableViewCellAccessible : public QAccessibleWidget
{
public:
    explicit TableViewCellAccessible(TableViewCell *cell);

    static void installFactory();

    QAccessible::Role role() const override;
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    TableViewCell *cell() const;
};
