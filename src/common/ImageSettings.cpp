#include "ImageSettings.h"

#include "common/UserDefaultKeys.h"
#include "platform/UserDefaults.h"

#include <algorithm>

namespace ImageSettings {

int pixelsFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    qsizetype end = trimmed.startsWith(u'-') || trimmed.startsWith(u'+') ? 1 : 0;
    while (end < trimmed.size() && trimmed[end].isDigit() && end < 10)
        ++end;
    bool ok = false;
    const int value = trimmed.left(end).toInt(&ok);
    return ok ? value : 0;
}

bool isStorablePixels(int pixels)
{
    return pixels >= minimumPixels && pixels <= maximumPixels;
}

int scaledLongSide(const UserDefaults &defaults)
{
    if (!defaults.boolean(UserDefaultKeys::resampleImages))
        return 0;
    const qlonglong stored = defaults.integer(UserDefaultKeys::imagePixels);
    if (stored < minimumPixels)
        return 0;
    return int(std::min<qlonglong>(stored, maximumPixels));
}

int jpegQuality(const UserDefaults &defaults)
{
    return int(std::clamp<qlonglong>(defaults.integer(UserDefaultKeys::imageQuality), 0, 100));
}

} // namespace ImageSettings
