/*
 * Exposes each TableViewCell to assistive technology as a list item. A factory registered once
 * with QAccessible builds the interface for any object that casts to TableViewCell. The interface
 * takes the name and description from the cell's accessible name and description, falling back to
 * title() and detail(). It reports selection, and reports a checkmark as a checked state. Press
 * and Delete actions are routed back to the cell's private tapped() and deleteRequested(), and
 * they are listed and run only while the cell is enabled.
 */
#include "ui/TableViewCellAccessible.h"

#include "ui/TableViewCell.h"

#include <QLabel>

namespace {

// The class name is ignored, so the cast also covers subclasses; any other object gets nullptr,
// leaving Qt to other factories.
QAccessibleInterface *makeCellAccessible(const QString & /*className*/, QObject *object)
{
    if (auto *cell = qobject_cast<TableViewCell *>(object))
        return new TableViewCellAccessible(cell);
    return nullptr;
}

} // namespace

TableViewCellAccessible::TableViewCellAccessible(TableViewCell *cell)
    : QAccessibleWidget(cell, QAccessible::ListItem)
{
}

void TableViewCellAccessible::installFactory()
{
    // A function-local static is initialised once, so repeated calls register the factory only
    // once.
    static const bool installed = [] {
        QAccessible::installFactory(makeCellAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

TableViewCell *TableViewCellAccessible::cell() const
{
    // The constructor takes only a TableViewCell, so this cast holds.
    return static_cast<TableViewCell *>(widget());
}

QAccessible::Role TableViewCellAccessible::role() const
{
    return QAccessible::ListItem;
}

QString TableViewCellAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name:
        return cell()->accessibleName().isEmpty() ? cell()->title() : cell()->accessibleName();
    case QAccessible::Description:
        return cell()->accessibleDescription().isEmpty() ? cell()->detail() : cell()->accessibleDescription();
    default:
        return QAccessibleWidget::text(t);
    }
}

QAccessible::State TableViewCellAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.selectable = true;
    state.selected = cell()->isSelected();
    // Only Checkmark makes the row checkable; other accessories leave the base state as it is.
    if (cell()->accessoryType() == TableViewCell::AccessoryType::Checkmark) {
        state.checkable = true;
        state.checked = true;
    }
    return state;
}

QString TableViewCellAccessible::deleteAction()
{
    return QStringLiteral("Delete");
}

QStringList TableViewCellAccessible::actionNames() const
{
    // The first action is the default one assistive technology offers.
    QStringList names = QAccessibleWidget::actionNames();
    if (cell()->isEnabled()) {
        names.prepend(pressAction());
        if (cell()->offersDelete())
            names.append(deleteAction());
    }
    return names;
}

void TableViewCellAccessible::doAction(const QString &actionName)
{
    // The enabled check is repeated because a client may invoke an action it read before the cell
    // was disabled.
    if (!cell()->isEnabled())
        return;
    if (actionName == pressAction())
        cell()->tapped();
    else if (actionName == deleteAction())
        cell()->deleteRequested();
    else
        QAccessibleWidget::doAction(actionName);
}

QString TableViewCellAccessible::localizedActionName(const QString &actionName) const
{
    // The untranslated name stays the action's key; only its shown name and description are
    // translated.
    if (actionName == deleteAction())
        return TableViewCell::tr("Delete");
    return QAccessibleWidget::localizedActionName(actionName);
}

QString TableViewCellAccessible::localizedActionDescription(const QString &actionName) const
{
    if (actionName == deleteAction())
        return TableViewCell::tr("Deletes this item");
    return QAccessibleWidget::localizedActionDescription(actionName);
}
