/*
 * Turns the stored image settings and a shown photo into the bytes that are sent. fromDefaults
 * reads and clamps the settings, scaledForSending shrinks the photo so its longer side fits the
 * pixel limit, and jpegForSending encodes that result as JPEG in memory.
 */
#include "mail/PhotoAttachment.h"

#include "common/UserDefaultKeys.h"
#include "platform/UserDefaults.h"

#include <QBuffer>

ImageSettings ImageSettings::fromDefaults(const UserDefaults &defaults)
{
    ImageSettings settings;
    settings.resample = defaults.boolean(UserDefaultKeys::resampleImages);
    // The clamp to -1 through 1048576 keeps the int cast from overflowing; any value of 0 or less
    // later leaves photos unscaled.
    settings.pixels = int(std::clamp<qlonglong>(defaults.integer(UserDefaultKeys::imagePixels), -1, 1 << 20));
    // Without a stored quality the default of 75 stays.
    if (defaults.object(UserDefaultKeys::imageQuality).isValid())
        settings.quality = int(std::clamp<qlonglong>(defaults.integer(UserDefaultKeys::imageQuality), 0, 100));
    return settings;
}

namespace PhotoAttachment {

QImage scaledForSending(const QImage &shown, const ImageSettings &settings)
{
    if (!settings.resample || settings.pixels <= 0 || shown.isNull())
        return shown;
    const int longer = std::max(shown.width(), shown.height());
    if (longer <= settings.pixels)
        return shown;
    // The shorter side is rounded to the nearest pixel, never to nothing.
    const double factor = double(settings.pixels) / longer;
    // With pixels 1000, a 4000x3000 photo gives a factor of 0.25 and becomes 1000x750; a 5000x2
    // strip gets a height of 0.4, which rounds to 0 and is raised to 1.
    const QSize size(std::max(1, qRound(shown.width() * factor)), std::max(1, qRound(shown.height() * factor)));
    return shown.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::optional<QByteArray> jpegForSending(const QImage &shown, const ImageSettings &settings)
{
    const QImage picture = scaledForSending(shown, settings);
    if (picture.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The quality is clamped again because settings need not come from fromDefaults; a failed open
    // or a failed encode both give none.
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "JPEG", std::clamp(settings.quality, 0, 100))) {
        qWarning() << "can't create JPEG from image";
        return std::nullopt;
    }
    return bytes;
}

} // namespace PhotoAttachment
