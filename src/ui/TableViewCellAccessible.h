#pragma once

#include <QAccessibleWidget>

class TableViewCell;

// What assistive technology sees of a table row: a list item named by the row's
// title (or the accessible name a screen gave the cell), the detail as its
// description, selected and checked states, a press action that selects the
// row just as a tap does, and a Delete action on a row whose item can be
// deleted (what a swipe or the context menu offers). Installed for every
// TableViewCell and subclass with the first cell made.
class TableViewCellAccessible : public QAccessibleWidget
{
public:
    explicit TableViewCellAccessible(TableViewCell *cell);

    static void installFactory();
    // The name of the row action that deletes the row's item.
    static QString deleteAction();

    QAccessible::Role role() const override;
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QString localizedActionName(const QString &actionName) const override;
    QString localizedActionDescription(const QString &actionName) const override;

private:
    TableViewCell *cell() const;
};
