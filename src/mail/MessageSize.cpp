#include "mail/MessageSize.h"

namespace MessageSize {

QString text(qint64 bytes, const QLocale &locale)
{
    // One decimal only where it tells something: 2.4 MB, but 41 MB.
    double units = double(std::max<qint64>(bytes, 0));
    while (units >= 1024)
        units /= 1024;
    const int precision = bytes >= 1024 && units < 10 ? 1 : 0;
    return locale.formattedDataSize(std::max<qint64>(bytes, 0), precision, QLocale::DataSizeTraditionalFormat);
}

} // namespace MessageSize
