#pragma once

#include <QString>

class UserDefaults;

// How photos are scaled before they are attached, from the image settings.
// A length of 0 or less (a cleared field, an older settings file) must never
// make a photo vanish, so the stored length is bounded when it is stored and
// again when it is used.
namespace ImageSettings {

// The lengths of a scaled photo's longer side that the settings keep.
constexpr int minimumPixels = 100;
constexpr int maximumPixels = 10000;

// The number a typed length starts with, as the phone reads one (leading
// blanks, an optional sign, digits); 0 without digits.
int pixelsFromText(const QString &text);

// Whether a typed length may be stored: the number the text starts with,
// within the bounds above.
bool isStorablePixels(int pixels);

// The longer side's length to scale a photo to, or 0 when photos are sent as
// they are: resampling off, or a stored length below the minimum. A stored
// length above the maximum gives the maximum.
int scaledLongSide(const UserDefaults &defaults);

// The JPEG quality, 0 to 100.
int jpegQuality(const UserDefaults &defaults);

} // namespace ImageSettings
