/*
 * Compresses and decompresses bzip2 data three ways: file to file, file into a caller's sink, and
 * in memory. Compressor and Decompressor each drive one libbz2 stream and hand every output buffer
 * to a Sink. For decompression, LimitedSink wraps that sink so the work stops at a byte limit.
 * File-to-file work runs through transformFile, which writes into a ReplacingFile and commits it
 * only when the transform refused nothing. Failures travel as a Refusal (kind plus log text),
 * copied into Result or DataResult at the end.
 */
#include "Bzip2.h"

#include "platform/ReplacingFile.h"

#include <QFile>

#include <bzlib.h>

#include <array>
#include <functional>

namespace Bzip2 {

namespace {

// Both the size of each file read and the size of each output buffer, so one libbz2 call hands the
// sink at most this many bytes.
constexpr qint64 ChunkSize = 64 * 1024;

// A refusal: what kind, and the detail for the log.
struct Refusal
{
    Error kind = Error::None;
    QString text;

    bool refused() const { return kind != Error::None; }
};

// Only the out-of-memory code counts as Io; every other code, listed or not, is reported as
// Corrupt.
Refusal bzError(int code)
{
    switch (code) {
    case BZ_DATA_ERROR:
        return {Error::Corrupt, QStringLiteral("corrupt bzip2 data")};
    case BZ_DATA_ERROR_MAGIC:
        return {Error::Corrupt, QStringLiteral("not bzip2 data")};
    case BZ_MEM_ERROR:
        return {Error::Io, QStringLiteral("out of memory in bzip2")};
    case BZ_UNEXPECTED_EOF:
        return {Error::Corrupt, QStringLiteral("truncated bzip2 stream")};
    default:
        return {Error::Corrupt, QStringLiteral("bzip2 error %1").arg(code)};
    }
}

DataResult failedData(Refusal refusal)
{
    DataResult result;
    result.failure = refusal.kind;
    result.error = std::move(refusal.text);
    return result;
}

using Sink = Bzip2::Sink;

// Passes output on until more than maxBytes have come; then refuses, so that
// the decompression stops at the limit instead of filling memory or disk.
class LimitedSink
{
public:
    LimitedSink(Sink inner, qint64 maxBytes)
        : m_inner(std::move(inner))
        , m_maxBytes(maxBytes)
    {
    }

    Sink sink()
    {
        // What fits still goes on, so that a reader of the stream has every
        // byte up to the limit.
        return [this](const char *data, qint64 size) {
            // Example: maxBytes 100, 90 passed, a chunk of 30: exceeded, fits is 10, the inner
            // sink gets those 10, and false stops the decompressor. Any later non-empty chunk
            // finds fits 0.
            m_exceeded = size > m_maxBytes - m_passed;
            const qint64 fits = m_exceeded ? m_maxBytes - m_passed : size;
            m_passed += fits;
            // A chunk that fits nothing skips the inner sink, so it never receives an empty call.
            const bool taken = fits == 0 || m_inner(data, fits);
            return taken && !m_exceeded;
        };
    }

    // The refusal to report: the limit when it was passed, else the given one.
    Refusal explain(Refusal refusal) const
    {
        // Needed because the decompressor reads a false from this sink as a write failure (Io);
        // asked after feed, this turns that into OutputLimit.
        if (m_exceeded)
            return {Error::OutputLimit, QStringLiteral("decompressed data larger than %1 bytes").arg(m_maxBytes)};
        return refusal;
    }

private:
    Sink m_inner;
    qint64 m_maxBytes;
    qint64 m_passed = 0;
    bool m_exceeded = false;
};

// Feeds input chunks through one compressor and hands every output chunk to
// sink. read() returns the next chunk, an empty array at the end, or nullopt
// on a read error.
class Compressor
{
public:
    // The status is kept rather than thrown; callers must check ready() before feeding.
    Compressor() { m_status = BZ2_bzCompressInit(&m_stream, BlockSize, 0, 0); }
    ~Compressor() { BZ2_bzCompressEnd(&m_stream); }
    Compressor(const Compressor &) = delete;
    Compressor &operator=(const Compressor &) = delete;

    bool ready() const { return m_status == BZ_OK; }

