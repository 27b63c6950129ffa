#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// bzip2 streams over libbz2, block size 3 (what the relay expects). Files are
// processed in chunks, never held whole in memory; the target appears only
// when the whole stream has been processed (written beside it, then renamed).
namespace Bzip2 {

// Why a stream was refused, for callers that treat the cases apart.
enum class Error {
    None,
    Io,          // a file could not be read or written
    Corrupt,     // not bzip2, damaged, truncated, or followed by other data
    OutputLimit, // the stream unpacks to more than the caller allows
};

struct Result
{
    bool ok = false;
    Error failure = Error::None;
    QString error;        // empty when ok
    qint64 bytesWritten = 0; // bytes produced (on failure: before the failure)
    explicit operator bool() const { return ok; }
};

struct DataResult
{
    bool ok = false;
    Error failure = Error::None;
    QString error;
    QByteArray data;
    explicit operator bool() const { return ok; }
};

inline constexpr int BlockSize = 3;

Result compressFile(const QString &sourcePath, const QString &targetPath);

// Refuses a truncated or corrupt stream and bytes after the last stream
// (concatenated bzip2 streams, as the bzip2 tool writes them, are accepted).
// A few hundred bytes of bzip2 can unpack to gigabytes, so the caller says
// how many bytes it will take: past maxOutputBytes the decompression stops
// with Error::OutputLimit. On failure the target is left as it was and no
// partial output remains.
Result decompressFile(const QString &sourcePath, const QString &targetPath, qint64 maxOutputBytes);

// Takes the decompressed bytes in order, a chunk at a time; false stops the
// decompression (Error::Io).
using Sink = std::function<bool(const char *data, qint64 size)>;

// The stream of the file at sourcePath, decompressed into sink as it is read,
// for a reader that needs it only once: nothing is written. Past
// maxOutputBytes it stops with Error::OutputLimit, once the bytes up to the
// limit are in the sink; bytesWritten counts what went in.
Result decompressFileInto(const QString &sourcePath, const Sink &sink, qint64 maxOutputBytes);

// In-memory forms for small payloads.
DataResult compress(const QByteArray &data);
// maxSize bounds the output, so that a small hostile stream cannot fill memory.
DataResult decompress(const QByteArray &data, qint64 maxSize = 64 * 1024 * 1024);

} // namespace Bzip2
