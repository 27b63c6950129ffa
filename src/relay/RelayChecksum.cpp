/*
 * Computes the relay's checksum from memory or from a file read in 8 KiB pieces.
 */
#include "RelayChecksum.h"

#include <QFile>

namespace {

qint32 fold(qint32 x)
{
    return x % 65536 + x / 65536;
}

} // namespace

void RelayChecksum::add(const char *data, qint64 length)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    for (qint64 i = 0; i < length; ++i)
        m_sum += bytes[i];
}

qint32 RelayChecksum::value() const
{
    // The cast makes a sum at or above 2^31 negative, so it folds as a negative number.
    return fold(fold(qint32(m_sum)));
}

qint32 RelayChecksum::of(const QByteArray &bytes)
{
    RelayChecksum sum;
    sum.add(bytes);
    return sum.value();
}

qint32 RelayChecksum::ofFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    RelayChecksum sum;
    char piece[8192];
    for (;;) {
        const qint64 n = file.read(piece, sizeof piece);
        if (n <= 0)
            break;
        sum.add(piece, n);
    }
    return sum.value();
}
