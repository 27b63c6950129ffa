/*
 * Drives the account settings screens through the UI harness, runs one mail session against a fake
 * relay, and checks what that session uploaded. The last upload is bzip2-decompressed, split by
 * FakeRelay into header and payload records, found by file name with recordNamed, and parsed as a
 * MIME message by subjectAndBody. The test class keeps a pointer to a harness that lives on the
 * test slot's stack, and every helper reaches the window and delegate through it. m_h must
 * therefore be set before any helper runs, and it is valid only while that slot runs.
 */
#include "fakes/FakeRelay.h"
#include "formats/Bzip2.h"
#include "formats/MimeMessage.h"
#include "screens/settings/SizeLimitVC.h"
#include "screens/settings/fetchedServersVC.h"
#include "screens/settings/remoteFetchControlVC.h"
#include "screens/settings/remoteServerVC.h"
#include "screens/settings/textSettingsVC.h"
#include "support/LaunchedApp.h"
#include "support/MailSessionHarness.h"
#include "support/SettingsScreens.h"
#include "ui/PickerView.h"
#include "ui/Switch.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One record of an upload: its header line and the payload bytes that follow it.
struct Record
{
    QByteArray header;
    QByteArray bytes;
};

// The records of the last upload, as the relay reads them.
QList<Record> lastUpload(const FakeRelayAccount &account)
{
    QList<Record> records;
    if (account.uploads.isEmpty())
        return records;
    // Only the newest upload is read. A missing upload, a failed decompression or an unsplittable
    // payload each return an empty list, so the count check in the test fails instead of crashing.
    const Bzip2::DataResult plain = Bzip2::decompress(account.uploads.last());
    if (!plain)
        return records;
    const auto split = FakeRelay::outboundRecords(plain.data);
    if (!split)
        return records;
    for (const auto &[header, bytes] : *split)
        records.append({header, bytes});
    return records;
}

std::optional<Record> recordNamed(const QList<Record> &records, const QByteArray &name)
{
    for (const Record &record : records) {
        // The name must be followed by a space, so a header whose first word only begins with the
        // name does not match. The first matching record wins.
        if (record.header.startsWith(name + ' '))
            return record;
    }
    return std::nullopt;
}

// "subject|decoded body" of a message record.
QString subjectAndBody(const Record &record)
{
    // MimeMessage loads from a path, so the bytes go through a file in a temporary directory that
    // is removed on return. A failed write or load gives an empty string, which no expected value
    // equals. A missing subject or body counts as empty, and the body is trimmed.
    QTemporaryDir dir;
    QFile file(dir.filePath("record.eml"));
    if (!file.open(QIODevice::WriteOnly) || file.write(record.bytes) != record.bytes.size())
        return {};
    file.close();
    MimeMessage message;
    if (!message.load(file.fileName()))
        return {};
    return message.subject().value_or(QString()) + u'|' + message.textBody().value_or(QString()).trimmed();
}

} // namespace

// What the settings screens change reaches the relay with the next mail
// session: the inbound limit and the SMS notice as control messages, the
// remote mailboxes as the poll lines of the fetch request.
class SettingsRelayTest : public QObject
{
    Q_OBJECT

    MailSessionHarness *m_h = nullptr;

    // A new probe is built on the harness window at each call, which needs m_h to be set.
    UiProbe probe() const { return UiProbe(m_h->delegate->window()); }

    accountConfigView *openAccountScreen() const
    {
        // The account screen is wrapped in its own navigation controller. Null is returned when
        // the presentation is refused, so callers can QVERIFY the result.
        auto *screen = new accountConfigView(m_h->delegate->accountScreenServices());
        return m_h->delegate->navigationController()->presentViewController(new NavigationController(screen), false)
                   ? screen
                   : nullptr;
    }

    // Each QVERIFY here returns only from this helper, not from the test slot. The slot goes on
    // after a failure, but QTest still records that failure. The server is typed only when the
    // editor's server field is enabled for the chosen account type.
    void addMailbox(fetchedServersVC *list, int type, const QString &user, const QString &password,
                    const QString &server, bool enabled) const
    {
        QVERIFY(probe().pressButton("Add"));
        auto *editor = qobject_cast<remoteServerVC *>(
            qobject_cast<NavigationController *>(list->presentedViewController())->topViewController());
        QVERIFY(editor);
        editor->setAccountType(type);
        LaunchedApp::type(editor->nameField(), user);
        LaunchedApp::type(editor->passwordField(), password);
        if (editor->serverField()->isEnabled())
            LaunchedApp::type(editor->serverField(), server);
        if (!enabled)
            QTest::mouseClick(editor->enabledSwitch(), Qt::LeftButton);
        // Typing done: Save then closes the editor.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        QVERIFY(editor->saveButton()->isEnabled());
        QVERIFY(probe().pressButton("Save"));
        QVERIFY(!list->presentedViewController());
    }

