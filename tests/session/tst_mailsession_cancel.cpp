// The session screen's Cancel button and its choices, the end of the
// background time, and a screen closed while its session runs.

#include "fakes/FakeAtDevice.h"
#include "support/AtDialProfile.h"
#include "formats/Bzip2.h"
#include "formats/MimeLibrary.h"
#include "formats/MimeMessage.h"
#include "screens/mail/mailCommanderiPhoneVC.h"
#include "support/MailSessionHarness.h"
#include "support/ShapingProxy.h"
#include "support/UiProbe.h"
#include "ui/AlertView.h"
#include "ui/MainWindow.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {

void addOutgoing(MailSessionHarness &h, int count, int bodyBytes)
{
    for (int i = 0; i < count; ++i) {
        OutgoingMail mail;
        mail.subject = QStringLiteral("Log entry %1").arg(i + 1);
        mail.body = noiseText(bodyBytes, quint32(i + 1));
        h.addOutgoing(mail);
    }
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The record names of an upload, in order.
QStringList recordNames(const QByteArray &upload)
{
    QStringList names;
    const auto records = FakeRelay::outboundRecords(Bzip2::decompress(upload).data);
    if (records) {
        for (const auto &[header, bytes] : *records)
            names.append(QString::fromUtf8(header.left(header.indexOf(' '))));
    }
    return names;
}

QList<int> statuses(const QList<Message_qPort> &messages)
{
    QList<int> list;
    for (const Message_qPort &m : messages)
        list.append(m.status());
    return list;
}

// Whether the client sent bytes on a connection made after the first skip ones.
bool transcriptHas(const FakeRelay &relay, const QByteArray &bytes, qsizetype skip = 0)
{
    const QList<FakeRelayTranscript> all = relay.transcripts();
    for (qsizetype i = skip; i < all.size(); ++i)
        if (all[i].fromClient.contains(bytes))
            return true;
    return false;
}

// Mail waiting at the relay: "Forecast 0", "Forecast 1", ... of 3000 bytes each.
void queueForecasts(MailSessionHarness &h, int count, quint32 seed)
{
    for (int i = 0; i < count; ++i)
        h.queueIncoming(QStringLiteral("F%1-%2").arg(seed).arg(i), QStringLiteral("Forecast %1").arg(i),
                        noiseText(3000, seed + quint32(i)).toLatin1());
}

enum class Leave { CloseScreen, Quit };

// How the AT device answers the hang-up ("ATH0"): a refusal is an error
// line, silence no answer at all, until the dialer's read time-out.
enum class HangUpAnswer { Confirms, Refuses, Silent };

// A session through the fake AT device whose time-outs are a tenth of the
// real ones, so that waiting out a device that falls silent takes seconds;
// the relay's transfer time-out stays long enough for any loaded machine.
struct AtDeviceSession
{
    MailSessionHarness h{0.01, 2000, Idiom::Phone,
                         [](AppDelegate_Shared::Environment &e) { e.timing.timeoutScale = 0.1; }};
    FakeAtDevice device;

    bool listen(HangUpAnswer answer)
    {
        if (!device.listen())
            return false;
        FakeAtDeviceScript script;
        if (answer == HangUpAnswer::Refuses)
            script.replies["ATH"] = {"ERROR"};
        else if (answer == HangUpAnswer::Silent)
            script.replies["ATH"] = {};
        // The device takes a while to answer the hang-up: a quit or a
        // screen that did not wait for it would be over first.
        script.delays["ATH"] = 500;
        device.setScript(script);
        UserDefaults &defaults = h.delegate->defaults();
        dialThroughFakeAtDevice(defaults, device.port());
        QVariantMap connection = defaults.dictionary(QStringLiteral("connectionSettings"));
        QVariantMap settings = connection.value(QStringLiteral("settings")).toMap();
        settings.insert(QStringLiteral("ipxferto"), 2000);
        connection.insert(QStringLiteral("settings"), settings);
        defaults.set(QStringLiteral("connectionSettings"), connection);
        return true;
    }
};

// The dialer's last line when the hang-up is not confirmed, by an error or by silence.
const QString kDisconnectError = QStringLiteral("--> Error during disconnect; turn off the phone manually!");

} // namespace

Q_DECLARE_METATYPE(Leave)
Q_DECLARE_METATYPE(HangUpAnswer)

