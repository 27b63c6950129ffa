#pragma once

class QWidget;

// Integer tags on widgets, so a screen can find the parts of a cell or a form it
// built by number (as a view-with-tag lookup) instead of keeping a pointer to each.
class ViewTag
{
public:
    static void set(QWidget *widget, int tag);
    // 0 when the widget carries no tag.
    static int of(const QWidget *widget);
    // The root itself or its first descendant carrying tag, or nullptr.
    static QWidget *find(QWidget *root, int tag);
};
