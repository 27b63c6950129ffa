#pragma once

class TextField;

// Where Return in a single-line field goes when its screen does not answer it
// itself: to the next single-line field of the same screen, panel or popover
// in Tab order, or, from the last one, to the press of the screen's default
// bar button item (BarButtonItem::setDefault). It never drops the focus to
// the window, where the next Tab or Return would find Cancel.
namespace FieldReturn {

// Moves on from field; false when there is nowhere to go (no next field and
// no default), so that Return goes on to the field's container as before.
bool moveOn(TextField *field);

} // namespace FieldReturn
