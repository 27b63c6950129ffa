/*
 * Checks the two ways mail enters the Outbox without the compose screen: control messages written
 * as .eml files into the "outbound" folder, and mailto links that become stored Outbox messages.
 * Every test function other than the _data ones builds a fresh Launched fixture. The fixture
 * starts the delegate on its own TestEnvironment, optionally creates Ann's account, and counts
 * incomingMail notifications. Control-message tests read the written file back with MimeMessage
 * and check its headers and CRLF endings. Link tests check the stored message, its packed headers,
 * refusals that leave the store untouched, and the alert the user sees.
 */
#include "app/AppDelegate_iPhone.h"
#include "common/Notifications.h"
#include "mail/AccountSetup.h"
#include "mail/OutboxMessage.h"
#include "mail/PackedMessage.h"
#include "formats/MimeLibrary.h"
#include "formats/MimeMessage.h"
#include "store/MailModel.h"
#include "support/TestEnvironment.h"
#include "support/UiProbe.h"
#include "ui/AlertView.h"
#include "ui/MainWindow.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// The program started on a data folder of its own, with Ann's account or
// without one, counting the mail it announces as arrived in a folder.
struct Launched
{
    // withAccount defaults to true, so most tests get Ann's account. Without it, account stays
    // false, and the refusal rows rely on that.
    explicit Launched(bool withAccount = true)
        : delegate(env.environment(), Idiom::Phone)
    {
        delegate.didFinishLaunching();
        if (withAccount) {
            // account is true only if the account is valid and the save succeeds. Because of that,
            // a test's QVERIFY(app.account) also catches a failed save, not just a failed
            // creation.
            account = AccountSetup::createAccount(delegate.mailStore(), "Ann Lee", "AnnL", "secret").isValid()
                      && delegate.mocSave();
        }
        // The observer is added after the account is made, so incoming counts only notifications
        // posted later. The lambda captures this, so the count lives in the fixture.
        delegate.notificationCenter().addObserver(&observer, Notifications::incomingMail,
                                                  [this](const Notification &) { ++incoming; });
    }

    // Control messages are written into this folder, named after their id plus ".eml".
    QString outbound() const { return env.applicationSupport() + QStringLiteral("/outbound"); }

    // env must stay declared before delegate: members initialize in declaration order, and
    // delegate's initializer reads env.environment().
    TestEnvironment env;
    AppDelegate_iPhone delegate;
    bool account = false;
    int incoming = 0;
    QObject observer;
};

} // namespace

// Mail that enters the Outbox without the compose screen: control messages for
// the relay's robot and mail addresses opened from other applications.
class MailEntryTest : public QObject
{
    Q_OBJECT

    MimeLibrary m_mime;

private Q_SLOTS:
    void controlMessageReadsBackWithItsHeaders()
    {
        Launched app;
        QVERIFY(app.account);
        // The arguments are subject, body and file id, so the file lands as SMSControlMessage.eml.
        QVERIFY(app.delegate.sendControlMessage("SMS", "sms off\r\n", "SMSControlMessage"));

        const QString path = app.outbound() + "/SMSControlMessage.eml";
        MimeMessage message;
        QVERIFY2(message.load(path), qPrintable(message.lastError()));
        QCOMPARE(message.from()->name.value_or(QString()), QStringLiteral("Ann Lee"));
        QCOMPARE(message.from()->address, QStringLiteral("annl@quillon.example.net"));
        QCOMPARE(message.to().size(), 1);
        QCOMPARE(message.to().first().name.value_or(QString()), QStringLiteral("mailbot"));
        QCOMPARE(message.to().first().address, QStringLiteral("mailbot@quillon.example.net"));
        // trimmed() drops the surrounding whitespace, and the expected value keeps the trailing
        // comma exactly as the header is written.
        QCOMPARE(message.header("Forward-Path").value_or(QString()).trimmed(),
                 QStringLiteral("<mailbot@quillon.example.net>,"));
        QCOMPARE(message.subject().value_or(QString()), QStringLiteral("SMS"));
        QVERIFY(message.date().isValid());
        QVERIFY(message.textBody().value_or(QString()).startsWith(QStringLiteral("sms off\r\n")));

        // The raw bytes are read again to check line endings the parser would hide. The body's own
        // "sms off\r\n" must not become "\r\r\n", and equal counts of "\n" and "\r\n" mean every
        // LF has a CR before it.
        QFile raw(path);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        QVERIFY(!bytes.contains("\r\r\n"));
        QCOMPARE(bytes.count("\n"), bytes.count("\r\n"));
    }

