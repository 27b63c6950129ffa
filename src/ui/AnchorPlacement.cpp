#include "ui/AnchorPlacement.h"

#include <algorithm>

namespace {

int clampInto(int start, int length, int areaStart, int areaLength)
{
    return std::clamp(start, areaStart, areaStart + std::max(0, areaLength - length));
}

} // namespace

QRect AnchorPlacement::place(const QSize &wanted, const QRect &anchor, const QRect &area, int gap)
{
    const QSize size = wanted.boundedTo(area.size());
    const int centredX = clampInto(anchor.center().x() - size.width() / 2, size.width(), area.x(), area.width());
    const int centredY = clampInto(anchor.center().y() - size.height() / 2, size.height(), area.y(), area.height());

    if (anchor.bottom() + gap + size.height() <= area.bottom())
        return QRect(QPoint(centredX, anchor.bottom() + gap), size);
    if (anchor.top() - gap - size.height() >= area.top())
        return QRect(QPoint(centredX, anchor.top() - gap - size.height()), size);
    if (anchor.right() + gap + size.width() <= area.right())
        return QRect(QPoint(anchor.right() + gap, centredY), size);
    if (anchor.left() - gap - size.width() >= area.left())
        return QRect(QPoint(anchor.left() - gap - size.width(), centredY), size);
    return QRect(QPoint(centredX, centredY), size);
}
