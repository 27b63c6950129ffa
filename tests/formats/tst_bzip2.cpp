/*
 * Tests the Bzip2 file and in-memory functions: exact round trips, interchange with the bzip2
 * command-line tool in both directions, concatenated streams, refusal of damaged input, and the
 * caller's limit on output size. All files go into one QTemporaryDir, which initTestCase checks
 * before any test uses it. Where decompression fails, a test also checks two things: the target
 * keeps its earlier content, and no hidden ".quillon-" file stays in the folder. The tool rows
 * start "bzip2" by name through QProcess, so they need it on the search path.
 */
#include "formats/Bzip2.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

namespace {

using TestFiles::readFile;
using TestFiles::writeFile;

// The largest qint64, passed where a test is not about the limit, so no real output can reach it.
constexpr qint64 kNoLimit = std::numeric_limits<qint64>::max();

// Text-like data (compresses, but not to nothing) mixed with random bytes,
// larger than one block of 300 kB so several blocks are exercised.
QByteArray sampleData(qsizetype size)
{
    // The fixed seed gives the same bytes for the same size on every run, so a failure repeats.
    QRandomGenerator random(42);
    static const char *words[] = {"position", "noon", "wind", "NE", "force", "4", "\r\n", "barometer", "1013", "swell"};
    QByteArray data;
    data.reserve(size);
    while (data.size() < size) {
        // About one step in ten appends 64 random bytes, which compress poorly; the other steps
        // append a word and a blank.
        if (random.bounded(10) == 0) {
            for (int i = 0; i < 64; ++i)
                data.append(char(random.bounded(256)));
        } else {
            data.append(words[random.bounded(10)]).append(' ');
        }
    }
    // The last step can overshoot, for example a 64-byte run when 10 bytes remain, so the data is
    // cut back to exactly size.
    data.truncate(size);
    return data;
}

// Feeds input to the tool on standard input and returns its standard output. The 60 s wait leaves
// room for the bomb row, which compresses 64 MiB.
QByteArray runTool(const QStringList &arguments, const QByteArray &input, int *exitCode = nullptr)
{
    QProcess tool;
    tool.start(QStringLiteral("bzip2"), arguments);
    tool.write(input);
    tool.closeWriteChannel();
    tool.waitForFinished(60000);
    if (exitCode)
        *exitCode = tool.exitCode();
    return tool.readAllStandardOutput();
}

} // namespace

