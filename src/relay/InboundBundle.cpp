#include "InboundBundle.h"

#include "platform/DiskSync.h"
#include "platform/FaultPoint.h"
#include "platform/ReplacingFile.h"
#include "platform/SafeFileName.h"
#include "relay/RelayLog.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUuid>

namespace {

const QByteArray kListEnd = QByteArrayLiteral("\r\n\r\n");
constexpr qint64 kCopyChunk = 64 * 1024;
// Draws of the random suffix before a taken name counts as a write failure.
constexpr int kNameAttempts = 1000;

// A length as the list must give it: decimal digits only, no sign, no blanks.
bool parseLength(const QByteArray &word, qint64 &length)
{
    if (word.isEmpty() || word.size() > 18)
        return false;
    for (char c : word)
        if (c < '0' || c > '9')
            return false;
    length = word.toLongLong();
    return true;
}

QString freeName(const QString &directory, const QString &stem)
{
    const QString plain = QStringLiteral("%1/%2.eml").arg(directory, stem);
    if (!QFileInfo::exists(plain))
        return plain;
    qCInfo(lcRelay).noquote() << stem << "is a duplicate message?";
    // An existing file is a message not imported yet: never write over it.
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString suffixed =
            QStringLiteral("%1/%2-%3.eml").arg(directory, stem).arg(QRandomGenerator::global()->bounded(1000000));
        if (!QFileInfo::exists(suffixed))
            return suffixed;
    }
    return {};
}

} // namespace

QString InboundBundle::describe(Failure failure)
{
    switch (failure) {
    case Failure::None:
        return {};
    case Failure::Unreadable:
        return QStringLiteral("it cannot be read");
    case Failure::NoMessageList:
        return QStringLiteral("it has no message list");
    case Failure::MalformedList:
        return QStringLiteral("its message list is malformed");
    case Failure::EmptyList:
        return QStringLiteral("its message list names no message");
    case Failure::TooManyMessages:
        return QStringLiteral("its message list names more messages than the server announced");
    case Failure::Truncated:
        return QStringLiteral("its message list promises more bytes than it holds");
    case Failure::WriteFailed:
        return QStringLiteral("its messages could not be saved");
    }
    return {};
}

InboundBundle::List InboundBundle::findMessageList(const QString &path, const Allowance &allowance)
{
    const qint64 maxListBytes = allowance.maxListBytes;
    List result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcRelay).noquote() << "cannot open" << path << file.errorString();
        result.failure = Failure::Unreadable;
        return result;
    }

    QByteArray head;
    qsizetype end = -1;
    while (end < 0) {
        const QByteArray piece = file.read(pieceSize);
        if (piece.isEmpty())
            break;
        // Only the new tail (and the three bytes before it) can hold a new match.
        const qsizetype from = std::max<qsizetype>(0, head.size() - (kListEnd.size() - 1));
        head += piece;
        end = head.indexOf(kListEnd, from);
        if (end < 0 && head.size() > maxListBytes)
            break;
    }
    if (end < 0 || end > maxListBytes) {
        result.failure = file.error() == QFileDevice::NoError ? Failure::NoMessageList : Failure::Unreadable;
        return result;
    }

    const auto refuse = [&result](Failure failure) {
        result.failure = failure;
        result.entries.clear();
        result.emptyIds.clear();
        return result;
    };
    const qint64 fileSize = file.size();
    qint64 offset = end + kListEnd.size();
    const QByteArray text = head.left(end);
    for (qsizetype at = 0; at <= text.size();) {
        qsizetype lineEnd = text.indexOf("\r\n", at);
        if (lineEnd < 0)
            lineEnd = text.size();
        const QByteArray line = text.mid(at, lineEnd - at);
        at = lineEnd + 2;
        if (line.size() < 4)
            break;
        const QList<QByteArray> words = line.split(' ');
        qint64 length = 0;
        if (words.size() != 2 || !parseLength(words[1], length)) {
            qCWarning(lcRelay).noquote() << "malformed message list line:" << line.left(200).toPercentEncoding(" ");
            return refuse(Failure::MalformedList);
        }
        if (result.entries.size() + result.emptyIds.size() >= allowance.maxMessages) {
            qCWarning(lcRelay) << "message list names more than" << allowance.maxMessages << "messages";
            return refuse(Failure::TooManyMessages);
        }
        // Compared before adding, so that no sum of lengths can overflow.
        if (length > fileSize - offset) {
            qCWarning(lcRelay).noquote() << "message list promises" << length << "bytes at" << offset
                                         << "of a file of" << fileSize;
            return refuse(Failure::Truncated);
        }
        if (length == 0) {
            qCWarning(lcRelay).noquote() << "empty message in the list:" << words[0].left(200).toPercentEncoding();
            result.emptyIds.append(words[0]);
            continue;
        }
        result.entries.append({words[0], length, offset});
        offset += length;
    }
    if (result.entries.isEmpty()) {
        qCWarning(lcRelay) << "no messageID's in the list?";
        result.failure = Failure::EmptyList;
    }
    return result;
}

