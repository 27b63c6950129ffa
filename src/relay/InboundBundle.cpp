#include "InboundBundle.h"

#include "platform/DiskSync.h"
#include "platform/FaultPoint.h"
#include "platform/ReplacingFile.h"
#include "platform/SafeFileName.h"
#include "relay/RelayLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUuid>

namespace {

const QByteArray kListEnd = QByteArrayLiteral("\r\n\r\n");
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

// The list's lines (the text before "\r\n\r\n").
InboundBundle::List parseList(const QByteArray &text, const InboundBundle::Allowance &allowance)
{
    using Failure = InboundBundle::Failure;
    InboundBundle::List result;
    const auto refuse = [&result](Failure failure) {
        result.failure = failure;
        result.entries.clear();
        result.emptyIds.clear();
        return result;
    };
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
        if (length == 0) {
            qCWarning(lcRelay).noquote() << "empty message in the list:" << words[0].left(200).toPercentEncoding();
            result.emptyIds.append(words[0]);
            continue;
        }
        result.entries.append({words[0], length});
    }
    if (result.entries.isEmpty()) {
        qCWarning(lcRelay) << "no messageID's in the list?";
        result.failure = Failure::EmptyList;
    }
    return result;
}

} // namespace

QString InboundBundle::describe(Failure failure)
{
    switch (failure) {
    case Failure::None:
        return {};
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
    case Failure::TooLarge:
        return QStringLiteral("its messages are too large");
    case Failure::PastUnpackBound:
        return QStringLiteral("it is too large");
    case Failure::NoRoom:
        return QStringLiteral("not enough free space");
    case Failure::WriteFailed:
        return QStringLiteral("its messages could not be saved");
    }
    return {};
}

InboundBundle::Splitter::Splitter(QString inboundDirectory, Allowance allowance)
    : m_directory(std::move(inboundDirectory))
    , m_allowance(allowance)
{
}

InboundBundle::Splitter::~Splitter()
{
    if (!m_finished)
        abandon();
}

bool InboundBundle::Splitter::done() const
{
    return m_split.failure == Failure::None && m_listRead && m_next >= m_list.entries.size();
}

bool InboundBundle::Splitter::feed(const char *data, qint64 size)
{
    if (m_split.failure != Failure::None)
        return false;
    // Bytes after the last message are no message; the stream is still read
    // to its end, where its checks are.
    if (done())
        return true;
    qint64 used = 0;
    if (!m_listRead) {
        if (!readList(data, size, used))
            return false;
        if (!m_listRead)
            return true;
    }
    while (used < size && !done()) {
        const qint64 take = std::min(size - used, m_left);
        if (m_out && m_out->file().write(data + used, take) != take) {
            qCWarning(lcRelay).noquote() << "cannot copy message" << m_list.entries.at(m_next).messageId.left(200)
                                         << "to" << m_target << m_out->file().errorString();
            m_split.failure = Failure::WriteFailed;
            return false;
        }
        used += take;
        m_left -= take;
        if (m_left == 0 && !endEntry())
            return false;
    }
    return true;
}

// Gathers the list, and reads it once it is whole; used: the bytes of data
// taken. False when it failed.
bool InboundBundle::Splitter::readList(const char *data, qint64 size, qint64 &used)
{
    // Only the new tail (and the three bytes before it) can hold a new match.
    const qsizetype from = std::max<qsizetype>(0, m_head.size() - (kListEnd.size() - 1));
    const qint64 room = m_allowance.maxListBytes + kListEnd.size() - m_head.size();
    const qint64 taken = std::min(size, room);
    m_head.append(data, taken);
    const qsizetype end = m_head.indexOf(kListEnd, from);
    if (end < 0) {
        used = size;
        if (taken < size || m_head.size() >= m_allowance.maxListBytes + kListEnd.size()) {
            m_split.failure = Failure::NoMessageList;
            return false;
        }
        return true;
    }
    const qsizetype listBytes = end + kListEnd.size();
    used = listBytes - (m_head.size() - taken);
    m_list = parseList(m_head.left(end), m_allowance);
    m_head = QByteArray();
    m_listRead = true;
    m_split.emptyIds = m_list.emptyIds;
    if (m_list.failure != Failure::None) {
        m_split.failure = m_list.failure;
        return false;
    }
    return startEntry();
}

