#pragma once

// Where a window's visible controls lie, as a person would find them: each
// whole inside the window (inside a scrolling page: between the page's left
// and right edges, which no scroll bar covers) and of a size that can be seen.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QStringList>
#include <QWidget>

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

} // namespace ScreenGeometry
