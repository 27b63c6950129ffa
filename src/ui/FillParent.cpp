/*
 * Keeps a widget sized to its parent's rect: once on attach, then again on each parent Resize,
 * through an event filter on the parent.
 */
#include "ui/FillParent.h"

#include <QEvent>
#include <QWidget>

void FillParent::attach(QWidget *widget)
{
    // Deleting earlier instances first keeps one filter per widget, so repeated attach calls do
    // not stack.
    for (FillParent *existing : widget->findChildren<FillParent *>(Qt::FindDirectChildrenOnly))
        delete existing;
    new FillParent(widget);
}

FillParent::FillParent(QWidget *widget)
    : QObject(widget)
    , m_widget(widget)
{
    if (QWidget *parent = widget->parentWidget())
        parent->installEventFilter(this);
    fill();
}

bool FillParent::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched == m_widget->parentWidget())
        fill();
    return false;
}

void FillParent::fill()
{
    if (QWidget *parent = m_widget->parentWidget())
        m_widget->setGeometry(parent->rect());
}