class MailSessionCancelTest : public QObject
{
    Q_OBJECT

    MimeLibrary m_mime;

    // The session's upload goes through a link slow enough (2 kB/s: the
    // bundle takes over ten seconds) that it is still on its way when the
    // user's choice takes effect, however loaded the machine; the profile's
    // timeouts outlast it.
    struct SlowUpload
    {
        MailSessionHarness h{0.01, 2000};
        ShapingProxy proxy{QStringLiteral("127.0.0.1"), h.relay.port(), {16000, 0}};

        SlowUpload()
        {
            proxy.listen();
            h.useRelayAt(QStringLiteral("127.0.0.1"), proxy.port());
        }
    };

    // Until some of the bundle has reached the relay.
    static bool waitForSending(MailSessionHarness &h)
    {
        return QTest::qWaitFor(
            [&] {
                const QList<FakeRelayTranscript> all = h.relay.transcripts();
                if (all.isEmpty())
                    return false;
                const QByteArray sent = all.last().fromClient;
                const qsizetype command = sent.indexOf("qsend client.q.bz2");
                return command >= 0 && sent.size() - command > 2000;
            }, 30000);
    }

    // The relay takes the connection and never answers the log-on: the
    // session's screen once its log-on has gone out, or none.
    static mailCommanderiPhoneVC *startMuteLogOn(MailSessionHarness &h)
    {
        FakeRelayFaults faults;
        faults.unanswered = {"login"};
        h.relay.setFaults(faults);
        mailCommanderiPhoneVC *screen = h.startSession();
        return QTest::qWaitFor([&] { return transcriptHas(h.relay, "login "); }, 30000) ? screen : nullptr;
    }

private Q_SLOTS:
    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("thread"), QRegularExpression::CaseInsensitiveOption));
    }

    void continueLaterResumesTheUploadNextTime()
    {
        SlowUpload s;
        MailSessionHarness &h = s.h;
        addOutgoing(h, 8, 4000);
        mailCommanderiPhoneVC *screen = h.startSession();
        const UiProbe probe(h.delegate->window());
        QVERIFY(waitForSending(h));

        screen->cancelButton()->click();
        QCOMPARE(probe.alert()->title(), QStringLiteral("Select an option"));
        QCOMPARE(probe.alert()->message(), QStringLiteral("Select an option to continue"));
        QCOMPARE(probe.alertButtonTitles(),
                 QStringList({"Continue Now", "Continue later", "Reset Outbound Queue"}));
        QCOMPARE(probe.alert()->tag(), int(mailCommanderiPhoneVC::OutboundAlert));
        QVERIFY(probe.pressAlertButton(QStringLiteral("Continue later")));
        QVERIFY(screen->isCancelled());
        QVERIFY(h.waitUntilDone(screen));
        QVERIFY(h.delegate->defaults().boolean(QStringLiteral("bRestartUpload")));
        QVERIFY(h.close(screen));
        QVERIFY(h.waitForRelayIdle());

        // The bundle waits, its messages still count as packed, and the relay
        // holds the part that arrived.
        const QStringList bundles = QDir(h.outbound()).entryList({"outbound*.bz2"}, QDir::Files);
        QCOMPARE(bundles.size(), 1);
        const QByteArray bundle = readFile(h.outbound() + u'/' + bundles.first());
        QCOMPARE(statuses(h.folder(Mailbox::Outbox)), QList<int>(8, 8));
        const qsizetype held = h.relayAccount().partialUpload.size();
        QVERIFY2(held > 0 && held < bundle.size(), qPrintable(QStringLiteral("%1 of %2").arg(held).arg(bundle.size())));
        QVERIFY(h.relayAccount().uploads.isEmpty());

        // The next session sends only the rest.
        h.useRelayAt(QStringLiteral("127.0.0.1"), h.relay.port());
        const qsizetype earlier = h.relay.transcripts().size();
        QVERIFY(h.runSession());
        QVERIFY(transcriptHas(h.relay, "qsend client.q.bz2 " + QByteArray::number(bundle.size() - held) + " 1\r\n",
                              earlier));
        const FakeRelayAccount account = h.relayAccount();
        QCOMPARE(account.uploads.size(), 1);
        QCOMPARE(account.uploads.first(), bundle);
        QVERIFY(h.folder(Mailbox::Outbox).isEmpty());
        QCOMPARE(h.folder(Mailbox::SentMail).size(), 8);
    }

    // "Reset Outbound Queue" while the bundle is on its way: the relay may yet
    // end up with all of it, so the bundle is withdrawn rather than thrown
    // away and its messages stay packed until the relay's next log-on reply
    // tells. Here the relay holds part of it: the next session puts the
    // messages and the control message back into the queue, and the one after
    // sends them all, once, in one new bundle.
    void resetOutboundQueueKeepsControlMessages()
    {
        SlowUpload s;
        MailSessionHarness &h = s.h;
        addOutgoing(h, 8, 4000);
        QVERIFY(h.delegate->sendControlMessage(QStringLiteral("size 200"), QStringLiteral("size 200"),
                                               QStringLiteral("inboundControlMessage")));
        const QString control = h.outbound() + QStringLiteral("/inboundControlMessage.eml");
        const QByteArray controlBytes = readFile(control);
        QVERIFY(!controlBytes.isEmpty());

        mailCommanderiPhoneVC *screen = h.startSession();
        QVERIFY(waitForSending(h));
        // The control message now lives in the bundle only.
        QVERIFY(!QFile::exists(control));
        screen->cancelButton()->click();
        QVERIFY(UiProbe(h.delegate->window()).pressAlertButton(QStringLiteral("Reset Outbound Queue")));
        QCOMPARE(screen->cancelButton()->text(), QStringLiteral("Canceling..."));
        QVERIFY(h.waitUntilDone(screen));
        QVERIFY(h.close(screen));
        QVERIFY(h.waitForRelayIdle());

        QVERIFY(QDir(h.outbound()).entryList({"outbound*.bz2"}, QDir::Files).isEmpty());
        QCOMPARE(QDir(h.outbound()).entryList({"outbound*.withdrawn"}, QDir::Files).size(), 1);
        QCOMPARE(statuses(h.folder(Mailbox::Outbox)), QList<int>(8, 8));
        QVERIFY(!h.delegate->defaults().boolean(QStringLiteral("bRestartUpload")));
        QVERIFY(h.relayAccount().uploads.isEmpty());
        QVERIFY(h.relayAccount().clientCheckpoint() > 0);

        // The relay did not take it whole: everything is queued again.
        h.useRelayAt(QStringLiteral("127.0.0.1"), h.relay.port());
        QVERIFY(h.runSession());
        QVERIFY(h.relayAccount().uploads.isEmpty());
        QVERIFY(QDir(h.outbound()).entryList({"outbound*"}, QDir::Files).isEmpty());
        QCOMPARE(statuses(h.folder(Mailbox::Outbox)), QList<int>(8, 0));
        QCOMPARE(readFile(control), controlBytes);

        QVERIFY(h.runSession());
        const FakeRelayAccount account = h.relayAccount();
        QCOMPARE(account.uploads.size(), 1);
        const QStringList names = recordNames(account.uploads.first());
        QCOMPARE(names.count(QStringLiteral("inboundControlMessage.eml")), 1);
        QCOMPARE(names.size(), 9);
        QCOMPARE(h.folder(Mailbox::SentMail).size(), 8);
        QVERIFY(!QFile::exists(control));
    }

    // The relay has taken the whole bundle and its "ACK" is on the way when the
    // user resets the queue. The messages are delivered: the next session
    // learns so from the relay's log-on reply and files them as sent mail,
    // and nothing is uploaded twice.
    void resetWhileTheRelayAcceptsNeverSendsTwice()
    {
        MailSessionHarness h{0.01, 2000};
        addOutgoing(h, 3, 2000);
        FakeRelayFaults faults;
        faults.splitCommand = "qsend";
        faults.splitPieceBytes = 1;
        faults.splitDelayMs = 500;
        h.relay.setFaults(faults);

        mailCommanderiPhoneVC *screen = h.startSession();
        QVERIFY(QTest::qWaitFor([&] { return h.relayAccount().uploads.size() == 1; }, 30000));
        screen->cancelButton()->click();
        QVERIFY(UiProbe(h.delegate->window()).pressAlertButton(QStringLiteral("Reset Outbound Queue")));
        QVERIFY(h.waitUntilDone(screen));
        QVERIFY(h.close(screen));
        QVERIFY(h.waitForRelayIdle());
        h.relay.setFaults({});
        QCOMPARE(statuses(h.folder(Mailbox::Outbox)), QList<int>(3, 8));

        const qsizetype earlier = h.relay.transcripts().size();
        QVERIFY(h.runSession());
        QVERIFY(!transcriptHas(h.relay, "qsend", earlier));
        QVERIFY(h.folder(Mailbox::Outbox).isEmpty());
        QCOMPARE(h.folder(Mailbox::SentMail).size(), 3);
        QVERIFY(QDir(h.outbound()).entryList(QDir::Files).isEmpty());

        QVERIFY(h.runSession());
        QCOMPARE(h.relayAccount().uploads.size(), 1);
        QCOMPARE(recordNames(h.relayAccount().uploads.first()).size(), 3);
        QCOMPARE(h.folder(Mailbox::SentMail).size(), 3);
    }

    void downloadChoices()
    {
        MailSessionHarness h{0.01, 2000};
        queueForecasts(h, 3, 40);
        // A first session leaves part of the download behind.
        FakeRelayFaults cut;
        cut.cutDownloadAfter = 2000;
        h.relay.setFaults(cut);
        QVERIFY(h.runSession());
        const QString partial = h.inbound() + QStringLiteral("/inbound.bz2");
        QVERIFY(QFile::exists(partial));

        // The second stalls while it receives.
        FakeRelayFaults stall;
        stall.stallDownloadAfter = 100;
        h.relay.setFaults(stall);
        const qsizetype earlier = h.relay.transcripts().size();
        mailCommanderiPhoneVC *screen = h.startSession();
        const UiProbe probe(h.delegate->window());
        QVERIFY(QTest::qWaitFor([&] { return transcriptHas(h.relay, "qget ", earlier); }, 30000));

        screen->cancelButton()->click();
        QCOMPARE(probe.alertButtonTitles(),
                 QStringList({"Continue Now", "Continue later", "Reset The Server", "Undo BigMail"}));
        QCOMPARE(probe.alert()->tag(), int(mailCommanderiPhoneVC::InboundAlert));
        QVERIFY(probe.pressAlertButton(QStringLiteral("Undo BigMail")));
        // Queued for the next session; this one goes on.
        MimeMessage request;
        QVERIFY(request.load(h.outbound() + QStringLiteral("/purgeInboxControlMessage.eml")));
        QCOMPARE(request.subject().value_or(QString()), QStringLiteral("move 50"));
        QVERIFY(!screen->isCancelled());
        QCOMPARE(screen->cancelButton()->text(), QStringLiteral("Cancel"));

        screen->cancelButton()->click();
        QVERIFY(probe.pressAlertButton(QStringLiteral("Continue Now")));
        QVERIFY(!screen->isCancelled());
        QVERIFY(!probe.alert());

        screen->cancelButton()->click();
        QVERIFY(probe.pressAlertButton(QStringLiteral("Reset The Server")));
        QVERIFY(h.waitUntilDone(screen));
        QVERIFY(!QFile::exists(partial));
        QCOMPARE(h.delegate->defaults().string(QStringLiteral("resetServer")), QStringLiteral("resetServer"));
        QVERIFY(h.close(screen));
        QVERIFY(h.waitForRelayIdle());
        QVERIFY(h.folder(Mailbox::Inbox).isEmpty());

        // The next session starts the relay's bundle afresh and takes it whole.
        h.relay.setFaults({});
        QVERIFY(h.runSession());
        QVERIFY(h.relay.transcripts().last().fromClient.contains("qsvrrst\r\n"));
        QCOMPARE(h.relayAccount().resets, 1);
        QVERIFY(h.waitForInbox(3));
        QCOMPARE(h.subjects(Mailbox::Inbox), QStringList({"Forecast 0", "Forecast 1", "Forecast 2"}));
        // The queued request went with it.
        QCOMPARE(recordNames(h.relayAccount().uploads.value(0)), QStringList({"purgeInboxControlMessage.eml"}));
    }

    // The relay took the connection and never answers the log-on: Cancel
    // closes it at once, with no choice to make, instead of leaving the user
    // to wait for the log-on's time-out (far beyond the test's patience here).
    // Over a satellite device the call is hung up too.
    void cancelEndsAMuteLogOnAtOnce_data()
    {
        QTest::addColumn<bool>("overDevice");
        QTest::newRow("direct link") << false;
        QTest::newRow("satellite device") << true;
    }

    void cancelEndsAMuteLogOnAtOnce()
    {
        QFETCH(bool, overDevice);
        MailSessionHarness h{0.01, 2000};
        FakeAtDevice device;
        if (overDevice) {
            QVERIFY(device.listen());
            dialThroughFakeAtDevice(h.delegate->defaults(), device.port());
        }
        addOutgoing(h, 1, 300);
        mailCommanderiPhoneVC *screen = startMuteLogOn(h);
        QVERIFY(screen);

        screen->cancelButton()->click();
        QVERIFY(!UiProbe(h.delegate->window()).alert());
        QVERIFY(screen->isCancelled());
        QCOMPARE(screen->cancelButton()->text(), QStringLiteral("Canceling..."));
        QVERIFY(h.waitUntilDone(screen));
        QVERIFY2(screen->statusText().trimmed().endsWith(
                     QStringLiteral("] Nothing was sent or received: it was cancelled.")),
                 qPrintable(screen->statusText()));
        QVERIFY(QTest::qWaitFor([&] { return h.relay.transcripts().last().finished; }, 30000));
        if (overDevice) {
            QVERIFY(device.commands().contains("ATH0"));
            QVERIFY(!device.callUp());
        }
        QVERIFY(h.close(screen));
        QVERIFY(h.waitForRelayIdle());

        // The message goes with the next session.
        h.relay.setFaults({});
        QVERIFY(h.runSession());
        QCOMPARE(h.relayAccount().uploads.size(), 1);
        QCOMPARE(h.folder(Mailbox::SentMail).size(), 1);
    }

    void backgroundTimeEndsAMuteLogOn()
    {
        MailSessionHarness h{0.01, 2000};
        mailCommanderiPhoneVC *screen = startMuteLogOn(h);
        QVERIFY(screen);
        QVERIFY(screen->backgroundTask().isRunning());

        // The system takes the background time away: the session ends.
        screen->backgroundTask().expire();
        QVERIFY(!screen->backgroundTask().isRunning());
        QVERIFY(h.waitUntilDone(screen));
        QVERIFY(h.waitForRelayIdle());
        QTest::qWait(20);
        QCOMPARE(screen->statusText().count(QStringLiteral("Finished with mail")), 1);
        QVERIFY2(screen->statusText().trimmed().endsWith(
                     QStringLiteral("] Nothing was sent or received: the system stopped it in the background.")),
                 qPrintable(screen->statusText()));
        QVERIFY(h.close(screen));
    }

    // "Select an option" left unanswered while the session ends underneath:
    // the question goes with the session, and the screen can be left.
    void cancelSheetClosesWhenTheSessionEnds_data()
    {
        QTest::addColumn<bool>("expire");
        QTest::newRow("the download completes") << false;
        QTest::newRow("the system takes the time away") << true;
    }

    void cancelSheetClosesWhenTheSessionEnds()
    {
        QFETCH(bool, expire);
        MailSessionHarness h{0.01, 2000};
        queueForecasts(h, 3, 60);
        // The bundle crawls in, so that the question is asked while it comes.
        FakeRelayFaults faults;
        faults.splitCommand = "qget";
        faults.splitPieceBytes = 200;
        faults.splitDelayMs = 100;
        h.relay.setFaults(faults);
        mailCommanderiPhoneVC *screen = h.startSession();
        const UiProbe probe(h.delegate->window());
        QVERIFY(QTest::qWaitFor([&] { return transcriptHas(h.relay, "qget "); }, 30000));

        screen->cancelButton()->click();
        QVERIFY(probe.alert());
        QCOMPARE(probe.alert()->tag(), int(mailCommanderiPhoneVC::InboundAlert));
        if (expire)
            screen->backgroundTask().expire();
        QVERIFY(h.waitUntilDone(screen, 60000));
        QVERIFY(!probe.alert());
        QCOMPARE(screen->cancelButton()->text(), QStringLiteral("Done"));
        if (!expire)
            QVERIFY(h.waitForInbox(3));
        // No choice was made: nothing is queued for the relay, nothing is reset.
        QVERIFY(!QFile::exists(h.outbound() + QStringLiteral("/purgeInboxControlMessage.eml")));
        QVERIFY(h.delegate->defaults().string(QStringLiteral("resetServer")).isEmpty());
        QVERIFY(h.close(screen));
    }

    // The device does not confirm the hang-up after "Continue later", by an
    // error or by falling silent: the user is told that the call may still
    // be up, whether the screen is left open until the end or left while the
    // device is still being asked. The screen's last line says it, and a
    // screen reader hears that line with Done.
    void unconfirmedHangUpAfterContinueLater_data()
    {
        QTest::addColumn<HangUpAnswer>("answer");
        QTest::addColumn<bool>("leaveAtOnce");
        QTest::newRow("refused, screen left open") << HangUpAnswer::Refuses << false;
        QTest::newRow("refused, screen left while hanging up") << HangUpAnswer::Refuses << true;
        QTest::newRow("silent, screen left open") << HangUpAnswer::Silent << false;
        QTest::newRow("silent, screen left while hanging up") << HangUpAnswer::Silent << true;
    }

    void unconfirmedHangUpAfterContinueLater()
    {
        QFETCH(HangUpAnswer, answer);
        QFETCH(bool, leaveAtOnce);
        AtDeviceSession s;
        MailSessionHarness &h = s.h;
        QVERIFY(s.listen(answer));
        queueForecasts(h, 2, 70);
        FakeRelayFaults stall;
        stall.stallDownloadAfter = 100;
        h.relay.setFaults(stall);
        QPointer<mailCommanderiPhoneVC> screen = h.startSession();
        const UiProbe probe(h.delegate->window());
        QVERIFY(QTest::qWaitFor([&] { return transcriptHas(h.relay, "qget "); }, 30000));

        screen->cancelButton()->click();
        QVERIFY(probe.pressAlertButton(QStringLiteral("Continue later")));
        QCOMPARE(screen->cancelButton()->text(), QStringLiteral("Canceling..."));
        QVERIFY(!screen->cancelButton()->accessibleDescription().isEmpty());
        if (leaveAtOnce) {
            // The device has not answered the hang-up yet: it waits 500 ms.
            screen->cancelButton()->click();
            QVERIFY(QTest::qWaitFor([&] { return screen.isNull(); }, 30000));
        } else {
            QVERIFY(h.waitUntilDone(screen, 60000));
            const QString lastLine = QStringLiteral(
                "Nothing was sent or received: it was cancelled. The device did not confirm that the call ended; it "
                "may still be up and billed.");
            QVERIFY2(screen->statusText().contains(lastLine), qPrintable(screen->statusText()));
            QVERIFY2(screen->cancelButton()->accessibleDescription().startsWith(lastLine),
                     qPrintable(screen->cancelButton()->accessibleDescription()));
        }
        QVERIFY(QTest::qWaitFor([&] { return probe.alert() != nullptr; }, 60000));
        QCOMPARE(probe.alert()->title(), QStringLiteral("Hang-up not confirmed"));
        QVERIFY2(probe.alert()->message().contains(kDisconnectError), qPrintable(probe.alert()->message()));
        QVERIFY(s.device.callUp());
        QVERIFY(probe.pressAlertButton(QStringLiteral("Ok")));
        if (!leaveAtOnce)
            QVERIFY(h.close(screen));
        QVERIFY(h.waitForRelayIdle());
    }

    void closedScreenStopsTheSession()
    {
        MailSessionHarness h{0.01, 2000};
        addOutgoing(h, 2, 500);
        QPointer<mailCommanderiPhoneVC> screen = startMuteLogOn(h);
        QVERIFY(screen);

        screen->dismissMe();
        QVERIFY(QTest::qWaitFor([&] { return screen.isNull(); }, 30000));
        QVERIFY(h.waitForRelayIdle());
        QTest::qWait(50);

        // What the closed session left is sent by the next one.
        h.relay.setFaults({});
        QVERIFY(h.runSession());
        QCOMPARE(h.relayAccount().uploads.size(), 1);
        QCOMPARE(h.folder(Mailbox::SentMail).size(), 2);
    }

    // The session's screen goes, or the application quits, while the
    // satellite call is up: the call is taken down to its end, and when the
    // device does not confirm it (an error, or silence), the user is told the
    // call may still be up.
    void leavingWithTheCallUpHangsUp_data()
    {
        QTest::addColumn<Leave>("leave");
        QTest::addColumn<HangUpAnswer>("answer");
        QTest::newRow("screen closed") << Leave::CloseScreen << HangUpAnswer::Confirms;
        QTest::newRow("screen closed, the device refuses the hang-up") << Leave::CloseScreen << HangUpAnswer::Refuses;
        QTest::newRow("screen closed, the device falls silent") << Leave::CloseScreen << HangUpAnswer::Silent;
        QTest::newRow("application quits") << Leave::Quit << HangUpAnswer::Confirms;
        QTest::newRow("application quits, the device refuses the hang-up") << Leave::Quit << HangUpAnswer::Refuses;
        QTest::newRow("application quits, the device falls silent") << Leave::Quit << HangUpAnswer::Silent;
    }

    void leavingWithTheCallUpHangsUp()
    {
        QFETCH(Leave, leave);
        QFETCH(HangUpAnswer, answer);
        AtDeviceSession s;
        MailSessionHarness &h = s.h;
        QVERIFY(s.listen(answer));
        FakeAtDevice &device = s.device;
        addOutgoing(h, 1, 300);
        QPointer<mailCommanderiPhoneVC> screen = startMuteLogOn(h);
        QVERIFY(screen);
        QVERIFY(device.callUp());
        const bool confirmed = answer == HangUpAnswer::Confirms;

        if (leave == Leave::Quit) {
            // Nobody is left to see an alert: the log says it, and the next
            // start tells it once.
            if (!confirmed)
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("confirm the hang-up|still not down")));
            h.delegate.reset();
            // The quit returned only once the device had answered the hang-up,
            // or its time to answer was over.
            const LoopbackTranscript last = device.transcripts().last();
            QVERIFY(last.fromClient.endsWith("ATH0\r\n"));
            if (answer == HangUpAnswer::Silent)
                QVERIFY(!last.fromServer.endsWith("OK\r\n"));
            else
                QVERIFY(last.fromServer.endsWith(confirmed ? "\r\nOK\r\n" : "\r\nERROR\r\n"));
            for (const bool first : {true, false}) {
                h.delegate = std::make_unique<AppDelegate_iPhone>(h.env.environment(), Idiom::Phone);
                h.delegate->didFinishLaunching();
                MailSessionHarness::flushMainQueue();
                const UiProbe probe(h.delegate->window());
                if (confirmed || !first) {
                    QVERIFY(!probe.alert());
                } else {
                    QVERIFY(probe.alert());
                    QCOMPARE(probe.alert()->title(), QStringLiteral("Hang-up not confirmed"));
                    QVERIFY2(probe.alert()->message().startsWith(QStringLiteral(
                                 "Quillon closed while a call was being hung up. The device did not confirm that "
                                 "the call ended; it may still be up and billed.")),
                             qPrintable(probe.alert()->message()));
                    QVERIFY(probe.pressAlertButton(QStringLiteral("Ok")));
                }
                h.delegate.reset();
            }
            return;
        }
        screen->dismissMe();
        QVERIFY(QTest::qWaitFor([&] { return screen.isNull(); }, 30000));
        QVERIFY(QTest::qWaitFor([&] { return device.commands().contains("ATH0"); }, 30000));
        const UiProbe probe(h.delegate->window());
        if (confirmed) {
            QVERIFY(QTest::qWaitFor([&] { return !device.callUp(); }, 30000));
            QVERIFY(h.waitForRelayIdle());
            MailSessionHarness::flushMainQueue();
            QVERIFY(!probe.alert());
            return;
        }
        QVERIFY(QTest::qWaitFor([&] { return probe.alert() != nullptr; }, 60000));
        QCOMPARE(probe.alert()->title(), QStringLiteral("Hang-up not confirmed"));
        QVERIFY2(probe.alert()->message().contains(kDisconnectError), qPrintable(probe.alert()->message()));
        QVERIFY(device.callUp());
        QVERIFY(probe.pressAlertButton(QStringLiteral("Ok")));
    }
};

QTEST_MAIN(MailSessionCancelTest)
#include "tst_mailsession_cancel.moc"