    // Compresses input (finishing the stream when last is set).
    bool feed(const QByteArray &input, bool last, const Sink &sink)
    {
        m_stream.next_in = const_cast<char *>(input.constData());
        m_stream.avail_in = unsigned(input.size());
        // With BZ_RUN a round ends once all input is taken; with BZ_FINISH the loop repeats until
        // BZ_STREAM_END, as the final flush can fill several buffers.
        const int action = last ? BZ_FINISH : BZ_RUN;
        for (;;) {
            m_stream.next_out = m_out.data();
            m_stream.avail_out = unsigned(m_out.size());
            const int rc = BZ2_bzCompress(&m_stream, action);
            // A libbz2 failure is stored in m_status; a sink refusal leaves it BZ_OK, which is how
            // compressFile tells a write error from a compression error.
            if (rc != BZ_RUN_OK && rc != BZ_FINISH_OK && rc != BZ_STREAM_END) {
                m_status = rc;
                return false;
            }
            const qint64 produced = qint64(m_out.size()) - m_stream.avail_out;
            if (produced > 0 && !sink(m_out.data(), produced))
                return false;
            if (last ? rc == BZ_STREAM_END : m_stream.avail_in == 0)
                return true;
        }
    }

    int status() const { return m_status; }

private:
    bz_stream m_stream{};
    int m_status = BZ_OK;
    std::array<char, ChunkSize> m_out{};
};

// Decompresses one or more concatenated streams; anything after the last
// complete stream that is not another stream is an error.
class Decompressor
{
public:
    Decompressor() = default;
    ~Decompressor() { end(); }
    Decompressor(const Decompressor &) = delete;
    Decompressor &operator=(const Decompressor &) = delete;

    // Returns no refusal when the chunk was consumed.
    Refusal feed(const QByteArray &input, const Sink &sink)
    {
        // Loops until the chunk is consumed. A stream may end mid-chunk; the next round then
        // starts a fresh stream for the remaining bytes, so one chunk can hold the tail of one
        // stream and the head of the next.
        const char *next = input.constData();
        qint64 left = input.size();
        while (left > 0) {
            if (!m_active) {
                const int rc = BZ2_bzDecompressInit(&m_stream, 0, 0);
                if (rc != BZ_OK)
                    return bzError(rc);
                m_active = true;
            }
            m_stream.next_in = const_cast<char *>(next);
            m_stream.avail_in = unsigned(left);
            m_stream.next_out = m_out.data();
            m_stream.avail_out = unsigned(m_out.size());
            const int rc = BZ2_bzDecompress(&m_stream);
            const qint64 consumed = left - qint64(m_stream.avail_in);
            const qint64 produced = qint64(m_out.size()) - m_stream.avail_out;
            next += consumed;
            left -= consumed;
            if (produced > 0 && !sink(m_out.data(), produced))
                return {Error::Io, QStringLiteral("cannot write the decompressed data")};
            if (rc == BZ_STREAM_END) {
                end();
                continue; // another stream may follow
            }
            // Bytes without the bzip2 signature after a completed stream are trailing junk; before
            // any stream completed, bzError reports the input as not bzip2.
            if (rc == BZ_DATA_ERROR_MAGIC && m_completed > 0)
                return {Error::Corrupt, QStringLiteral("unexpected data after the bzip2 stream")};
            if (rc != BZ_OK)
                return bzError(rc);
        }
        return {};
    }

    // After the last chunk: an open stream means the input ended early.
    Refusal finish() const
    {
        // m_completed of 0 also covers empty input: no stream was ever started, so it is reported
        // as truncated.
        if (m_active || m_completed == 0)
            return bzError(BZ_UNEXPECTED_EOF);
        return {};
    }

private:
    // Counts a stream as completed each time an active one is released.
    void end()
    {
        if (m_active) {
            BZ2_bzDecompressEnd(&m_stream);
            m_active = false;
            ++m_completed;
        }
    }

