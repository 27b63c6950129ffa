#include "ui/BarButton.h"

#include "ui/BarButtonItem.h"
#include "ui/FocusMark.h"

#include <QKeyEvent>
#include <QPainter>

BarButton::BarButton(QWidget *parent)
    : QPushButton(parent)
{
    setFlat(true);
}

void BarButton::showItem(BarButtonItem *item)
{
    setText(item->title());
    setAccessibleName(item->accessibleName());
    setEnabled(item->isEnabled());
    // The item keeps the state: a click only asks it to change.
    setCheckable(item->isCheckable());
    setChecked(item->isChecked());
    item->setWidget(this);
}

void BarButton::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) {
        event->ignore();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void BarButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    FocusMark::paintIfFocused(painter, *this);
}
