/*
 * Draws a 2-pixel rounded ring in the highlight colour around a focused widget and restores the
 * painter afterwards.
 */
#include "ui/FocusMark.h"

#include <QPainter>
#include <QPen>
#include <QWidget>

namespace FocusMark {

void paintIfFocused(QPainter &painter, const QWidget &widget)
{
    if (!widget.hasFocus())
        return;
    constexpr qreal width = 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(widget.palette().color(QPalette::Highlight), width));
    // A half-width inset keeps the stroke, which is centred on the path, inside the widget.
    const qreal inset = width / 2;
    painter.drawRoundedRect(QRectF(widget.rect()).adjusted(inset, inset, -inset, -inset), 4, 4);
    painter.restore();
}

} // namespace FocusMark