    // The number is typed only when the field is empty, so a second call reuses the stored number.
    // The switch is clicked only when its state differs from on, so the call works from either
    // state.
    void setSmsNotice(accountConfigView *account, bool on) const
    {
        QVERIFY(probe().tapRow(account->table(), {3, 0}));
        auto *sms = presentedOver<textSettingsVC>(account);
        QVERIFY(sms);
        if (sms->number()->text().isEmpty())
            LaunchedApp::type(sms->number(), "8816 1234 5678");
        if (sms->smsSwitch()->isOn() != on)
            QTest::mouseClick(sms->smsSwitch(), Qt::LeftButton);
        QVERIFY(probe().pressButton("Save"));
        QVERIFY(!account->presentedViewController());
    }

private Q_SLOTS:
    void settingsReachTheRelay()
    {
        MailSessionHarness h;
        m_h = &h;
        QVERIFY(h.isReady());
        QApplication::setActiveWindow(h.delegate->window());
        accountConfigView *account = openAccountScreen();
        QVERIFY(account);

        // Inbound limit 100 kB.
        QVERIFY(probe().tapRow(account->table(), {2, 0}));
        auto *inbound = presentedOver<inboundSizeVC>(account);
        QVERIFY(inbound);
        // Row 5 of the picker is 100 kB, as the inbound record checked below shows.
        inbound->pickerView()->setCurrentRow(5);
        QVERIFY(probe().pressButton("Done"));

        setSmsNotice(account, true);

        // Remote fetch on, number 7.
        QVERIFY(probe().tapRow(account->table(), {1, 1}));
        auto *options = presentedOver<remoteFetchControlVC>(account);
        QVERIFY(options);
        // The switch is clicked exactly once, so this expects remote fetch to start off.
        QTest::mouseClick(options->remoteFetchEnabled(), Qt::LeftButton);
        // The field is erased first so that it holds exactly "7", the count that ends the fetch
        // header.
        LaunchedApp::erase(options->numberToFetch());
        LaunchedApp::type(options->numberToFetch(), "7");
        QVERIFY(probe().pressButton("Done"));

        // Two enabled mailboxes and a disabled one.
        QVERIFY(probe().tapRow(account->table(), {1, 0}));
        auto *list = presentedOver<fetchedServersVC>(account);
        QVERIFY(list);
        // The expected poll lines below show the result of these types. Type 3 gives an IMAP line
        // on port 993 with ssl, type 0 gives a POP3 line on port 110, and the disabled mailbox
        // gives no line.
        addMailbox(list, 3, "joe.b", "s3cret", "imap.example.org", true);
        addMailbox(list, 0, "jb", "p w", "pop.example.com", true);
        addMailbox(list, 1, "old", "gone", "old.example.com", false);
        QVERIFY(probe().pressButton("Done"));
        // Done closes the mailbox list and Cancel closes the account screen. The sub-screens have
        // already kept their changes by then.
        QVERIFY(probe().pressButton("Cancel"));
        QVERIFY(!h.delegate->navigationController()->presentedViewController());

        QVERIFY(h.runSession());
        const QList<Record> records = lastUpload(h.relayAccount());
        // Three records are expected: the inbound limit, the SMS notice and the fetch request.
        QCOMPARE(records.size(), 3);
        const auto size = recordNamed(records, "inboundControlMessage.eml");
        QVERIFY(size);
        QCOMPARE(subjectAndBody(*size), QStringLiteral("size 100|size 100"));
        const auto sms = recordNamed(records, "SMSControlMessage.eml");
        QVERIFY(sms);
        QCOMPARE(subjectAndBody(*sms), QStringLiteral("SMS|sms annl:TL%8816 1234 5678"));
        const QString relayAddress = QStringLiteral("annl@") + h.delegate->theDomain();
        const QByteArray pollLines
            = ("poll imap.example.org protocol IMAP port 993 username \"joe.b\" password \"s3cret\" to " + relayAddress
               + " ssl\n"
                 "poll pop.example.com protocol POP3 port 110 username \"jb\" password \"p w\" to "
               + relayAddress + "\n")
                  .toUtf8();
        // The fetch request is expected as the last record. Its header carries the payload length
        // in UTF-8 bytes, computed here from pollLines, so a password with a space, like "p w",
        // counts every byte.
        QCOMPARE(records.last().header,
                 (relayAddress + QStringLiteral(" %1 fetch 0 0 7").arg(pollLines.size())).toUtf8());
        QCOMPARE(records.last().bytes, pollLines);

        // The notice switched off goes with the next session.
        account = openAccountScreen();
        setSmsNotice(account, false);
        QVERIFY(probe().pressButton("Cancel"));
        QVERIFY(h.runSession());
        const QList<Record> second = lastUpload(h.relayAccount());
        const auto off = recordNamed(second, "SMSControlMessage.eml");
        QVERIFY(off);
        QCOMPARE(subjectAndBody(*off), QStringLiteral("SMS|sms off"));
        // The inbound limit was not changed again, so the second session carries only the changed
        // SMS notice.
        QVERIFY(!recordNamed(second, "inboundControlMessage.eml"));
    }
};

// QTEST_MAIN creates the QApplication and runs the slots. The moc include is needed because
// Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(SettingsRelayTest)
#include "tst_settingsrelay.moc"
