/*
 * Implements the message accessors that need more than a plain column read. The lookups by relay
 * id and by search text turn a query's ids into handles on the context. opening() reads both
 * bodies' starts and the status in one statement. The optional size and HTML flag map a NULL
 * column to no value. The recipient and relation methods go through the StoreObject helpers, and
 * the two delete methods order their steps so that a folder object is deleted only once its
 * message count reaches zero.
 */
#include "Message_qPort.h"

#include "Context.h"
#include "Mailbox.h"
#include "addressee.h"
#include "attachmentFolder.h"
#include "ccAddressee.h"
#include "fromAddress.h"
#include "header.h"

QList<Message_qPort> Message_qPort::withXID(Context &context, const QString &xid)
{
    // Several messages may share one xid, so the list can hold more than one; ORDER BY id gives
    // the row-id order the declaration promises.
    return handles<Message_qPort>(&context, fetchIds(context, QStringLiteral("SELECT id FROM message WHERE xid = ? ORDER BY id"), {xid}));
}

QList<Message_qPort> Message_qPort::search(Context &context, const QString &text, MessageSearchFields fields)
{
    const MessageIndex::Query query = MessageIndex::query(text, fields);
    // An empty query means nothing can match (no field chosen, or nothing left of the text once
    // folded), so no statement is run.
    if (query.isEmpty())
        return {};
    return handles<Message_qPort>(&context, fetchIds(context, query.sql, query.binds));
}

QString EncodedBodies::decoded(const QByteArray &body)
{
    // A null array stands for a missing body and stays a null string.
    return body.isNull() ? QString() : QString::fromUtf8(body);
}

namespace {

// A text read as a blob, as the driver hands it over: null for no value. The
// driver hands an empty blob over as a null array: empty text stays empty,
// apart from no text.
QByteArray storedBodyBytes(const QVariant &value)
{
    if (value.isNull())
        return {};
    const QByteArray bytes = value.toByteArray();
    // QByteArray("") is empty but not null, so an empty stored text, which the driver delivers as
    // a null array, stays apart from a NULL column, which returns a null array above.
    return bytes.isNull() ? QByteArray("") : bytes;
}

} // namespace

Message_qPort::Opening Message_qPort::opening(qsizetype limit) const
{
    // Text read as a blob comes as the bytes stored, which SQLite hands over
    // without converting them: the store's text is UTF-8. substr() counts
    // characters of text, so it is taken before the cast.
    const QVariantList row = values(QStringLiteral("CAST(substr(message_body_html, 1, ?) AS BLOB), "
                                                   "CAST(substr(message_body, 1, ?) AS BLOB), status"),
                                    {limit, limit});
    // Anything but the three selected columns yields the default Opening: status 0 and two null
    // bodies.
    if (row.size() != 3)
        return {};
    // Columns come back in the order selected: HTML at 0, plain text at 1, status at 2, and a NULL
    // status counts as 0. For example, a limit of 100 is bound to both substr() calls, so each
    // body brings at most its first 100 characters.
    return {row.at(2).isNull() ? 0 : int(row.at(2).toLongLong()),
            {storedBodyBytes(row.at(0)), storedBodyBytes(row.at(1))}};
}

std::optional<qint64> Message_qPort::messageSize() const
{
    const QVariant v = value("message_size");
    // A NULL column is no size at all, distinct from a size of 0.
    return v.isNull() ? std::nullopt : std::optional<qint64>(v.toLongLong());
}

bool Message_qPort::setMessageSize(std::optional<qint64> value) const
{
    // A missing value is passed as a null variant that still carries the qint64 type a present
    // value has.
    return setValue("message_size", value ? QVariant(*value) : QVariant(QMetaType::fromType<qint64>()));
}

std::optional<bool> Message_qPort::useHTML() const
{
    const QVariant v = value("use_html");
    // Any non-zero stored number reads as true; NULL reads as no value, which is what callers
    // test.
    return v.isNull() ? std::nullopt : std::optional<bool>(v.toLongLong() != 0);
}

bool Message_qPort::setUseHTML(std::optional<bool> value) const
{
    // true and false are stored as 1 and 0, and no value as a null int variant.
    return setValue("use_html", value ? QVariant(int(*value)) : QVariant(QMetaType::fromType<int>()));
}

