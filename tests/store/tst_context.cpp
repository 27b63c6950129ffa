#include "StoreTestKit.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

using namespace StoreTestKit;

class ContextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newObjectsReadTheirDefaults()
    {
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        const Message_qPort message = context.insert<Message_qPort>();
        QVERIFY(message.isValid());
        QCOMPARE(message.status(), 0);
        QCOMPARE(message.priority(), 0);
        QCOMPARE(message.fileNum(), -1);
        QVERIFY(!message.useHTML().has_value());
        QVERIFY(!message.messageSize().has_value());
        QVERIFY(!message.dateSent().isValid());
        QVERIFY(message.subjectLine().isNull());
        QVERIFY(message.mailbox().isNull());
        QVERIFY(!context.insert<ccAddressee>().isBCCAddress());

        // A value set and then cleared reads as none again, not as 0.
        QVERIFY(message.setUseHTML(false));
        QCOMPARE(message.useHTML(), std::optional<bool>(false));
        QVERIFY(message.setUseHTML(std::nullopt));
        QVERIFY(!message.useHTML().has_value());

        const QDateTime sent = QDateTime::fromString(QStringLiteral("2024-03-01T10:20:30.250Z"), Qt::ISODateWithMs);
        QVERIFY(message.setDateSent(sent));
        QCOMPARE(message.dateSent(), sent);
    }

    void fetchesSeeUnsavedChanges()
    {
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        const Mail account = makeAccount(context);
        QVERIFY(context.save());

        const Mailbox bigMail = account.mailboxAtIndex(Mailbox::BigMail);
        const Message_qPort stub = context.insert<Message_qPort>();
        stub.setXID(QStringLiteral("A1B2"));
        stub.setStatus(1);
        stub.setMailbox(bigMail);
        QVERIFY(context.hasChanges());
        QCOMPARE(Message_qPort::withXID(context, QStringLiteral("A1B2")), QList<Message_qPort>{stub});
        QCOMPARE(bigMail.unreadCount(), std::optional<int>(1));
        QCOMPARE(bigMail.messages(), QList<Message_qPort>{stub});

        QVERIFY(context.deleteObject(stub));
        QVERIFY(!stub.isValid());
        QVERIFY(Message_qPort::withXID(context, QStringLiteral("A1B2")).isEmpty());
        QCOMPARE(bigMail.unreadCount(), std::optional<int>(0));
        QCOMPARE(stub.status(), 0);
        QVERIFY(!stub.setStatus(2));
    }

    void rollbackUndoesRelationshipChanges()
    {
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        const Mail account = makeAccount(context);
        const Mailbox drafts = account.mailboxAtIndex(Mailbox::Drafts);
        const Mailbox trash = account.mailboxAtIndex(Mailbox::Trash);
        const attachmentFolder files = context.insert<attachmentFolder>();
        QVERIFY(files.setFilePath(folder.support() + QStringLiteral("/F00D")));
        const attachment first = context.insert<attachment>();
        first.setName(QStringLiteral("a.pdf"));
        first.setFolder(files);
        const attachment second = context.insert<attachment>();
        second.setName(QStringLiteral("b.jpg"));
        second.setFolder(files);
        const Message_qPort draft = context.insert<Message_qPort>();
        draft.setMailbox(drafts);
        draft.setTheAttachmentFolder(files);
        const addressee to = context.insert<addressee>();
        to.setEmailAddress(QStringLiteral("bob@example.net"));
        to.setMessage(draft);
        const fromAddress sender = context.insert<fromAddress>();
        draft.setFromAddressee(sender);
        QVERIFY(context.save());
        QVERIFY(!context.hasChanges());

        // What a compose screen does before its Cancel.
        QVERIFY(first.setFolder(attachmentFolder()));
        QVERIFY(draft.setMailbox(trash));
        QVERIFY(draft.setTheAttachmentFolder(attachmentFolder()));
        const addressee added = context.insert<addressee>();
        QVERIFY(added.setMessage(draft));
        QVERIFY(context.deleteObject(sender));
        QVERIFY(draft.fromAddressee().isNull());
        QCOMPARE(files.attachments(), QList<attachment>{second});

        QSignalSpy rolledBack(&context, &Context::didRollback);
        QSignalSpy saved(&context, &Context::didSave);
        QVERIFY(context.rollback());
        QCOMPARE(rolledBack.count(), 1);
        QCOMPARE(saved.count(), 0);
        QVERIFY(!context.hasChanges());

        QCOMPARE(files.attachments(), (QList<attachment>{first, second}));
        QCOMPARE(first.folder(), files);
        QCOMPARE(draft.mailbox(), drafts);
        QCOMPARE(draft.theAttachmentFolder(), files);
        QCOMPARE(draft.addresses(), QList<addressee>{to});
        QCOMPARE(draft.fromAddressee(), sender);
        QVERIFY(sender.isValid());
        QVERIFY(!added.isValid());
        QVERIFY(trash.messages().isEmpty());
    }

    void saveCommitsForOtherReadersAndSignals()
    {
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        QSignalSpy saved(&context, &Context::didSave);
        makeAccount(context);
        RawSqlite reader(folder.storePath());
        QCOMPARE(reader.integer("SELECT count(*) FROM mailbox"), 0);
        QVERIFY(context.save());
        QCOMPARE(saved.count(), 1);
        QCOMPARE(reader.integer("SELECT count(*) FROM mailbox"), 6);

        // Nothing to save: success, and no notification.
        QVERIFY(context.save());
        QCOMPARE(saved.count(), 1);

        // A change that was never saved is gone after a restart.
        Mail::first(context).setName(QStringLiteral("Unsaved"));
        store.reset();
        store = folder.open();
        QCOMPARE(Mail::first(store->context()).name(), QStringLiteral("Ann Sailor"));
    }

    void idsAreNeverReusedInARun()
    {
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        const Message_qPort kept = context.insert<Message_qPort>();
        QVERIFY(context.save());
        const Message_qPort dropped = context.insert<Message_qPort>();
        const QString droppedUri = dropped.uri();
        QVERIFY(context.rollback());
        const Message_qPort next = context.insert<Message_qPort>();
        QVERIFY(next.id() > dropped.id());
        // A worker that kept the rolled-back message's identifier finds nothing.
        QVERIFY(context.objectWithURI<Message_qPort>(droppedUri).isNull());
        QVERIFY(context.save());

        store.reset();
        store = folder.open();
        const Message_qPort afterRestart = store->context().insert<Message_qPort>();
        QVERIFY(afterRestart.id() > next.id());
        QVERIFY(afterRestart.id() > kept.id());
    }

    void objectIdentifiersResolve()
    {
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        const Mail account = makeAccount(context);
        const Message_qPort message = context.insert<Message_qPort>();
        QCOMPARE(message.uri(), QStringLiteral("x-qport://Message/%1").arg(message.id()));
        QCOMPARE(account.uri(), QStringLiteral("x-qport://Mail/%1").arg(account.id()));
        QCOMPARE(context.objectWithURI<Message_qPort>(message.uri()), message);
        QCOMPARE(context.objectWithURI<Mail>(account.uri()), account);

        // The entity must match, and the text must be exactly ours.
        QVERIFY(context.objectWithURI<Mailbox>(message.uri()).isNull());
        const QString base = QStringLiteral("x-qport://Message/");
        for (const QString &bad : {base, base + QStringLiteral("-1"), base + QStringLiteral("1x"),
                                   base + QStringLiteral(" 1"), base + QStringLiteral("99999"),
                                   QStringLiteral("x-qport://message/%1").arg(message.id()),
                                   QStringLiteral("other://Message/%1").arg(message.id()), QString()})
            QVERIFY2(context.objectWithURI<Message_qPort>(bad).isNull(), qPrintable(bad));

        QVERIFY(context.deleteObject(message));
        QVERIFY(context.objectWithURI<Message_qPort>(message.uri()).isNull());
    }

    void handlesCompareByEntityAndId()
    {
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        const Mail account = context.insert<Mail>();
        const Mailbox box = context.insert<Mailbox>();
        QCOMPARE(account.id(), box.id());
        QVERIFY(!(static_cast<const StoreObject &>(account) == static_cast<const StoreObject &>(box)));
        QCOMPARE(Mail(&context, account.id()), account);
        QCOMPARE(Mailbox(), Mailbox());
        QVERIFY(Mailbox().isNull());
        QVERIFY(!Mailbox().isValid());
    }

    void deletingAMessageTakesItsRecipientsAlong()
    {
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        const Message_qPort message = context.insert<Message_qPort>();
        const addressee to = context.insert<addressee>();
        to.setMessage(message);
        const ccAddressee cc = context.insert<ccAddressee>();
        cc.setMessage(message);
        const fromAddress from = context.insert<fromAddress>();
        from.setMessage(message);
        const header line = context.insert<header>();
        line.setMessage(message);
        QCOMPARE(message.fromAddressee(), from);
        QVERIFY(context.deleteObject(message));
        QVERIFY(!to.isValid());
        QVERIFY(!cc.isValid());
        QVERIFY(!from.isValid());
        QVERIFY(!line.isValid());
    }

    void aWriteThatSQLiteAbandonsIsReported()
    {
        // Fill the file to its page limit mid-transaction: whatever SQLite
        // then does with the transaction, the context must say the same.
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        makeAccount(context);
        QVERIFY(context.save());
        const QStringList names = QSqlDatabase::connectionNames();
        QCOMPARE(names.size(), 1);
        {
            QSqlQuery limit(QSqlDatabase::database(names.first(), false));
            QVERIFY(limit.exec(QStringLiteral("PRAGMA max_page_count = 40")));
        }
        QSignalSpy rolledBack(&context, &Context::didRollback);
        const Message_qPort first = context.insert<Message_qPort>();
        QVERIFY(first.isValid());
        bool failed = false;
        for (int i = 0; i < 200 && !failed; ++i) {
            const Message_qPort message = context.insert<Message_qPort>();
            failed = message.isNull() || !message.setMessageBody(QString(4000, QLatin1Char('x')));
        }
        QVERIFY(failed);
        QVERIFY(!context.lastError().isEmpty());
        if (context.hasChanges()) {
            QCOMPARE(rolledBack.count(), 0);
            QVERIFY(first.isValid());
        } else {
            QCOMPARE(rolledBack.count(), 1);
            QVERIFY(!first.isValid());
        }
        QVERIFY(context.rollback());
        QCOMPARE(Mail::first(context).name(), QStringLiteral("Ann Sailor"));
    }
};

QTEST_GUILESS_MAIN(ContextTest)
#include "tst_context.moc"
