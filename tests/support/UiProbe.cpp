/*
 * Implements UiProbe's lookups by walking the children of its roots: the given window, or every
 * top-level widget once that window is null. Actions click buttons directly or send a synthetic
 * left-button press and release. topmost keeps the last showing match in search order, and
 * button() then searches only inside that overlay. Alerts and action sheets are read and pressed
 * through ButtonOverlay's indexed buttons. Table rows are scrolled into view before their cells
 * are read or tapped.
 */
#include "UiProbe.h"

#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/Overlay.h"
#include "ui/Popover.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

// A generous deadline: an alert closes at once, but a loaded machine may be slow to close it.
constexpr int kAlertGoneDeadlineMs = 30000;

bool shownIn(const QWidget *widget)
{
    // Visible once its window is: tests may look at windows never put on screen.
    return widget->isVisibleTo(widget->window()) || widget->isVisible();
}

// Sends a press and then a release at the same point, and the release carries no buttons held, as
// a real click does. Both events are sent synchronously.
void tap(QWidget *widget, const QPoint &position)
{
    const QPointF local(position);
    const QPointF global(widget->mapToGlobal(position));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

QStringList buttonTitles(const ButtonOverlay *shown)
{
    QStringList titles;
    // A null overlay yields an empty list.
    for (int index = 0; shown && index < shown->numberOfButtons(); ++index)
        titles.append(shown->buttonTitle(index));
    return titles;
}

bool pressButtonTitled(const ButtonOverlay *shown, const QString &title)
{
    // With duplicate titles the first button wins. A missing title gives -1 and so false.
    const int index = int(buttonTitles(shown).indexOf(title));
    QAbstractButton *button = index < 0 ? nullptr : shown->button(index);
    if (!button)
        return false;
    button->click();
    return true;
}

// Returns the first match in findChildren order. The title may match either the button's text or
// its accessible name.
QAbstractButton *findButton(QWidget *root, const QString &title)
{
    const QList<QAbstractButton *> buttons = root->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        if ((button->text() == title || button->accessibleName() == title) && shownIn(button))
            return button;
    }
    return nullptr;
}

} // namespace

UiProbe::UiProbe(QWidget *window)
    : m_window(window)
{
}

QList<QWidget *> UiProbe::roots() const
{
    // If the given window has been destroyed, the QPointer is null and the search falls back to
    // all top-level widgets.
    if (m_window)
        return {m_window.data()};
    return QApplication::topLevelWidgets();
}

template <typename T>
T *UiProbe::topmost() const
{
    // Checks the root itself, then its descendants. A later showing match replaces an earlier one,
    // so the last one found is returned.
    T *found = nullptr;
    for (QWidget *root : roots()) {
        if (auto *self = qobject_cast<T *>(root); self && self->isShowing())
            found = self;
        const QList<T *> overlays = root->template findChildren<T *>();
        for (T *overlay : overlays) {
            if (overlay->isShowing())
                found = overlay;
        }
    }
    return found;
}

AlertView *UiProbe::alert() const
{
    return topmost<AlertView>();
}

ActionSheet *UiProbe::actionSheet() const
{
    return topmost<ActionSheet>();
}

Popover *UiProbe::popover() const
{
    return topmost<Popover>();
}

QStringList UiProbe::alertButtonTitles() const
{
    return buttonTitles(alert());
}

QStringList UiProbe::actionSheetButtonTitles() const
{
    return buttonTitles(actionSheet());
}

bool UiProbe::pressAlertButton(const QString &title) const
{
    return pressButtonTitled(alert(), title);
}

bool UiProbe::pressActionSheetButton(const QString &title) const
{
    return pressButtonTitled(actionSheet(), title);
}

bool UiProbe::answerAlert(const QString &title) const
{
    // A QPointer, because answering may destroy the alert while the wait below is still checking
    // it.
    QPointer<AlertView> shown = alert();
    if (!shown)
        return false;
    if (title.isEmpty()) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus || !shown->isAncestorOf(focus))
            return false;
        QTest::keyClick(focus, Qt::Key_Return);
    } else if (!pressAlertButton(title)) {
        return false;
    }
    // Waits up to kAlertGoneDeadlineMs for the alert to be destroyed or hidden. A timeout returns
    // false.
    return QTest::qWaitFor([&] { return !shown || !shown->isVisible(); }, kAlertGoneDeadlineMs);
}

bool UiProbe::tapOutsidePopover() const
{
    Popover *shown = popover();
    if (!shown)
        return false;
    // A corner of the popover's full area that lies outside the panel is on the backdrop. If the
    // panel covers all four corners, nothing is tapped.
    const QRect box = shown->findChild<QWidget *>(QStringLiteral("popoverPanel"))->geometry();
    const QRect area = shown->rect();
    for (const QPoint &corner : {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight()}) {
        if (!box.contains(corner)) {
            tap(shown, corner);
            return true;
        }
    }
    return false;
}

Overlay *UiProbe::topmostOverlay() const
{
    return topmost<Overlay>();
}

QAbstractButton *UiProbe::button(const QString &title) const
{
    // When an overlay shows, a miss inside it returns nullptr rather than searching the roots.
    if (Overlay *overlay = topmostOverlay())
        return findButton(overlay, title);
    for (QWidget *root : roots()) {
        if (QAbstractButton *found = findButton(root, title))
            return found;
    }
    return nullptr;
}

bool UiProbe::pressButton(const QString &title) const
{
    QAbstractButton *found = button(title);
    // A disabled button counts as not pressable, as it would be for a person.
    if (!found || !found->isEnabled())
        return false;
    found->click();
    return true;
}

TableView *UiProbe::tableView(const QString &objectName) const
{
    TableView *found = nullptr;
    for (QWidget *root : roots()) {
        const QList<TableView *> tables = root->findChildren<TableView *>();
        for (TableView *table : tables) {
            // The last visible match across all roots is returned.
            if ((objectName.isEmpty() || table->objectName() == objectName) && shownIn(table))
                found = table;
        }
    }
    return found;
}

TableViewCell *UiProbe::cell(TableView *table, const IndexPath &indexPath) const
{
    if (!table)
        return nullptr;
    table->scrollToRow(indexPath, TableView::ScrollPosition::None, false);
    return table->cellForRow(indexPath);
}

QString UiProbe::cellText(TableView *table, const IndexPath &indexPath) const
{
    TableViewCell *found = cell(table, indexPath);
    return found ? found->textLabel()->text() : QString();
}

QString UiProbe::cellDetailText(TableView *table, const IndexPath &indexPath) const
{
    TableViewCell *found = cell(table, indexPath);
    // A cell without a detail label gives an empty string.
    QLabel *detail = found ? found->detailTextLabel() : nullptr;
    return detail ? detail->text() : QString();
}

bool UiProbe::tapRow(TableView *table, const IndexPath &indexPath) const
{
    TableViewCell *found = cell(table, indexPath);
    if (!found)
        return false;
    // Taps the middle of the cell's own rectangle.
    tap(found, found->rect().center());
    return true;
}