    bz_stream m_stream{};
    bool m_active = false;
    int m_completed = 0;
    std::array<char, ChunkSize> m_out{};
};

// The stream in source, decompressed into sink up to maxOutputBytes.
Refusal decompressStream(QFile &source, const QString &sourcePath, const Sink &target, qint64 maxOutputBytes)
{
    // Empty read with an error is an Io refusal; without one it is the end of the file, and finish
    // decides whether the data was complete.
    Decompressor decompressor;
    LimitedSink limited(target, maxOutputBytes);
    const Sink sink = limited.sink();
    for (;;) {
        const QByteArray chunk = source.read(ChunkSize);
        if (chunk.isEmpty()) {
            if (source.error() != QFileDevice::NoError)
                return {Error::Io, QStringLiteral("cannot read %1: %2").arg(sourcePath, source.errorString())};
            return decompressor.finish();
        }
        // The refusal goes through explain so that passing the limit is reported as OutputLimit,
        // not as a write failure.
        if (Refusal refusal = decompressor.feed(chunk, sink); refusal.refused())
            return limited.explain(std::move(refusal));
    }
}

using Transform = std::function<Refusal(QFile &source, QFile &target, qint64 &written)>;

// transform adds to result.bytesWritten directly, so a failed result still shows what was written
// before the failure. commit is reached only when the transform refused nothing.
Result transformFile(const QString &sourcePath, const QString &targetPath, const Transform &transform)
{
    Result result;
    QFile source(sourcePath);
    // Returns a copy of result, keeping bytesWritten.
    const auto fail = [&result](Refusal refusal) {
        result.failure = refusal.kind;
        result.error = std::move(refusal.text);
        return result;
    };
    if (!source.open(QIODevice::ReadOnly))
        return fail({Error::Io, QStringLiteral("cannot open %1: %2").arg(sourcePath, source.errorString())});
    ReplacingFile target(targetPath);
    if (!target.open())
        return fail({Error::Io, target.errorString()});
    if (Refusal refusal = transform(source, target.file(), result.bytesWritten); refusal.refused())
        return fail(std::move(refusal));
    if (!target.commit())
        return fail({Error::Io, target.errorString()});
    result.ok = true;
    return result;
}

// A short write refuses the chunk; written grows only by chunks written whole.
Sink fileSink(QFile &target, qint64 &written)
{
    return [&target, &written](const char *data, qint64 size) {
        if (target.write(data, size) != size)
            return false;
        written += size;
        return true;
    };
}

} // namespace

Result compressFile(const QString &sourcePath, const QString &targetPath)
{
    return transformFile(sourcePath, targetPath, [&](QFile &source, QFile &target, qint64 &written) -> Refusal {
        Compressor compressor;
        if (!compressor.ready())
            return bzError(compressor.status());
        const auto sink = fileSink(target, written);
        for (;;) {
            const QByteArray chunk = source.read(ChunkSize);
            if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
                return {Error::Io, QStringLiteral("cannot read %1: %2").arg(sourcePath, source.errorString())};
            // An empty read or the end of the file marks the last chunk for BZ_FINISH. An empty
            // source gives one empty final chunk, which still yields a complete empty stream.
            const bool last = chunk.isEmpty() || source.atEnd();
            // Status still BZ_OK means the sink refused, so the failure is writing the target.
            if (!compressor.feed(chunk, last, sink))
                return compressor.status() == BZ_OK
                           ? Refusal{Error::Io, QStringLiteral("cannot write %1: %2").arg(targetPath, target.errorString())}
                           : bzError(compressor.status());
            if (last)
                return {};
        }
    });
}

Result decompressFile(const QString &sourcePath, const QString &targetPath, qint64 maxOutputBytes)
{
    return transformFile(sourcePath, targetPath, [&](QFile &source, QFile &target, qint64 &written) -> Refusal {
        return decompressStream(source, sourcePath, fileSink(target, written), maxOutputBytes);
    });
}

Result decompressFileInto(const QString &sourcePath, const Sink &sink, qint64 maxOutputBytes)
{
    Result result;
    QFile source(sourcePath);
    Refusal refusal = source.open(QIODevice::ReadOnly)
                          ? decompressStream(source, sourcePath,
                                             [&](const char *data, qint64 size) {
                                                 // Counted before the caller's sink answers, so a
                                                 // chunk it refuses is counted too; bytes past the
                                                 // limit never reach here.
                                                 result.bytesWritten += size;
                                                 return sink(data, size);
                                             },
                                             maxOutputBytes)
                          : Refusal{Error::Io, QStringLiteral("cannot open %1: %2").arg(sourcePath, source.errorString())};
    // On success the refusal's kind is None and its text empty, so failure and error come out
    // clear.
    result.ok = !refusal.refused();
    result.failure = refusal.kind;
    result.error = std::move(refusal.text);
    return result;
}

DataResult compress(const QByteArray &data)
{
    DataResult result;
    Compressor compressor;
    if (!compressor.ready())
        return failedData(bzError(compressor.status()));
    // The whole input is one final chunk, and this sink never refuses, so a failure can only come
    // from libbz2.
    const bool done = compressor.feed(data, true, [&result](const char *out, qint64 size) {
        result.data.append(out, size);
        return true;
    });
    if (!done)
        return failedData(bzError(compressor.status()));
    result.ok = true;
    return result;
}

DataResult decompress(const QByteArray &data, qint64 maxSize)
{
    DataResult result;
    Decompressor decompressor;
    LimitedSink limited(
        [&result](const char *out, qint64 size) {
            result.data.append(out, size);
            return true;
        },
        maxSize);
    // One feed of the whole buffer; finish is checked only when the feed refused nothing. Example:
    // maxSize 10 and a stream unpacking to 25 bytes gives OutputLimit, and failedData returns no
    // data.
    Refusal refusal = limited.explain(decompressor.feed(data, limited.sink()));
    if (!refusal.refused())
        refusal = decompressor.finish();
    if (refusal.refused())
        return failedData(std::move(refusal));
    result.ok = true;
    return result;
}

} // namespace Bzip2
