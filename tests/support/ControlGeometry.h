#pragma once

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>

// What a person would find cut off among the visible controls (labels and
// buttons) under a widget: a control of no size, one reaching out of that
// widget, a text wider than its control, or two controls on top of each
// other. Each fault is one line naming the control; none means all can be
// read and touched.
namespace ControlGeometry {

inline QString describe(const QWidget *control)
{
    const auto *label = qobject_cast<const QLabel *>(control);
    const auto *button = qobject_cast<const QAbstractButton *>(control);
    const QString text = label ? label->text() : button ? button->text() : QString();
    return QStringLiteral("%1 \"%2\"").arg(control->objectName(), text);
}

// The text that does not fit, or an empty string.
inline QString textFault(const QWidget *control)
{
    const QFontMetrics metrics(control->font());
    if (const auto *label = qobject_cast<const QLabel *>(control)) {
        if (label->text().isEmpty() || label->textFormat() == Qt::RichText)
            return {};
        const QRect room = label->contentsRect();
        if (label->wordWrap()) {
            if (label->heightForWidth(label->width()) > label->height())
                return QStringLiteral("needs %1 px of height, has %2").arg(label->heightForWidth(label->width())).arg(label->height());
            return {};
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

inline QStringList faults(const QWidget *container)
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
    const QRect bounds = container->rect();
    QList<QRect> rects;
    for (const QWidget *control : std::as_const(controls)) {
        const QRect rect(control->mapTo(container, QPoint(0, 0)), control->size());
        rects << rect;
        if (rect.isEmpty())
            found << describe(control) + QStringLiteral(" has no size");
        else if (!bounds.contains(rect))
            found << describe(control) + QStringLiteral(" reaches out of its screen");
        const QString text = textFault(control);
        if (!text.isEmpty())
            found << describe(control) + QStringLiteral(" is cut off: ") + text;
    }
    for (int i = 0; i < controls.size(); ++i) {
        for (int j = i + 1; j < controls.size(); ++j) {
            // A control inside another (a segment in its row) is not on top of it.
            if (controls[i]->isAncestorOf(controls[j]) || controls[j]->isAncestorOf(controls[i]))
                continue;
            if (rects[i].intersects(rects[j]))
                found << describe(controls[i]) + QStringLiteral(" overlaps ") + describe(controls[j]);
        }
    }
    return found;
}

} // namespace ControlGeometry
