/*
 * Reads back the files the program bundled together for the user. Each bundle matching a name
 * pattern is run through the relay's bundle splitter into a temporary folder, and its parts are
 * collected by decoded name. Any bundle that does not split completely turns the whole answer into
 * one "unreadable" entry.
 */
#include "KeptMail.h"

#include "relay/InboundBundle.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

namespace KeptMail {

namespace {

// The files kept together in the file at path, by name; nullopt when it does
// not split whole.
std::optional<QMap<QString, QByteArray>> split(const QString &path)
{
    QTemporaryDir into;
    QFile file(path);
    if (!into.isValid() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    InboundBundle::Splitter splitter(into.path(), {1 << 24, 1000000});
    // Feeds 64 KiB at a time; an empty read (end of file or error) or a rejected piece ends the
    // loop, and a read error is told apart just after.
    for (;;) {
        const QByteArray piece = file.read(64 * 1024);
        if (piece.isEmpty() || !splitter.feed(piece.constData(), piece.size()))
            break;
    }
    if (file.error() != QFileDevice::NoError) {
        splitter.abandon();
        return std::nullopt;
    }
    const InboundBundle::Split split = splitter.finish();
    // A failure, a cut part or an oversize part each means the bundle did not split whole.
    if (split.failure != InboundBundle::Failure::None || !split.cutIds.isEmpty() || !split.oversizeIds.isEmpty())
        return std::nullopt;
    // Part names arrive percent-encoded in the message ids: an id "a%20b.txt" becomes "a b.txt".
    const auto name = [](const QByteArray &id) { return QString::fromUtf8(QByteArray::fromPercentEncoding(id)); };
    QMap<QString, QByteArray> files;
    for (const InboundBundle::Written &written : split.written)
        files.insert(name(written.messageId), TestFiles::readFile(written.path));
    // Parts recorded as empty have no written file and map to an empty array.
    for (const QByteArray &id : split.emptyIds)
        files.insert(name(id), QByteArray());
    return files;
}

} // namespace

QMap<QString, QByteArray> keptTogether(const QString &folder, const QString &pattern)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList({pattern}, QDir::Files)) {
        const std::optional<QMap<QString, QByteArray>> kept = split(folder + u'/' + name);
        if (!kept)
            return {{QStringLiteral("unreadable: ") + name, QByteArray()}};
        // A name already present is overwritten by the later bundle's part.
        files.insert(*kept);
    }
    return files;
}

} // namespace KeptMail
