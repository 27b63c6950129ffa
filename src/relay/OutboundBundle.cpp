/*
 * Writes the uncompressed outbound bundle to one file, a record at a time. open truncates the file
 * and resets the record count, each appendFile or appendRecord adds one whole record, and close
 * flushes and reports any write error. Every failure passes through fail, which keeps the message
 * for errorString and returns false, so callers stop at the first false.
 */
#include "OutboundBundle.h"

#include "platform/SafeFileName.h"

OutboundBundle::OutboundBundle(QString path)
    : m_path(std::move(path))
    , m_file(m_path)
{
}

QByteArray OutboundBundle::recordHeader(const QString &name, quint64 size)
{
    // A 5-byte file named "a.eml" gets the header "a.eml 5\n": the name in UTF-8, a blank, then
    // the size in decimal.
    return name.toUtf8() + ' ' + QByteArray::number(size) + '\n';
}

bool OutboundBundle::fail(const QString &error)
{
    m_error = error;
    return false;
}

bool OutboundBundle::open()
{
    m_records = 0;
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(QStringLiteral("cannot create %1: %2").arg(m_path, m_file.errorString()));
    return true;
}

bool OutboundBundle::appendFile(const QString &recordName, const QString &sourcePath)
{
    // The name goes raw into a header that the relay reads up to the blank, so an unsafe name is
    // refused before anything is written. The error shows it percent-encoded.
    if (!SafeFileName::check(recordName, "outbound record"))
        return fail(QStringLiteral("%1 cannot name a record").arg(QString::fromLatin1(recordName.toUtf8().toPercentEncoding())));
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(sourcePath, source.errorString()));
    // The size is taken once, before the header is written. A source that then shrinks makes the
    // copy fail, rather than leave a record shorter than its header says.
    const qint64 size = source.size();
    if (m_file.write(recordHeader(recordName, quint64(size))) < 0)
        return fail(QStringLiteral("cannot write %1: %2").arg(m_path, m_file.errorString()));

    constexpr qint64 chunkSize = 64 * 1024;
    QByteArray chunk(chunkSize, Qt::Uninitialized);
    qint64 copied = 0;
    // Each read asks for at most 64 KiB and never more than the bytes still owed. A source that
    // grew after the header therefore adds only the announced bytes.
    while (copied < size) {
        const qint64 read = source.read(chunk.data(), qMin(chunkSize, size - copied));
        if (read <= 0)
            return fail(QStringLiteral("%1 ended after %2 of %3 bytes")
                            .arg(sourcePath, QString::number(copied), QString::number(size)));
        if (m_file.write(chunk.constData(), read) != read)
            return fail(QStringLiteral("cannot write %1: %2").arg(m_path, m_file.errorString()));
        copied += read;
    }
    // The count grows only once the whole record is written.
    ++m_records;
    return true;
}

bool OutboundBundle::appendRecord(const QByteArray &record)
{
    // The record is written exactly as given, with no header added.
    if (m_file.write(record) != record.size())
        return fail(QStringLiteral("cannot write %1: %2").arg(m_path, m_file.errorString()));
    ++m_records;
    return true;
}

bool OutboundBundle::close()
{
    // Flushing before close brings out a write error that is still buffered. The device's error is
    // checked after close as well.
    const bool flushed = m_file.flush();
    m_file.close();
    if (!flushed || m_file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("cannot write %1: %2").arg(m_path, m_file.errorString()));
    return true;
}
