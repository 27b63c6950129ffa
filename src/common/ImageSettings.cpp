#include "ImageSettings.h"

#include "common/UserDefaultKeys.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <limits>

namespace ImageSettings {

int pixelsFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    const bool negative = trimmed.startsWith(u'-');
    const qsizetype start = negative || trimmed.startsWith(u'+') ? 1 : 0;
    qsizetype end = start;
    while (end < trimmed.size() && trimmed[end] >= u'0' && trimmed[end] <= u'9')
        ++end;
    if (end == start)
        return 0;
    // Too many digits for a number saturates, as the phone's reading does.
    bool ok = false;
    const qlonglong value = trimmed.left(end).toLongLong(&ok);
    if (!ok)
        return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    return int(std::clamp<qlonglong>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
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
