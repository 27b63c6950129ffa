#include "ui/FieldReturn.h"

#include "ui/BarButtonItem.h"
#include "ui/FocusHold.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"

namespace {

// What Return may reach: the modal layer the field is in (a presented screen,
// an alert, a popover, a panel), else the window, whose covered screens are
// hidden.
QWidget *scopeOf(TextField *field)
{
    QWidget *scope = FocusHold::topmostScope(field->window());
    return scope && scope->isAncestorOf(field) ? scope : field->window();
}

// The single-line field after field in Tab order, without coming round again.
TextField *nextField(TextField *field, QWidget *scope)
{
    bool passed = false;
    for (QWidget *widget = scope->nextInFocusChain(); widget && widget != scope; widget = widget->nextInFocusChain()) {
        if (widget == field) {
            passed = true;
        } else if (auto *next = qobject_cast<TextField *>(widget);
                   passed && next && scope->isAncestorOf(next) && next->takesTyping()) {
            return next;
        }
    }
    return nullptr;
}

BarButtonItem *defaultItemOf(const ViewController *screen)
{
    QList<BarButtonItem *> items = screen->toolbarItems();
    items << screen->leftBarButtonItem() << screen->rightBarButtonItem();
    for (BarButtonItem *item : std::as_const(items)) {
        if (item && item->isDefault())
            return item;
    }
    return nullptr;
}

// The default of the nearest screen around field, inside the scope.
bool pressDefault(TextField *field, QWidget *scope)
{
    for (QWidget *around = field->parentWidget(); around; around = around->parentWidget()) {
        if (const auto *screen = qobject_cast<const ViewController *>(around)) {
            if (BarButtonItem *item = defaultItemOf(screen)) {
                // A default that is not ready yet (Save before every field
                // is filled) leaves the focus where the typing is.
                if (item->isEnabled())
                    item->trigger();
                return true;
            }
        }
        if (around == scope)
            break;
    }
    return false;
}

} // namespace

bool FieldReturn::moveOn(TextField *field)
{
    QWidget *scope = scopeOf(field);
    if (TextField *next = nextField(field, scope)) {
        next->setFocus(Qt::TabFocusReason);
        return true;
    }
    return pressDefault(field, scope);
}
