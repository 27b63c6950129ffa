#include "OutcomeAnnouncement.h"

#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/Toolbar.h"

#include <QApplication>
#include <QString>
#include <QWidget>

namespace {

// The focus moves to control when the user is in its screen or beside it
// (in area, which holds the control: its bar for a bar button).
void focusOutcomeControl(QWidget *screen, QWidget *control, QWidget *area)
{
    QWidget *focus = QApplication::focusWidget();
    const auto holds = [focus](QWidget *widget) { return widget && (focus == widget || widget->isAncestorOf(focus)); };
    const bool userIsHere = !focus || holds(control) || holds(screen) || holds(area);
    if (userIsHere && focus != control && control->isVisible() && control->isEnabled())
        control->setFocus(Qt::OtherFocusReason);
}

// The bar a bar button stands in: its two sides are widgets of their own, and
// the focus on the button at the other side (Cancel beside Connect) is beside it.
QWidget *barOf(QWidget *button)
{
    for (QWidget *widget = button->parentWidget(); widget; widget = widget->parentWidget())
        if (qobject_cast<NavigationBar *>(widget) || qobject_cast<Toolbar *>(widget))
            return widget;
    return button->parentWidget();
}

} // namespace

void OutcomeAnnouncement::announce(QWidget *screen, QWidget *control, const QString &line)
{
    if (!control)
        return;
    control->setAccessibleDescription(line);
    focusOutcomeControl(screen, control, control->parentWidget());
}

void OutcomeAnnouncement::announce(QWidget *screen, BarButtonItem *item, const QString &line)
{
    if (!item)
        return;
    item->setAccessibleDescription(line);
    if (QWidget *button = item->widget())
        focusOutcomeControl(screen, button, barOf(button));
}
