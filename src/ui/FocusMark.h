#pragma once

class QPainter;
class QWidget;

// The ring that shows a keyboard user where the focus is, for the kit's own
// drawn controls (rows, bar buttons) that the style leaves unmarked.
namespace FocusMark {

// Draws the ring just inside the widget's edge while the widget has the focus.
void paintIfFocused(QPainter &painter, const QWidget &widget);

} // namespace FocusMark
