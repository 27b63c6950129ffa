#pragma once

// Where a window's visible widgets lie, as a person would find them: each
// whole inside the window (inside a scrolling page: between the page's left
// and right edges, which no scroll bar covers), of a size that can be seen,
// with its text whole or cut with "…", no control on top of another, and a
// floating panel with an edge that sets it apart from the page under it.

#include "ui/ElidingLabel.h"
#include "ui/Overlay.h"
#include "ui/ViewController.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace ScreenGeometry {

inline bool isControl(const QWidget *widget)
{
    if (qobject_cast<const QScrollBar *>(widget))
        return false;
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return !label->text().isEmpty() || !label->pixmap().isNull();
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QLineEdit *>(widget)
        || qobject_cast<const QAbstractScrollArea *>(widget) || qobject_cast<const QProgressBar *>(widget);
}

inline QString describe(const QWidget *widget, const QRect &where)
{
    QString text;
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        text = label->text();
    else if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        text = button->text();
    return QStringLiteral("%1 \"%2\" \"%3\" at %4,%5 %6x%7")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(), text.left(40))
        .arg(where.x())
        .arg(where.y())
        .arg(where.width())
        .arg(where.height());
}

// The scrolling page whose viewport holds widget, if any.
inline const QAbstractScrollArea *pageOf(const QWidget *widget)
{
    for (const QWidget *up = widget->parentWidget(); up && up->parentWidget(); up = up->parentWidget()) {
        if (const auto *area = qobject_cast<const QAbstractScrollArea *>(up->parentWidget());
            area && area->viewport() == up)
            return area;
    }
    return nullptr;
}

// One line for every visible control of window that is out of its place or
// has no size; empty when all are where a person can see them.
inline QStringList misplacedControls(const QWidget *window)
{
    QStringList faults;
    const QRect inside = window->rect();
    for (const QWidget *widget : window->findChildren<QWidget *>()) {
        if (!widget->isVisible() || !isControl(widget))
            continue;
        const QRect where(widget->mapTo(window, QPoint(0, 0)), widget->size());
        if (where.width() < 1 || where.height() < 1) {
            faults << describe(widget, where) + QStringLiteral(" has no size");
            continue;
        }
        if (const QAbstractScrollArea *page = pageOf(widget)) {
            const QRect viewport(page->viewport()->mapTo(window, QPoint(0, 0)), page->viewport()->size());
            if (where.left() < viewport.left() || where.right() > viewport.right())
                faults << describe(widget, where) + QStringLiteral(" is beyond the sides of its page");
        } else if (!inside.contains(where)) {
            faults << describe(widget, where) + QStringLiteral(" is outside the window");
        }
    }
    return faults;
}

// One line for every visible widget of window that has no size or reaches out
// of the window; a scrolling page's content may lie beyond its viewport.
inline QStringList misplacedWidgets(const QWidget *window)
{
    QStringList faults;
    for (const QWidget *widget : window->findChildren<QWidget *>()) {
        if (!widget->isVisible() || widget->isWindow())
            continue;
        const QRect where(widget->mapTo(window, QPoint(0, 0)), widget->size());
        if (where.isEmpty() || (!pageOf(widget) && !window->rect().contains(where)))
            faults << describe(widget, where);
    }
    return faults;
}

// The part of a label's or button's text that does not fit it, or an empty
// string.
inline QString textFault(const QWidget *control)
{
    const QFontMetrics metrics(control->font());
    if (const auto *label = qobject_cast<const QLabel *>(control)) {
        if (label->text().isEmpty() || label->textFormat() == Qt::RichText)
            return {};
        const QRect room = label->contentsRect();
        if (label->wordWrap()) {
            const int needed = label->heightForWidth(label->width());
            return needed > label->height() ? QStringLiteral("needs %1 px of height, has %2").arg(needed).arg(label->height())
                                            : QString();
        }
        const int needed = metrics.horizontalAdvance(label->text().section(u'\n', 0, 0));
        return needed > room.width() ? QStringLiteral("needs %1 px, has %2").arg(needed).arg(room.width()) : QString();
    }
    if (const auto *button = qobject_cast<const QAbstractButton *>(control)) {
        // A button draws its title inside a frame of a few pixels.
        const int needed = metrics.horizontalAdvance(button->text()) + 4;
        return !button->text().isEmpty() && needed > button->width()
                   ? QStringLiteral("needs %1 px, has %2").arg(needed).arg(button->width())
                   : QString();
    }
    return {};
}

