#include "ui/ButtonKeys.h"

#include "ui/Overlay.h"
#include "ui/ViewController.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace {

// Whether the button lies on a screen rather than on an alert or sheet drawn
// over one.
bool isOnAScreen(const QWidget *button)
{
    for (const QWidget *widget = button->parentWidget(); widget; widget = widget->parentWidget()) {
        if (qobject_cast<const ViewController *>(widget))
            return true;
        if (qobject_cast<const Overlay *>(widget))
            return false;
    }
    return false;
}

} // namespace

void ButtonKeys::install()
{
    static const bool installed = [] {
        qApp->installEventFilter(new ButtonKeys(qApp));
        return true;
    }();
    Q_UNUSED(installed);
}

bool ButtonKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    auto *button = qobject_cast<QAbstractButton *>(watched);
    if (!button || !(qobject_cast<QPushButton *>(button) || qobject_cast<QToolButton *>(button)))
        return false;
    if (!button->hasFocus() || !button->isEnabled() || !isOnAScreen(button))
        return false;
    const bool returnKey = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (returnKey && !(key->modifiers() & ~Qt::KeypadModifier)) {
        // A held key presses once, as a held Space does.
        if (!key->isAutoRepeat())
            button->click();
        return true;
    }
    // Space is the button's own; a shortcut's modifiers leave the key to it.
    const bool typed = !key->text().isEmpty() && key->text().at(0).isPrint() && key->key() != Qt::Key_Space;
    return typed && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}