    void aNewerControlMessageReplacesTheQueuedOne()
    {
        Launched app;
        QVERIFY(app.account);
        // Both calls use the same id, so the second file replaces the first. Exactly one file
        // remains, and it carries subject "size 40".
        QVERIFY(app.delegate.sendControlMessage("size 20", "size 20", "inboundControlMessage"));
        QVERIFY(app.delegate.sendControlMessage("size 40", "size 40", "inboundControlMessage"));
        const QStringList queued = QDir(app.outbound()).entryList(QDir::Files);
        QCOMPARE(queued, QStringList{"inboundControlMessage.eml"});
        MimeMessage message;
        QVERIFY(message.load(app.outbound() + "/inboundControlMessage.eml"));
        QCOMPARE(message.subject().value_or(QString()), QStringLiteral("size 40"));
    }

    void controlMessageRefusals_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("withAccount");
        // "../evil" would resolve one level above outbound, which the second folder check in the
        // test catches.
        QTest::newRow("id leaving the folder") << "../evil" << true;
        QTest::newRow("id with a line break") << "abc\ndef" << true;
        QTest::newRow("id with a blank") << "abc def" << true;
        // A valid id is refused here only because no account exists.
        QTest::newRow("no account") << "sync" << false;
    }

    void controlMessageRefusals()
    {
        QFETCH(QString, file);
        QFETCH(bool, withAccount);
        Launched app(withAccount);
        QCOMPARE(app.account, withAccount);
        QVERIFY(!app.delegate.sendControlMessage("cmd", "cmd", file));
        QVERIFY(QDir(app.outbound()).entryList(QDir::Files).isEmpty());
        // This also looks in applicationSupport itself, the parent of outbound. An id like
        // "../evil" would have written its file there.
        QVERIFY(QDir(app.env.applicationSupport()).entryList({"*.eml"}, QDir::Files).isEmpty());
    }

    void openedUrlIsQueuedInTheOutbox()
    {
        Launched app;
        QVERIFY(app.account);
        // The mailbox at index 2 is used as the Outbox. The -1 fallback makes a missing unread
        // count fail the comparison rather than pass as 0.
        const Mailbox outbox = app.delegate.fetchMailboxAtIndex(2);
        QCOMPARE(outbox.unreadCount().value_or(-1), 0);

        // "Hello%20there" is percent-decoded into the subject "Hello there". Queueing posts
        // exactly one incomingMail notification.
        QVERIFY(app.delegate.handleURL("mailto:bob@example.net?subject=Hello%20there&body=Hi"));
        QCOMPARE(app.incoming, 1);
        // No pending changes means the queued message was saved, not merely inserted.
        QVERIFY(!app.delegate.managedObjectContext().hasChanges());
        QCOMPARE(outbox.unreadCount().value_or(-1), 1);

        const QList<Message_qPort> queued = outbox.messages();
        QCOMPARE(queued.size(), 1);
        const Message_qPort message = queued.first();
        QCOMPARE(message.status(), 5);
        QCOMPARE(message.subjectLine(), QStringLiteral("Hello there"));
        QCOMPARE(message.messageBody(), QStringLiteral("Hi"));
        QVERIFY(!message.useHTML().has_value());
        QCOMPARE(message.addresses().size(), 1);
        QCOMPARE(message.addresses().first().emailAddress(), QStringLiteral("bob@example.net"));
        // A bare address with no display name gets the address itself as its name.
        QCOMPARE(message.addresses().first().name(), QStringLiteral("bob@example.net"));
        QCOMPARE(message.fromAddressee().name(), QStringLiteral("Ann Lee"));
        // The sender's address holds the lowercased account name "annl", not a full address.
        QCOMPARE(message.fromAddressee().emailAddress(), QStringLiteral("annl"));
        QVERIFY(message.dateSent().isValid());
    }

    // A link is read as a typed recipient list is: names and addresses kept
    // apart, several recipients queued together, and each stored address the
    // one the packed To header and the relay's envelope name.
    void openedUrlRecipientsReachTheRelay_data()
    {
        QTest::addColumn<QString>("url");
        // Each entry is "name|address", as built from the stored addressees in the test below.
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("packedTo");
        QTest::addColumn<QString>("forwardPath");
        QTest::newRow("display name") << "mailto:Ann%20%3Cann@x.example.net%3E?subject=S"
                                      << QStringList{"Ann|ann@x.example.net"} << "Ann <ann@x.example.net>"
                                      << "<ann@x.example.net>";
        QTest::newRow("two addresses") << "mailto:a@x.example.net,b@y.example.net?subject=S"
                                       << QStringList{"a@x.example.net|a@x.example.net", "b@y.example.net|b@y.example.net"}
                                       << "a@x.example.net, b@y.example.net" << "<a@x.example.net>,<b@y.example.net>";
        // The quoted name looks like an address, but it is dropped. Only the angle-bracket address
        // is kept, as both name and address.
        QTest::newRow("quoted name that is an address")
            << "mailto:%22ann@old.example.org%22%20%3Cann@new.example.org%3E?subject=S"
            << QStringList{"ann@new.example.org|ann@new.example.org"} << "ann@new.example.org" << "<ann@new.example.org>";
        QTest::newRow("apostrophe") << "mailto:o'brien@x.example.ie?subject=S"
                                    << QStringList{"o'brien@x.example.ie|o'brien@x.example.ie"} << "o'brien@x.example.ie"
                                    << "<o'brien@x.example.ie>";
        // The percent-encoded UTF-8 domain is stored, packed and enveloped in its ASCII-compatible
        // xn-- form.
        QTest::newRow("international domain")
            << "mailto:ann@b%C3%BCcher.example.de?subject=S"
            << QStringList{"ann@xn--bcher-kva.example.de|ann@xn--bcher-kva.example.de"} << "ann@xn--bcher-kva.example.de"
            << "<ann@xn--bcher-kva.example.de>";
    }

    void openedUrlRecipientsReachTheRelay()
    {
        QFETCH(QString, url);
        Launched app;
        QVERIFY(app.account);
        // OpenedMail carries a queued flag and a problem text, which QVERIFY2 prints when queueing
        // fails.
        const AppDelegate_Shared::OpenedMail opened = app.delegate.handleURL(url);
        QVERIFY2(opened.queued, qPrintable(opened.problem));
        const QList<Message_qPort> queued = app.delegate.fetchMailboxAtIndex(2).messages();
        QCOMPARE(queued.size(), 1);
        QStringList stored;
        for (const addressee &to : queued.first().addresses())
            stored << to.name() + u'|' + to.emailAddress();
        QTEST(stored, "stored");

        MimeMessage mime;
        // The stored message is packed as a session would pack it, with Ann's name, user and
        // domain.
        const PackedMessage::Result packed = PackedMessage::build(
            mime, OutboxMessage::read(queued.first()), {"Ann Lee", "annl", "quillon.example.net"}, [] { return false; });
        QCOMPARE(int(packed.outcome), int(PackedMessage::Outcome::Built));
        const QString path = app.env.applicationSupport() + QStringLiteral("/packed.eml");
        QVERIFY(mime.save(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray header = file.readAll();
        header = header.left(header.indexOf("\r\n\r\n") + 2).replace("\r\n ", " ");
        QString to;
        QString forwardPath;
        // Splitting on LF leaves each line's CR, which trimmed() removes. mid(3) skips "To:" and
        // mid(13) skips "Forward-Path:".
        for (const QByteArray &line : header.split('\n')) {
            if (line.startsWith("To:"))
                to = QString::fromUtf8(line.mid(3).trimmed());
            else if (line.startsWith("Forward-Path:"))
                forwardPath = QString::fromUtf8(line.mid(13).trimmed());
        }
        QTEST(to, "packedTo");
        QTEST(forwardPath, "forwardPath");
    }

    void openedUrlRefusals_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("withAccount");
        QTest::newRow("no account") << "mailto:bob@example.net?subject=S&body=B" << false;
        // A link with an address but no subject is refused.
        QTest::newRow("only an address") << "mailto:bob@example.net" << true;
        // Encoded line breaks are refused, whether in the subject or in the address.
        QTest::newRow("header injection") << "mailto:bob@example.net?subject=a%0ABcc:%20eve@example.net" << true;
        QTest::newRow("header line in the address")
            << "mailto:bob@example.net%0D%0ABcc:%20eve@example.net?subject=S" << true;
        // One bad recipient refuses the whole link, so the valid bob is not queued either.
        QTest::newRow("one of two not an address") << "mailto:bob@example.net,eve?subject=S" << true;
        for (const char *malformed : {".ann@example.net", "ann.@example.net", "ann@x..example.net", "ann@-x.example.net"})
            QTest::addRow("malformed %s", malformed) << QStringLiteral("mailto:%1?subject=S").arg(malformed) << true;
    }

    void openedUrlRefusals()
    {
        QFETCH(QString, url);
        QFETCH(bool, withAccount);
        Launched app(withAccount);
        QCOMPARE(app.account, withAccount);
        // Every row's URL contains "example.net", so the search below would find any message that
        // was stored.
        QVERIFY(!app.delegate.handleURL(url));
        QCOMPARE(app.incoming, 0);
        // Nothing of the refused mail reached the store.
        QVERIFY(Message_qPort::search(app.delegate.managedObjectContext(), "example.net").isEmpty());
    }

    // The user is told what became of an address they opened: where it
    // went, or that it went nowhere and why.
    void openedUrlIsToldToTheUser_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("withAccount");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("says");
        QTest::newRow("queued") << "mailto:bob@example.net?subject=Hello&body=Hi" << true << true << "Mail Queued"
                                << QStringList{"bob@example.net", "Outbox", "next mail session"};
        QTest::newRow("queued with a display name")
            << "mailto:Ann%20%3Cann@x.example.net%3E?subject=Hello" << true << true << "Mail Queued"
            << QStringList{"ann@x.example.net", "Outbox"};
        // This row uses example.org, so the search count of 0 holds regardless of the store.
        QTest::newRow("no subject") << "mailto:someone@example.org" << true << false << "Mail Not Queued"
                                    << QStringList{"someone@example.org", "was not queued", "no subject"};
        QTest::newRow("no account") << "mailto:bob@example.net?subject=S" << false << false << "Mail Not Queued"
                                    << QStringList{"bob@example.net", "no mail account"};
        QTest::newRow("line break in the subject")
            << "mailto:bob@example.net?subject=Hi%0D%0ABcc:%20eve@example.net" << true << false << "Mail Not Queued"
            << QStringList{"bob@example.net", "control character"};
        QTest::newRow("not an address") << "mailto:nobody?subject=S" << true << false << "Mail Not Queued"
                                        << QStringList{"nobody", "not a valid mail address"};
    }

    void openedUrlIsToldToTheUser()
    {
        QFETCH(QString, url);
        QFETCH(bool, withAccount);
        QFETCH(bool, queued);
        QFETCH(QString, title);
        QFETCH(QStringList, says);
        Launched app(withAccount);
        QCOMPARE(app.account, withAccount);

        // openMailUrl is checked as a bool against queued, and it also shows an alert, which
        // handleURL is not asserted to do.
        QCOMPARE(bool(app.delegate.openMailUrl(url)), queued);
        const UiProbe probe(app.delegate.window());
        // Without an account it comes over the first-run screen, a moment later.
        QVERIFY(QTest::qWaitFor([&] { return probe.alert() && probe.alert()->title() == title; }, 30000));
        AlertView *alert = probe.alert();
        for (const QString &part : says)
            QVERIFY2(alert->message().contains(part), qPrintable(alert->message()));
        QCOMPARE(Message_qPort::search(app.delegate.managedObjectContext(), "example.net").size(), queued ? 1 : 0);
        QVERIFY(probe.pressAlertButton(QStringLiteral("Ok")));
        // After Ok, either no alert remains or a different one does, but never this one.
        QVERIFY(!probe.alert() || probe.alert()->title() != title);
    }
};

// QTEST_MAIN makes the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(MailEntryTest)
#include "tst_mailentry.moc"
