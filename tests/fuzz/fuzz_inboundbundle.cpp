// The unpacked inbound bundle ("inbound.Mail"): the message list and the split
// into "<id>.eml" files. Whatever the bundle says, its list stays inside the
// file, and splitting writes nothing outside the inbound folder and nothing
// the list did not promise.

#include "FuzzSupport.h"

#include "relay/InboundBundle.h"
#include "support/TestFiles.h"

#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Small, so that the fuzzer reaches the list's bounds too.
const InboundBundle::Allowance kAllowance{4096, 1000};

QString describe(const QStringList &entries)
{
    return entries.join(QLatin1String(", "));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);
    QTemporaryDir parent;
    FUZZ_CHECK(parent.isValid(), parent.errorString());
    const QString bundle = parent.filePath(QStringLiteral("inbound.Mail"));
    const QString inbound = parent.filePath(QStringLiteral("inbound"));
    FUZZ_CHECK(TestFiles::writeFile(bundle, input) && QDir().mkpath(inbound), parent.path());

    const InboundBundle::List list = InboundBundle::findMessageList(bundle, kAllowance);
    if (list.failure == InboundBundle::Failure::None) {
        FUZZ_CHECK(!list.entries.isEmpty() && list.entries.size() <= kAllowance.maxMessages,
                   QString::fromLatin1(input.left(200)));
        qint64 next = list.entries.first().offset;
        FUZZ_CHECK(next > 0 && next <= kAllowance.maxListBytes + 4, QString::number(next));
        for (const InboundBundle::Entry &entry : list.entries) {
            FUZZ_CHECK(entry.offset == next && entry.length > 0, QString::fromLatin1(entry.messageId));
            next = entry.offset + entry.length;
        }
    }

    const InboundBundle::Split split = InboundBundle::divideFile(bundle, inbound, kAllowance);
    const QStringList outside = FuzzSupport::entriesOutside(parent.path(), inbound);
    FUZZ_CHECK(outside == QStringList{QDir::cleanPath(bundle)}, describe(outside));

    qint64 written = 0;
    for (const QString &file : split.written) {
        const QFileInfo info(file);
        FUZZ_CHECK(info.absolutePath() == QDir::cleanPath(inbound) && info.fileName().endsWith(QLatin1String(".eml")),
                   file);
        written += info.size();
    }
    const QStringList made = FuzzSupport::entriesBelow(inbound);
    FUZZ_CHECK(made.size() == split.written.size(), describe(made) + QStringLiteral(" / ") + describe(split.written));
    if (split.failure == InboundBundle::Failure::None) {
        // Every entry is written, or named as cut short (the bundle ends
        // first); none is past the bounds here.
        FUZZ_CHECK(list.failure == InboundBundle::Failure::None && !split.written.isEmpty()
                       && split.oversizeIds.isEmpty()
                       && split.written.size() + split.cutIds.size() == list.entries.size(),
                   describe(split.written));
        qint64 promised = 0;
        for (qsizetype i = 0; i < split.written.size(); ++i)
            promised += list.entries.at(i).length;
        FUZZ_CHECK(written == promised, QString::number(written));
    }
    FUZZ_CHECK(written <= input.size(), QString::number(written));
    return 0;
}
