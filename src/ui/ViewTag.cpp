/*
 * Stores each widget's tag as a dynamic property and searches the root first, then its
 * descendants. find(root, 0) also matches untagged widgets, so it returns an untagged root itself.
 */
#include "ui/ViewTag.h"

#include <QVariant>
#include <QWidget>

namespace {
constexpr const char *tagProperty = "quillonViewTag";
}

void ViewTag::set(QWidget *widget, int tag)
{
    widget->setProperty(tagProperty, tag);
}

int ViewTag::of(const QWidget *widget)
{
    return widget->property(tagProperty).toInt();
}

QWidget *ViewTag::find(QWidget *root, int tag)
{
    if (!root)
        return nullptr;
    if (of(root) == tag)
        return root;
    const QList<QWidget *> descendants = root->findChildren<QWidget *>();
    for (QWidget *widget : descendants) {
        if (of(widget) == tag)
            return widget;
    }
    return nullptr;
}
