#include "OutcomeAnnouncement.h"

#include "ui/BarButtonItem.h"

#include <QApplication>
#include <QString>
#include <QWidget>

namespace {

void focusOutcomeControl(QWidget *screen, QWidget *control)
{
    QWidget *focus = QApplication::focusWidget();
    // The control's own bar counts as the screen's: the focus may be on the
    // bar button beside it.
    const auto holds = [focus](QWidget *area) { return area && (focus == area || area->isAncestorOf(focus)); };
    const bool userIsHere = !focus || holds(control) || holds(screen) || holds(control->parentWidget());
    if (userIsHere && focus != control && control->isVisible() && control->isEnabled())
        control->setFocus(Qt::OtherFocusReason);
}

} // namespace

void OutcomeAnnouncement::announce(QWidget *screen, QWidget *control, const QString &line)
{
    if (!control)
        return;
    control->setAccessibleDescription(line);
    focusOutcomeControl(screen, control);
}

void OutcomeAnnouncement::announce(QWidget *screen, BarButtonItem *item, const QString &line)
{
    if (!item)
        return;
    item->setAccessibleDescription(line);
    if (QWidget *button = item->widget())
        focusOutcomeControl(screen, button);
}
