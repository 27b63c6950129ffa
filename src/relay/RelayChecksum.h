#pragma once

#include <QByteArray>
#include <QString>

// The relay's file checksum: every byte added as an unsigned value to a 32-bit
// sum that wraps around, then folded twice, fold(x) = (x rem 65536) + (x quo 65536)
// with C's truncating division. The relay compares it for the configuration
// file and for the last upload, so it must match bit for bit, sign included.
class RelayChecksum
{
public:
    void add(const char *data, qint64 length);
    void add(const QByteArray &bytes) { add(bytes.constData(), bytes.size()); }
    qint32 value() const;

    static qint32 of(const QByteArray &bytes);
    // 0 when the file cannot be opened.
    static qint32 ofFile(const QString &path);

private:
    quint32 m_sum = 0;
};
