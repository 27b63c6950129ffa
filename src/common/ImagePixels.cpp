#include "ImagePixels.h"

#include <algorithm>
#include <limits>

namespace ImagePixels {

int fromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    const bool negative = trimmed.startsWith(u'-');
    const qsizetype start = negative || trimmed.startsWith(u'+') ? 1 : 0;
    qsizetype end = start;
    while (end < trimmed.size() && trimmed[end] >= u'0' && trimmed[end] <= u'9')
        ++end;
    if (end == start)
        return 0;
    bool ok = false;
    const qlonglong value = trimmed.left(end).toLongLong(&ok);
    if (!ok)
        return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    return int(std::clamp<qlonglong>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool isStorable(int pixels)
{
    return pixels >= minimum && pixels <= maximum;
}

} // namespace ImagePixels