class Bzip2Test : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void fileRoundTripIsExactAndUsesBlockSizeThree()
    {
        // 3 MiB plus 17 bytes is 3 145 745 bytes, about ten and a half blocks of 300 000, so the
        // last block is a partial one.
        const QByteArray data = sampleData(3 * 1024 * 1024 + 17);
        QVERIFY(writeFile(path("big.Mail"), data));

        const Bzip2::Result packed = Bzip2::compressFile(path("big.Mail"), path("big.bz2"));
        QVERIFY2(packed.ok, qPrintable(packed.error));
        const QByteArray compressed = readFile(path("big.bz2"));
        QCOMPARE(packed.bytesWritten, compressed.size());
        // "BZh" is the bzip2 stream header, and the digit after it is the block size in units of
        // 100 000 bytes, so 3 means 300 000.
        QVERIFY(compressed.startsWith("BZh3"));
        QVERIFY(compressed.size() < data.size());

        // The limit equals the data size exactly, so this also shows that output reaching the
        // limit, without passing it, is accepted.
        const Bzip2::Result unpacked = Bzip2::decompressFile(path("big.bz2"), path("big.out"), data.size());
        QVERIFY2(unpacked.ok, qPrintable(unpacked.error));
        QCOMPARE(unpacked.bytesWritten, data.size());
        QVERIFY(readFile(path("big.out")) == data);
    }

    void emptyFileRoundTrip()
    {
        QVERIFY(writeFile(path("empty"), {}));
        QVERIFY(Bzip2::compressFile(path("empty"), path("empty.bz2")).ok);
        const Bzip2::Result result = Bzip2::decompressFile(path("empty.bz2"), path("empty.out"), 0);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.bytesWritten, 0);
        // Zero bytes of output still create the target file.
        QVERIFY(QFileInfo::exists(path("empty.out")));
    }

    void bzip2ToolReadsWhatWeWrite()
    {
        const QByteArray data = sampleData(700 * 1024);
        QVERIFY(writeFile(path("ours.in"), data));
        QVERIFY(Bzip2::compressFile(path("ours.in"), path("ours.bz2")).ok);
        int exitCode = -1;
        // "-dc" decompresses to standard output, so the tool's result is compared in memory
        // without another file.
        const QByteArray output = runTool({QStringLiteral("-dc"), path("ours.bz2")}, {}, &exitCode);
        QCOMPARE(exitCode, 0);
        QVERIFY(output == data);
    }

    void weReadWhatBzip2ToolWrites()
    {
        const QByteArray data = sampleData(900 * 1024);
        // Levels 1, 3 and 9 use blocks of 100 000, 300 000 and 900 000 bytes. The data is 921 600
        // bytes, so it spans more than one block at each level.
        for (const QString &level : {QStringLiteral("-1"), QStringLiteral("-3"), QStringLiteral("-9")}) {
            QVERIFY(writeFile(path("tool.bz2"), runTool({QStringLiteral("-c"), level}, data)));
            const Bzip2::Result result = Bzip2::decompressFile(path("tool.bz2"), path("tool.out"), data.size());
            QVERIFY2(result.ok, qPrintable(level + QLatin1Char(' ') + result.error));
            QVERIFY(readFile(path("tool.out")) == data);
        }
    }

    // Two streams back to back, as "cat a.bz2 b.bz2" gives: the tool reads
    // both, and so do we.
    void concatenatedStreamsAreOneFile()
    {
        const QByteArray first = sampleData(1000);
        const QByteArray second = "and a second part\n";
        // Two separate tool runs give two complete streams, each with its own header and end
        // marker.
        QVERIFY(writeFile(path("two.bz2"), runTool({QStringLiteral("-c")}, first) + runTool({QStringLiteral("-c")}, second)));
        const Bzip2::Result result = Bzip2::decompressFile(path("two.bz2"), path("two.out"), kNoLimit);
        QVERIFY2(result.ok, qPrintable(result.error));
        QVERIFY(readFile(path("two.out")) == first + second);
    }

    void damagedStreamsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("errorPart");
        const QByteArray good = Bzip2::compress(sampleData(200 * 1024)).data;
        QByteArray corrupt = good;
        // XOR with 0x55 flips bits of the middle byte, damaging the stream inside its compressed
        // data rather than at its header or end.
        corrupt[corrupt.size() / 2] = char(corrupt[corrupt.size() / 2] ^ 0x55);
        QTest::newRow("truncated") << good.left(good.size() / 2) << "truncated";
        QTest::newRow("last byte missing") << good.left(good.size() - 1) << "truncated";
        QTest::newRow("corrupt") << corrupt << "corrupt";
        // A valid stream followed by bytes that are no stream must be refused, not read as a
        // second stream.
        QTest::newRow("trailing garbage") << good + QByteArray("garbage") << "after the bzip2 stream";
        QTest::newRow("not bzip2") << QByteArray("plain text, not compressed") << "not bzip2";
        // Empty input counts as truncated, not as "not bzip2".
        QTest::newRow("empty") << QByteArray() << "truncated";
    }

    void damagedStreamsAreRefused()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, errorPart);
        QVERIFY(writeFile(path("bad.bz2"), input));
        QVERIFY(writeFile(path("bad.out"), "earlier content"));

        // The target already holds "earlier content", so a failed run that wrote to it directly
        // would show in the comparison below.
        const Bzip2::Result result = Bzip2::decompressFile(path("bad.bz2"), path("bad.out"), kNoLimit);
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(errorPart), qPrintable(result.error));
        // The target keeps what it had; no temporary file is left behind.
        QCOMPARE(readFile(path("bad.out")), QByteArray("earlier content"));
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral(".quillon-*")}, QDir::Hidden | QDir::Files), QStringList());

        // The in-memory path must fail on the same input with the same error words and return no
        // partial data.
        const Bzip2::DataResult inMemory = Bzip2::decompress(input);
        QVERIFY(!inMemory.ok);
        QVERIFY(inMemory.data.isEmpty());
        QVERIFY2(inMemory.error.contains(errorPart), qPrintable(inMemory.error));
    }

    void missingSourceIsAnError()
    {
        const Bzip2::Result result = Bzip2::compressFile(path("does-not-exist"), path("x.bz2"));
        QVERIFY(!result.ok);
        QVERIFY(result.error.contains("does-not-exist"));
        QVERIFY(!QFileInfo::exists(path("x.bz2")));
        QVERIFY(!Bzip2::decompressFile(path("does-not-exist"), path("x.out"), kNoLimit).ok);
    }

    void inMemoryRoundTripAndSizeBound()
    {
        const QByteArray request = R"({"stations":[{"lat":12.5,"lon":-45.25}],"codes":["wind","wave"]})";
        const Bzip2::DataResult packed = Bzip2::compress(request);
        QVERIFY(packed.ok);
        QVERIFY(packed.data.startsWith("BZh3"));
        QCOMPARE(runTool({QStringLiteral("-dc")}, packed.data), request);
        const Bzip2::DataResult unpacked = Bzip2::decompress(packed.data);
        QVERIFY(unpacked.ok);
        QCOMPARE(unpacked.data, request);

        // A small stream that expands far beyond what the caller accepts.
        const Bzip2::DataResult bomb = Bzip2::decompress(Bzip2::compress(QByteArray(1024 * 1024, 'x')).data, 1000);
        QVERIFY(!bomb.ok);
        QVERIFY(bomb.data.isEmpty());
        QVERIFY2(bomb.error.contains("larger than 1000"), qPrintable(bomb.error));
        QCOMPARE(bomb.failure, Bzip2::Error::OutputLimit);
    }

    // The caller's limit on the output: a stream that unpacks to exactly the
    // limit passes; one byte more, a kilobyte of bombs that would unpack to a
    // gigabyte, or two streams that pass only together, stop with the named
    // error and leave neither the target nor a partial file behind.
    void outputLimit_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("ok");
        const QByteArray text = sampleData(100 * 1024);
        const QByteArray packed = Bzip2::compress(text).data;
        // 100 KiB of sample data, so this row passes with the output exactly at the limit.
        QTest::newRow("exactly the limit") << packed << qint64(text.size()) << true;
        QTest::newRow("one byte over") << packed << qint64(text.size() - 1) << false;
        QTest::newRow("nothing allowed") << packed << qint64(0) << false;
        // Each stream alone unpacks to text.size(), under the limit of one and a half times that,
        // but the two together reach twice text.size() and pass it.
        QTest::newRow("second stream passes it")
            << packed + packed << qint64(text.size() + text.size() / 2) << false;
        // 64 MiB of zero bytes at level 9 against a 1 MiB limit.
        QTest::newRow("bomb") << runTool({QStringLiteral("-c"), QStringLiteral("-9")}, QByteArray(64 * 1024 * 1024, '\0'))
                              << qint64(1024 * 1024) << false;
    }

    void outputLimit()
    {
        QFETCH(QByteArray, input);
        QFETCH(qint64, limit);
        QFETCH(bool, ok);
        QVERIFY(writeFile(path("limited.bz2"), input));
        QVERIFY(writeFile(path("limited.out"), "earlier content"));

        const Bzip2::Result result = Bzip2::decompressFile(path("limited.bz2"), path("limited.out"), limit);
        QCOMPARE(result.ok, ok);
        // bytesWritten never passes the limit, even on failure, so writing stops at the limit
        // rather than after the whole stream.
        QVERIFY(result.bytesWritten <= limit);
        if (ok) {
            QCOMPARE(result.failure, Bzip2::Error::None);
            QCOMPARE(readFile(path("limited.out")).size(), limit);
        } else {
            QCOMPARE(result.failure, Bzip2::Error::OutputLimit);
            // The error message carries the limit's number, so a caller can report it.
            QVERIFY2(result.error.contains(QString::number(limit)), qPrintable(result.error));
            QCOMPARE(readFile(path("limited.out")), QByteArray("earlier content"));
        }
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral(".quillon-*")}, QDir::Hidden | QDir::Files), QStringList());

        const Bzip2::DataResult inMemory = Bzip2::decompress(input, limit);
        QCOMPARE(inMemory.ok, ok);
        QCOMPARE(inMemory.failure, ok ? Bzip2::Error::None : Bzip2::Error::OutputLimit);
    }

    // Damage and limit are told apart, so a caller can say which it was.
    void failuresAreNamed()
    {
        QVERIFY(writeFile(path("named.bz2"), "plain text, not compressed"));
        // Plain text reads as Corrupt and a missing source as Io, while the limit case above gives
        // OutputLimit.
        QCOMPARE(Bzip2::decompressFile(path("named.bz2"), path("named.out"), kNoLimit).failure, Bzip2::Error::Corrupt);
        QCOMPARE(Bzip2::decompressFile(path("absent.bz2"), path("named.out"), kNoLimit).failure, Bzip2::Error::Io);
    }
};

QTEST_GUILESS_MAIN(Bzip2Test)
#include "tst_bzip2.moc"
