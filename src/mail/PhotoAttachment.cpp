#include "mail/PhotoAttachment.h"

#include "common/UserDefaultKeys.h"
#include "platform/UserDefaults.h"

#include <QBuffer>

ImageSettings ImageSettings::fromDefaults(const UserDefaults &defaults)
{
    ImageSettings settings;
    settings.resample = defaults.boolean(UserDefaultKeys::resampleImages);
    settings.pixels = int(std::clamp<qlonglong>(defaults.integer(UserDefaultKeys::imagePixels), -1, 1 << 20));
    if (defaults.object(UserDefaultKeys::imageQuality).isValid())
        settings.quality = int(std::clamp<qlonglong>(defaults.integer(UserDefaultKeys::imageQuality), 0, 100));
    return settings;
}

namespace PhotoAttachment {

QImage scaledForSending(const QImage &shown, const ImageSettings &settings)
{
    if (!settings.resample || settings.pixels <= 0 || shown.isNull())
        return shown;
    if (std::max(shown.width(), shown.height()) <= settings.pixels)
        return shown;
    return shown.scaled(settings.pixels, settings.pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

std::optional<QByteArray> jpegForSending(const QImage &shown, const ImageSettings &settings)
{
    const QImage picture = scaledForSending(shown, settings);
    if (picture.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "JPEG", std::clamp(settings.quality, 0, 100))) {
        qWarning() << "can't create JPEG from image";
        return std::nullopt;
    }
    return bytes;
}

} // namespace PhotoAttachment
