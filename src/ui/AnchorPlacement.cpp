#include "ui/AnchorPlacement.h"

#include <algorithm>

namespace {

int clampInto(int start, int length, int areaStart, int areaLength)
{
    return std::clamp(start, areaStart, areaStart + std::max(0, areaLength - length));
}

// One axis of a rectangle: its first and last coordinate.
struct Span
{
    int first;
    int last;
};

Span horizontal(const QRect &r)
{
    return {r.left(), r.right()};
}

Span vertical(const QRect &r)
{
    return {r.top(), r.bottom()};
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

QRect AnchorPlacement::clearOf(const QRect &box, const QRect &anchor, const QRect &area, const QList<QRect> &obstacles,
                               int gap)
{
    // The side the box was put on decides the axis it slides along and the
    // way it may go there; across it, it may go either way while it stays
    // level with the anchor.
    int direction = 0;
    bool alongX = false;
    if (box.top() > anchor.bottom()) {
        direction = 1;
    } else if (box.bottom() < anchor.top()) {
        direction = -1;
    } else if (box.left() > anchor.right()) {
        direction = 1;
        alongX = true;
    } else if (box.right() < anchor.left()) {
        direction = -1;
        alongX = true;
    }
    if (direction == 0)
        return box;

    // Only what the box could cover whole counts: a longer one (the page's
    // background, a band across it) no slide can help.
    QList<QRect> inTheWay;
    for (const QRect &obstacle : obstacles) {
        if (!obstacle.isEmpty() && obstacle.width() <= box.width() && obstacle.height() <= box.height())
            inTheWay << obstacle;
    }
    const auto alongOf = [alongX](const QRect &r) { return alongX ? horizontal(r) : vertical(r); };
    const auto acrossOf = [alongX](const QRect &r) { return alongX ? vertical(r) : horizontal(r); };
    const Span along = alongOf(box);
    const Span across = acrossOf(box);

    // Each obstacle offers, on each axis, the box just past it or covering
    // it with a gap to spare.
    QList<int> alongShifts{0};
    QList<int> acrossShifts{0};
    for (const QRect &obstacle : std::as_const(inTheWay)) {
        const Span o = alongOf(obstacle);
        if (direction > 0)
            alongShifts << o.last + 1 + gap - along.first << o.last + gap - along.last;
        else
            alongShifts << o.first - 1 - gap - along.last << o.first - gap - along.first;
        const Span c = acrossOf(obstacle);
        acrossShifts << c.last + 1 + gap - across.first << c.first - 1 - gap - across.last
                     << c.first - gap - across.first << c.last + gap - across.last;
    }

    const Span anchorAcross = acrossOf(anchor);
    const auto placed = [&](int alongShift, int acrossShift) {
        return alongX ? box.translated(alongShift, acrossShift) : box.translated(acrossShift, alongShift);
    };
    const auto usable = [&](const QRect &candidate) {
        const Span level = acrossOf(candidate);
        return area.contains(candidate) && level.last >= anchorAcross.first && level.first <= anchorAcross.last;
    };
    // How much shows of what the box covers in part: none when each obstacle
    // is covered whole or left clear.
    const auto slivers = [&](const QRect &candidate) {
        qint64 shown = 0;
        for (const QRect &o : std::as_const(inTheWay)) {
            if (o.intersects(candidate) && !candidate.contains(o)) {
                const QRect hidden = o.intersected(candidate);
                shown += qint64(o.width()) * o.height() - qint64(hidden.width()) * hidden.height();
            }
        }
        return shown;
    };

    // The least showing in part wins, then the nearest place.
    QRect best = box;
    qint64 bestShown = slivers(box);
    int bestDistance = 0;
    for (const int a : std::as_const(alongShifts)) {
        if (a * direction < 0)
            continue;
        for (const int c : std::as_const(acrossShifts)) {
            const QRect candidate = placed(a, c);
            if (!usable(candidate))
                continue;
            const qint64 shown = slivers(candidate);
            const int distance = std::abs(a) + std::abs(c);
            if (shown < bestShown || (shown == bestShown && distance < bestDistance)) {
                best = candidate;
                bestShown = shown;
                bestDistance = distance;
            }
        }
    }
    return best;
}
