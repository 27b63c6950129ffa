#pragma once

#include "mail/ReceivedMail.h"
#include "store/Mailbox.h"
#include "store/Message_qPort.h"
#include "store/attachmentFolder.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <optional>

class Context;

// Puts a parsed received message (ReceivedMail) into the store: the ordinary
// message in the Inbox (status 1) with its relay id, the messages attached to
// it (status 2, in no folder), and a stub in "Big Mail" for every summary of a
// message the relay holds back. Main thread, like the store.
//
// It inserts into the context it is given and saves nothing: the caller's unit
// of work decides when the inserts are saved, and rolls them back when an
// insert failed.
class ReceivedMailWriter
{
public:
    enum Outcome {
        Stored,        // the message (or only its stubs) is in the context
        AlreadyStored, // the same message (the same bytes) was in the store already:
                       // nothing new; message is that copy; the folders the stored
                       // copies use are no longer the parse's to remove
        NotStored,     // the file cannot be converted (or there is no Inbox yet); its stubs are in the context
        Failed,        // the store refused a change: the context holds half a message
    };
    struct Result
    {
        Outcome outcome = NotStored;
        Message_qPort message; // the new message, or the copy found already stored
        QString error;
    };

    // The account's folders by index, as the writer found them: to be kept
    // for a run of inserts in which nothing else changes the store (one block
    // of the main queue), which then looks each folder up once.
    using FolderCache = QHash<int, Mailbox>;

    explicit ReceivedMailWriter(Context &context);
    ReceivedMailWriter(Context &context, FolderCache &folders);

    Result insert(ReceivedMail &mail);
    // A message attached to another, alone: none when the store refused it.
    std::optional<Message_qPort> insertAttached(const ReceivedMessage &message);

private:
    bool insertStub(const BigMailSummary &summary);
    // The messages stored under that relay id (those that lost their folder
    // put back in the Inbox).
    QList<Message_qPort> storedCopies(const QString &xid);
    static QStringList attachmentFoldersOf(const QList<Message_qPort> &messages);
    // The copy among those stored under the message's relay id that is this
    // very message, if one is.
    static std::optional<Message_qPort> sameMessage(const QList<Message_qPort> &copies, const ReceivedMail &mail);
    Mailbox mailboxAtIndex(int index);
    std::optional<Message_qPort> insertMessage(const ReceivedMessage &parsed, const Mailbox &inbox,
                                               const std::optional<QString> &xid, const Message_qPort &parent,
                                               const QString &digest = {});
    bool insertSender(const Message_qPort &message, const QString &name, const QString &address);
    bool insertPeople(const Message_qPort &message, const ReceivedMessage &parsed);
    std::optional<attachmentFolder> insertFolder(const ReceivedMessage &parsed);
    bool fail(const QString &reason);
    static QVariant receivedNow();

    Context &m_context;
    FolderCache m_ownFolders;
    FolderCache &m_folders;
    QString m_error;
    // The date_received of everything the current insert makes.
    QVariant m_received;
};