InboundBundle::Split InboundBundle::divideFile(const QString &path, const QString &inboundDirectory,
                                               const Allowance &allowance)
{
    Split split;
    const List list = findMessageList(path, allowance);
    if (list.failure != Failure::None) {
        split.failure = list.failure;
        return split;
    }
    split.emptyIds = list.emptyIds;
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        split.failure = Failure::Unreadable;
        return split;
    }
    // A bundle is taken whole or not at all: the relay sends it again until
    // it is acknowledged, and half of it kept would then arrive twice.
    const auto undo = [&split] {
        for (const QString &written : std::as_const(split.written))
            QFile::remove(written);
        split.written.clear();
        split.refusedIds.clear();
        split.emptyIds.clear();
        split.failure = Failure::WriteFailed;
        return split;
    };
    for (const Entry &entry : list.entries) {
        bool refused = false;
        const QString written = writeEML(entry.messageId, source, entry.offset, entry.length, inboundDirectory, &refused);
        if (written.isEmpty())
            return undo();
        split.written.append(written);
        if (refused)
            split.refusedIds.append(entry.messageId);
        FaultPoint::hit(FaultPoint::splitAfterMessage);
    }
    // The relay forgets the bundle once it is acknowledged, so its messages
    // must be on disk before that: one sync for all the message files, since
    // forcing each one to disk on its own costs milliseconds per message.
    if (!DiskSync::syncFileSystemOf(inboundDirectory)) {
        qCWarning(lcRelay).noquote() << "cannot flush the message files in" << inboundDirectory << "to disk";
        return undo();
    }
    FaultPoint::hit(FaultPoint::splitDone);
    return split;
}

QString InboundBundle::writeEML(const QByteArray &messageId, QFile &source, qint64 offset, qint64 length,
                                const QString &inboundDirectory, bool *idRefused)
{
    QString stem = QString::fromLatin1(messageId);
    const bool safe = SafeFileName::check(stem, "received message id");
    if (idRefused)
        *idRefused = !safe;
    // The import reads the relay's id from the message itself, so a generated
    // name loses nothing.
    if (!safe)
        stem = QStringLiteral("message-") + QUuid::createUuid().toString(QUuid::WithoutBraces);

    if (!QDir().mkpath(inboundDirectory)) {
        qCWarning(lcRelay).noquote() << "cannot create" << inboundDirectory;
        return {};
    }
    const QString target = freeName(inboundDirectory, stem);
    if (target.isEmpty()) {
        qCWarning(lcRelay).noquote() << "no free file name for message" << stem;
        return {};
    }

    ReplacingFile out(target);
    if (!out.open() || !source.seek(offset)) {
        qCWarning(lcRelay).noquote() << "cannot write" << target << out.errorString();
        return {};
    }
    qint64 left = length;
    while (left > 0) {
        const QByteArray chunk = source.read(std::min(left, kCopyChunk));
        if (chunk.isEmpty() || out.file().write(chunk) != chunk.size()) {
            qCWarning(lcRelay).noquote() << "cannot copy message" << stem << "to" << target;
            return {};
        }
        left -= chunk.size();
    }
    if (!out.commit(false)) {
        qCWarning(lcRelay).noquote() << out.errorString();
        return {};
    }
    return target;
}
