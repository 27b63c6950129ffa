#pragma once

#include <QString>

// The length of a scaled photo's longer side ("image_pixels") as the image
// settings take it from their field. A cleared or zero field must never leave
// a length that scales a photo to nothing, so only lengths within the bounds
// are stored; whoever scales treats anything else as "send as it is".
namespace ImagePixels {

constexpr int minimum = 100;
constexpr int maximum = 10000;

// The number a typed length starts with, as the phone reads one (leading
// blanks, an optional sign, digits; too many digits saturate); 0 without digits.
int fromText(const QString &text);

bool isStorable(int pixels);

} // namespace ImagePixels
