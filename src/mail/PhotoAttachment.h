#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

class UserDefaults;

// How photos are prepared for sending, from the image settings.
struct ImageSettings
{
    bool resample = false; // "resample_images"
    int pixels = 0;        // "image_pixels": the longer side of a scaled photo
    int quality = 75;      // "image_quality": JPEG quality in percent

    static ImageSettings fromDefaults(const UserDefaults &defaults);
};

namespace PhotoAttachment {

// The picture as it is sent: with resampling on and a size above 0, its longer
// side (as shown, orientation applied) becomes settings.pixels keeping the
// aspect ratio; a smaller picture is never enlarged. A size of 0 or less
// leaves the picture as it is.
QImage scaledForSending(const QImage &shown, const ImageSettings &settings);

// The scaled picture as JPEG at the quality setting (clamped to 0..100); none
// when it could not be encoded.
std::optional<QByteArray> jpegForSending(const QImage &shown, const ImageSettings &settings);

} // namespace PhotoAttachment