// One line for every two of controls, at rects, that lie on each other, unless
// stacked(a, b) says one is meant to lie over the other. A control inside
// another (a segment in its row) is never on top of it.
template <typename Stacked>
inline QStringList onEachOther(const QList<const QWidget *> &controls, const QList<QRect> &rects, Stacked stacked)
{
    QStringList found;
    for (qsizetype i = 0; i < controls.size(); ++i) {
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            if (!rects[i].intersects(rects[j]) || controls[i]->isAncestorOf(controls[j])
                || controls[j]->isAncestorOf(controls[i]) || stacked(controls[i], controls[j]))
                continue;
            found << describe(controls[i], rects[i]) + QStringLiteral(" overlaps ") + describe(controls[j], rects[j]);
        }
    }
    return found;
}

// One line for every label or button under container, shown in it, that has
// no size, reaches out of it, has its text cut off or lies on top of another.
inline QStringList cutOffControls(const QWidget *container)
{
    QStringList found;
    QList<const QWidget *> controls;
    for (const QWidget *child : container->findChildren<QWidget *>()) {
        const auto *label = qobject_cast<const QLabel *>(child);
        // An empty label shows nothing to read.
        const bool shows = label ? !label->text().isEmpty() : qobject_cast<const QAbstractButton *>(child) != nullptr;
        if (shows && child->isVisibleTo(container))
            controls << child;
    }
    QList<QRect> rects;
    for (const QWidget *control : std::as_const(controls)) {
        const QRect rect(control->mapTo(container, QPoint(0, 0)), control->size());
        rects << rect;
        if (rect.isEmpty())
            found << describe(control, rect) + QStringLiteral(" has no size");
        else if (!container->rect().contains(rect))
            found << describe(control, rect) + QStringLiteral(" reaches out of its screen");
        const QString text = textFault(control);
        if (!text.isEmpty())
            found << describe(control, rect) + QStringLiteral(" is cut off: ") + text;
    }
    found << onEachOther(controls, rects, [](const QWidget *, const QWidget *) { return false; });
    return found;
}

// Where widget can be seen in window: its rectangle cut by each of its
// ancestors' (a page's viewport hides what is scrolled away from it).
inline QRect visibleRect(const QWidget *widget, const QWidget *window)
{
    QRect seen(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget *up = widget->parentWidget(); up && up != window; up = up->parentWidget())
        seen &= QRect(up->mapTo(window, QPoint(0, 0)), up->size());
    return seen & window->rect();
}

// Whether a widget is a panel of a screen's own that floats over it, as an
// overlay does.
using IsFloatingPanel = std::function<bool(const QWidget *)>;

// The layer over the screens that holds widget: an alert, sheet or popover,
// a floating panel, or a screen presented over the others (from a popover,
// say, while the screen that opened the popover stays under it); nullptr for
// the screens under them all.
inline const QWidget *stackedLayerOf(const QWidget *widget, const IsFloatingPanel &isFloatingPanel)
{
    const QWidget *layer = nullptr;
    for (const QWidget *up = widget->parentWidget(); up; up = up->parentWidget()) {
        const auto *screen = qobject_cast<const ViewController *>(up);
        if (qobject_cast<const Overlay *>(up) || (screen && screen->presentingViewController())
            || (isFloatingPanel && isFloatingPanel(up)))
            layer = up;
    }
    return layer;
}

