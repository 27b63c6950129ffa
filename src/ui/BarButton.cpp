#include "ui/BarButton.h"

#include "ui/BarButtonItem.h"
#include "ui/FocusMark.h"

#include <QKeyEvent>
#include <QPainter>

BarButton::BarButton(QWidget *parent)
    : QPushButton(parent)
{
    setFlat(true);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!isCheckable())
            Q_EMIT activated();
    });
    connect(this, &QAbstractButton::toggled, this, &BarButton::toggledTo);
}

void BarButton::showItem(BarButtonItem *item)
{
    m_item = item;
    setText(item->title());
    setAccessibleName(item->accessibleName());
    // The button shows one item after another: no description may stay from the last.
    setAccessibleDescription(item->accessibleDescription());
    setEnabled(item->isEnabled());
    // The item keeps the state: a click only asks it to change.
    setCheckable(item->isCheckable());
    setChecked(item->isChecked());
    item->setWidget(this);
}

void BarButton::toggledTo(bool checked)
{
    // Showing the item's own state asks nothing.
    if (!m_item || checked == m_item->isChecked())
        return;
    Q_EMIT activated();
    if (m_item && isChecked() != m_item->isChecked())
        setChecked(m_item->isChecked());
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