namespace {

QList<Message_qPort::Person> people(const QList<QVariantList> &rows)
{
    QList<Message_qPort::Person> people;
    people.reserve(rows.size());
    // Each row is name then email_address, in the order selected; a NULL column becomes a null
    // QString rather than an empty one.
    for (const QVariantList &row : rows)
        people.append({row.at(0).isNull() ? QString() : row.at(0).toString(),
                       row.at(1).isNull() ? QString() : row.at(1).toString()});
    return people;
}

} // namespace

QList<Message_qPort::Person> Message_qPort::firstAddresses(int count) const
{
    // Reads at most count rows of two columns each, instead of loading whole addressee objects.
    return people(relatedRows(Entity::addressee, "message_id", "name, email_address", count));
}

QList<Message_qPort::Person> Message_qPort::firstCcAddresses(int count) const
{
    return people(relatedRows(Entity::ccAddressee, "message_id", "name, email_address", count));
}

QList<ccAddressee> Message_qPort::ccAddresses() const
{
    return toMany<ccAddressee>("message_id");
}

QList<header> Message_qPort::headers() const
{
    return toMany<header>("message_id");
}

QList<addressee> Message_qPort::addresses() const
{
    return toMany<addressee>("message_id");
}

attachmentFolder Message_qPort::theAttachmentFolder() const
{
    return toOne<attachmentFolder>("attachment_folder_id");
}

bool Message_qPort::setTheAttachmentFolder(const attachmentFolder &folder) const
{
    return setToOne("attachment_folder_id", folder);
}

fromAddress Message_qPort::fromAddressee() const
{
    return inverseOne<fromAddress>("message_id");
}

bool Message_qPort::setFromAddressee(const fromAddress &sender) const
{
    return setInverseOne(Entity::fromAddress, "message_id", sender);
}

Mailbox Message_qPort::mailbox() const
{
    return toOne<Mailbox>("mailbox_id");
}

bool Message_qPort::setMailbox(const Mailbox &folder) const
{
    return setToOne("mailbox_id", folder);
}

QList<Message_qPort> Message_qPort::rfcmessages() const
{
    return toMany<Message_qPort>("parent_id");
}

bool Message_qPort::addRfcmessage(const Message_qPort &attached) const
{
    // A null handle on either side, or attaching a message to itself, is refused before the store
    // is touched.
    if (isNull() || attached.isNull() || attached == *this)
        return false;
    // The link lives in the attached message's parent_id, so a message already attached elsewhere
    // is moved here.
    return attached.setToOne("parent_id", *this);
}

bool Message_qPort::removeRfcmessage(const Message_qPort &attached) const
{
    // Only a message whose parent_id names this one can be detached; any other is left alone and
    // false is returned.
    if (attached.isNull() || attached.toOne<Message_qPort>("parent_id") != *this)
        return false;
    return attached.setToOne("parent_id", Message_qPort());
}

bool Message_qPort::deleteAttachmentFiles() const
{
    const attachmentFolder folder = theAttachmentFolder();
    if (folder.isNull())
        return true;
    // The claim is dropped before counting, so the count below no longer includes this message: a
    // folder shared by two messages counts 1 here and is kept.
    if (!setTheAttachmentFolder(attachmentFolder()))
        return false;
    const std::optional<int> sharers = folder.messageCount();
    // An unreadable count leaves the folder and its files in place and reports failure.
    if (!sharers)
        return false;
    if (*sharers > 0)
        return true;
    // A directory that will not go is logged there and left; the folder
    // object goes regardless, as nothing refers to it any more.
    folder.removeDirectory();
    return context()->deleteObject(folder);
}

bool Message_qPort::deleteRfcMessages() const
{
    bool ok = true;
    const QList<Message_qPort> attached = rfcmessages();
    for (const Message_qPort &message : attached) {
        // The files go first, while the message still names its folder; then it is detached and
        // deleted. Each call comes before && ok, so one failure never skips the remaining steps or
        // messages.
        ok = message.deleteAttachmentFiles() && ok;
        ok = removeRfcmessage(message) && ok;
        ok = context()->deleteObject(message) && ok;
    }
    return ok;
}
