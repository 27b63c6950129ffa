#pragma once

#include <QRect>
#include <QSize>

// Where a box pointing at an anchor goes inside an area: below the anchor when
// it fits, else above, else to the right, else to the left, else over it; always
// inside the area (shrunk to it when larger).
class AnchorPlacement
{
public:
    static QRect place(const QSize &size, const QRect &anchor, const QRect &area, int gap = 8);
};