// One line for every two visible controls of window that lie on each other.
// A control holds its own children, an alert, sheet, popover, floating panel
// or presented screen lies over the screens under it, and a page's viewport
// cuts what is scrolled out of it: none of these is a fault. A dialog's
// controls are its own window's.
inline QStringList overlappingControls(const QWidget *window, const IsFloatingPanel &isFloatingPanel = {})
{
    QList<const QWidget *> controls;
    QList<QRect> seen;
    for (const QWidget *widget : window->findChildren<QWidget *>()) {
        if (!widget->isVisible() || !isControl(widget) || widget->window() != window)
            continue;
        const QRect where = visibleRect(widget, window);
        if (where.isEmpty())
            continue;
        controls << widget;
        seen << where;
    }
    return onEachOther(controls, seen, [&](const QWidget *a, const QWidget *b) {
        return stackedLayerOf(a, isFloatingPanel) != stackedLayerOf(b, isFloatingPanel);
    });
}

// One line for every visible label or button of window whose text needs more
// room than it has and is not cut with "…" (an ElidingLabel cuts its own).
inline QStringList cutTexts(const QWidget *window)
{
    QStringList faults;
    for (const QWidget *widget : window->findChildren<QWidget *>()) {
        if (!widget->isVisible() || widget->window() != window || qobject_cast<const ElidingLabel *>(widget))
            continue;
        const QString fault = textFault(widget);
        if (!fault.isEmpty())
            faults << describe(widget, QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()))
                          + QStringLiteral(" is cut without \"…\": ") + fault;
    }
    return faults;
}

// How far apart two pixels are to the eye, 0 to 255.
inline int brightnessApart(QRgb a, QRgb b)
{
    return qAbs(qGray(a) - qGray(b));
}

// One line for every side of a floating panel on top that melts into what
// lies around it in the window's picture: along a side away from the window's
// edge, the panel's outermost pixels (a drawn edge) or those just inside (its
// page against a dimmed backdrop) must stand apart from those just outside.
inline QStringList panelsWithoutEdge(QWidget *window, const QList<const QWidget *> &panels)
{
    // White on the pages' light grey is 16 apart, too little to see in
    // bright light; the panels' grey edge on it is about 100.
    constexpr int apart = 32;
    const QImage picture = window->grab().toImage();
    QStringList faults;
    for (const QWidget *panel : panels) {
        if (!panel->isVisible())
            continue;
        const QRect box(panel->mapTo(window, QPoint(0, 0)), panel->size());
        // A panel under a screen presented over it is not seen at all.
        const QWidget *onTop = window->childAt(box.center());
        if (onTop != panel && !panel->isAncestorOf(onTop))
            continue;
        struct Side
        {
            QString name;
            QPoint from;
            QPoint step;
            QPoint outward;
            int length;
        };
        const QList<Side> sides{{QStringLiteral("top"), box.topLeft(), {1, 0}, {0, -1}, box.width()},
                                {QStringLiteral("bottom"), box.bottomLeft(), {1, 0}, {0, 1}, box.width()},
                                {QStringLiteral("left"), box.topLeft(), {0, 1}, {-1, 0}, box.height()},
                                {QStringLiteral("right"), box.topRight(), {0, 1}, {1, 0}, box.height()}};
        for (const Side &side : sides) {
            // A side on the window's edge has the window's frame beside it.
            if (!picture.rect().contains(side.from + side.outward))
                continue;
            int seen = 0;
            int samples = 0;
            // The corners are left out: rounded or shadowed ones blend by design.
            for (int along = 2; along < side.length - 2; ++along) {
                const QPoint edge = side.from + side.step * along;
                const QPoint outside = edge + side.outward;
                const QPoint inside = edge - side.outward;
                if (!picture.rect().contains(outside) || !box.contains(inside))
                    continue;
                ++samples;
                const QRgb out = picture.pixel(outside);
                if (brightnessApart(picture.pixel(edge), out) >= apart
                    || brightnessApart(picture.pixel(inside), out) >= apart)
                    ++seen;
            }
            // A few points may lie where the page under it happens to match.
            if (samples > 0 && seen * 10 < samples * 9)
                faults << describe(panel, box) + QStringLiteral(" has no edge on its %1 side").arg(side.name);
        }
    }
    return faults;
}

} // namespace ScreenGeometry