// Opens the file of entry m_next, or passes the entry over when it is past
// the bounds.
bool InboundBundle::Splitter::startEntry()
{
    if (m_next >= m_list.entries.size())
        return true;
    const Entry &entry = m_list.entries.at(m_next);
    m_left = entry.length;
    m_out.reset();
    m_passingOver = entry.length > m_allowance.maxMessageBytes || entry.length > m_allowance.maxWrittenBytes - m_written;
    if (m_passingOver) {
        qCWarning(lcRelay).noquote() << "message" << entry.messageId.left(200).toPercentEncoding() << "of"
                                     << entry.length << "bytes is past the bounds; it is passed over";
        m_split.oversizeIds.append(entry.messageId);
        return true;
    }
    if (entry.length > m_allowance.roomBytes - m_written) {
        m_split.failure = Failure::NoRoom;
        return false;
    }
    QString stem = QString::fromLatin1(entry.messageId);
    m_refused = !SafeFileName::check(stem, "received message id");
    // The import reads the relay's id from the message itself, so a generated
    // name loses nothing.
    if (m_refused)
        stem = QStringLiteral("message-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!QDir().mkpath(m_directory)) {
        qCWarning(lcRelay).noquote() << "cannot create" << m_directory;
        m_split.failure = Failure::WriteFailed;
        return false;
    }
    m_target = freeName(m_directory, stem);
    if (m_target.isEmpty()) {
        qCWarning(lcRelay).noquote() << "no free file name for message" << stem;
        m_split.failure = Failure::WriteFailed;
        return false;
    }
    m_out = std::make_unique<ReplacingFile>(m_target);
    if (!m_out->open()) {
        qCWarning(lcRelay).noquote() << "cannot write" << m_target << m_out->errorString();
        m_split.failure = Failure::WriteFailed;
        return false;
    }
    return true;
}

bool InboundBundle::Splitter::endEntry()
{
    if (m_out) {
        // Forced to disk by finish(), once for all the message files.
        if (!m_out->commit(false)) {
            qCWarning(lcRelay).noquote() << m_out->errorString();
            m_split.failure = Failure::WriteFailed;
            return false;
        }
        m_out.reset();
        m_written += m_list.entries.at(m_next).length;
        m_split.written.append({m_list.entries.at(m_next).messageId, m_target});
        if (m_refused)
            m_split.refusedIds.append(m_list.entries.at(m_next).messageId);
        FaultPoint::hit(FaultPoint::splitAfterMessage);
    }
    ++m_next;
    return startEntry();
}

InboundBundle::Split InboundBundle::Splitter::fail(Failure failure)
{
    abandon();
    m_split.failure = failure;
    return m_split;
}

void InboundBundle::Splitter::abandon()
{
    m_finished = true;
    m_out.reset();
    for (const Written &written : std::as_const(m_split.written))
        QFile::remove(written.path);
    m_split = Split();
}

InboundBundle::Split InboundBundle::Splitter::finish(End end)
{
    if (m_split.failure != Failure::None)
        return fail(m_split.failure);
    if (!m_listRead)
        return fail(Failure::NoMessageList);
    // The bytes ended inside this entry: it and those after it are cut short
    // where the bundle ends, or past the unpacking's bound where that stopped
    // it (one passed over already is named as such).
    m_out.reset();
    QList<QByteArray> &unfinished = end == End::AtBound ? m_split.oversizeIds : m_split.cutIds;
    const qsizetype before = unfinished.size();
    for (qsizetype i = m_passingOver ? m_next + 1 : m_next; i < m_list.entries.size(); ++i)
        unfinished.append(m_list.entries.at(i).messageId);
    if (unfinished.size() > before)
        qCWarning(lcRelay).noquote() << (end == End::AtBound ? "the unpacking's bound stops" : "the bundle ends")
                                     << "before" << unfinished.size() - before << "of its messages are whole";
    if (m_split.written.isEmpty()) {
        if (unfinished.size() == before)
            return fail(Failure::TooLarge);
        return fail(end == End::AtBound ? Failure::PastUnpackBound : Failure::Truncated);
    }
    // The relay forgets the bundle once it is acknowledged, so its messages
    // must be on disk before that: one sync for all the message files, since
    // forcing each one to disk on its own costs milliseconds per message.
    if (!DiskSync::syncFileSystemOf(m_directory)) {
        qCWarning(lcRelay).noquote() << "cannot flush the message files in" << m_directory << "to disk";
        return fail(Failure::WriteFailed);
    }
    FaultPoint::hit(FaultPoint::splitDone);
    m_finished = true;
    return m_split;
}
