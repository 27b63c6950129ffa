#pragma once

#include <QList>
#include <QRect>
#include <QSize>

// Where a box pointing at an anchor goes inside an area: below the anchor when
// it fits, else above, else to the right, else to the left, else over it; always
// inside the area (shrunk to it when larger).
class AnchorPlacement
{
public:
    static QRect place(const QSize &size, const QRect &anchor, const QRect &area, int gap = 8);
    // box as place() put it beside anchor, moved (away from the anchor, or
    // along its side while still level with it) to where the least shows of
    // the obstacles it covers in part, ideally none (each covered whole or
    // left clear); of equal places the nearest. It stays inside area, and as
    // it is when it lies over the anchor. Obstacles larger than the box are
    // not counted.
    static QRect clearOf(const QRect &box, const QRect &anchor, const QRect &area, const QList<QRect> &obstacles,
                         int gap = 8);
};
