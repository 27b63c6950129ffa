/*
 * Builds a compose screen from the services a launched delegate provides and checks where its
 * output lands. An account is created and saved, and a file is written into the data location's
 * Documents folder. The screen then gets a recipient, attaches that file and sends. The single
 * message in the Outbox must come from the account's login in lower case. Its attachment folder
 * must lie under the store's application-support path, with the file's contents present there.
 */
#include "app/AppDelegate_iPhone.h"
#include "mail/AccountSetup.h"
#include "screens/mail/composeMessageVC.h"
#include "store/MailModel.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QTest>

// The compose screen as the application hands it its services: it saves into
// the account's Outbox and attaches from the data folder's Documents.
class ComposeServicesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void composeSavesIntoTheAccountsOutbox()
    {
        TestEnvironment env;
        AppDelegate_iPhone delegate(env.environment(), Idiom::Phone);
        delegate.didFinishLaunching();
        QVERIFY(AccountSetup::createAccount(delegate.mailStore(), "Ann Lee", "AnnL", "secret").isValid());
        QVERIFY(delegate.mocSave());
        const QString documents = delegate.dataLocation().documents();
        QVERIFY(QDir().mkpath(documents));
        QVERIFY(TestFiles::writeFile(documents + QStringLiteral("/notes.txt"), "notes"));

        composeMessageVC screen(delegate.composeServices());
        screen.addRecipient(emailAddress(QStringLiteral("bob@example.net")), 0);
        QVERIFY(screen.didSelectDocument(documents + QStringLiteral("/notes.txt")));
        QVERIFY(screen.send());
        const QList<Message_qPort> outbox = delegate.mailStore().fetchMailboxAtIndex(Mailbox::Outbox).messages();
        QCOMPARE(outbox.size(), 1);
        // The login given at creation comes back lower-cased as the sender's address.
        QCOMPARE(outbox.first().fromAddressee().emailAddress(), QStringLiteral("annl"));
        const attachmentFolder folder = outbox.first().theAttachmentFolder();
        // The prefix check shows the attachment was put into the store's own folder rather than
        // left pointing into Documents.
        QVERIFY(folder.filePath().startsWith(delegate.mailStore().managedObjectContext().applicationSupport()));
        QCOMPARE(TestFiles::readFile(folder.filePath() + QStringLiteral("/notes.txt")), QByteArray("notes"));
    }
};

QTEST_MAIN(ComposeServicesTest)
#include "tst_composeservices.moc"
