// The unpacked inbound bundle as the split takes it, piece by piece out of the
// decompression: the message list and the split into "<id>.eml" files.
// Whatever the bundle says, its list stays within its bound, the split writes
// nothing outside the inbound folder and nothing the list did not promise,
// the messages written are the bytes after the list end in their order, and
// how the bytes are cut into pieces changes nothing.

#include "FuzzSupport.h"

#include "relay/InboundBundle.h"
#include "support/TestFiles.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

namespace {

using End = InboundBundle::Splitter::End;
using Failure = InboundBundle::Failure;

// Small, so that the fuzzer reaches the list's bounds too.
const InboundBundle::Allowance kAllowance{4096, 1000};

struct Outcome
{
    InboundBundle::Split split;
    QByteArrayList contents; // of the written files, in list order
    QByteArrayList ids;      // the list's ids of the written files
};

// Splits bytes into inbound, handed over in pieces of pieceSize bytes.
Outcome splitInto(const QString &inbound, const QByteArray &bytes, qsizetype pieceSize, End end)
{
    InboundBundle::Splitter splitter(inbound, kAllowance);
    for (qsizetype at = 0; at < bytes.size(); at += pieceSize)
        if (!splitter.feed(bytes.constData() + at, std::min(pieceSize, bytes.size() - at)))
            break;
    Outcome outcome{splitter.finish(end), {}, {}};
    for (const InboundBundle::Written &written : outcome.split.written) {
        outcome.contents.append(TestFiles::readFile(written.path));
        outcome.ids.append(written.messageId);
    }
    return outcome;
}

QString describe(const QStringList &entries)
{
    return entries.join(QLatin1String(", "));
}

QString describe(const InboundBundle::Split &split)
{
    QStringList paths;
    for (const InboundBundle::Written &written : split.written)
        paths.append(written.path);
    return QStringLiteral("failure %1: ").arg(int(split.failure)) + describe(paths);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);
    QTemporaryDir parent;
    FUZZ_CHECK(parent.isValid(), parent.errorString());

    // In one piece.
    const QString inbound = parent.filePath(QStringLiteral("inbound"));
    const Outcome whole = splitInto(inbound, input, std::max<qsizetype>(input.size(), 1), End::Whole);
    const InboundBundle::Split &split = whole.split;
    const QStringList outside = FuzzSupport::entriesOutside(parent.path(), inbound);
    FUZZ_CHECK(outside.isEmpty(), describe(outside));
    const QStringList made = FuzzSupport::entriesBelow(inbound);
    FUZZ_CHECK(made.size() == split.written.size(), describe(made) + QStringLiteral(" / ") + describe(split));
    for (const InboundBundle::Written &written : split.written) {
        const QFileInfo info(written.path);
        FUZZ_CHECK(info.absolutePath() == QDir::cleanPath(inbound) && info.fileName().endsWith(QLatin1String(".eml")),
                   written.path);
    }
    // None is past a bound here: only a message bound or the unpacking's
    // bound passes one over.
    FUZZ_CHECK(split.oversizeIds.isEmpty(), describe(split));
    if (split.failure == Failure::None) {
        // The list ends within its bound and names no more messages than
        // allowed; every entry with bytes is written, or named as cut short
        // where the bundle ends.
        const qsizetype listEnd = input.indexOf("\r\n\r\n");
        FUZZ_CHECK(listEnd >= 0 && listEnd <= kAllowance.maxListBytes, QString::number(listEnd));
        FUZZ_CHECK(!split.written.isEmpty()
                       && split.written.size() + split.cutIds.size() + split.emptyIds.size() <= kAllowance.maxMessages,
                   describe(split));
        // The messages are the bytes after the list end, back to back in
        // list order, none of them empty.
        const QByteArray messages = whole.contents.join();
        FUZZ_CHECK(messages == input.mid(listEnd + 4, messages.size()), describe(split));
        FUZZ_CHECK(std::none_of(whole.contents.cbegin(), whole.contents.cend(),
                                [](const QByteArray &message) { return message.isEmpty(); }),
                   describe(split));
    } else {
        FUZZ_CHECK(split.written.isEmpty() && split.cutIds.isEmpty() && split.emptyIds.isEmpty(), describe(split));
    }

    // One byte at a time: the same outcome. The file names are left out,
    // since a taken name draws a random suffix and an unsafe id a new name.
    QTemporaryDir bytewise;
    FUZZ_CHECK(bytewise.isValid(), bytewise.errorString());
    const Outcome pieces = splitInto(bytewise.filePath(QStringLiteral("inbound")), input, 1, End::Whole);
    FUZZ_CHECK(pieces.split.failure == split.failure && pieces.contents == whole.contents && pieces.ids == whole.ids
                   && pieces.split.cutIds == split.cutIds && pieces.split.emptyIds == split.emptyIds
                   && pieces.split.refusedIds == split.refusedIds,
               describe(pieces.split) + QStringLiteral(" / ") + describe(split));

    // The unpacking stopped by its bound halfway: nothing is called cut
    // short, and what did not come whole is past the bound.
    QTemporaryDir halfway;
    FUZZ_CHECK(halfway.isValid(), halfway.errorString());
    const Outcome half =
        splitInto(halfway.filePath(QStringLiteral("inbound")), input.left(input.size() / 2), 64, End::AtBound);
    FUZZ_CHECK(half.split.cutIds.isEmpty() && half.split.failure != Failure::Truncated, describe(half.split));
    if (half.split.failure == Failure::None) {
        // The same list, its first messages written alike.
        FUZZ_CHECK(split.failure == Failure::None
                       && half.split.written.size() + half.split.oversizeIds.size()
                              == split.written.size() + split.cutIds.size()
                       && half.contents.size() <= whole.contents.size()
                       && half.contents == whole.contents.first(half.contents.size()),
                   describe(half.split) + QStringLiteral(" / ") + describe(split));
    }
    return 0;
}
