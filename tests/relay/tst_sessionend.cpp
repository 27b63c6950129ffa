// A session tells its commander that the transfer is over exactly once,
// whatever meets at its end: a cancel during the upload or the download, an
// error and a cancel in either order, the relay closing the connection after
// or instead of the log-off reply.

#include "TransferFixture.h"

#include <QTest>

using namespace transfer;

namespace {

// What the user does, and when: the commander cancels when the session shows
// a progress label or sends a status line starting with the trigger text, and
// then disconnects the session at once (as the session screen does), or not.
struct CancelPoint
{
    enum class On { Label, Line };
    On on = On::Label;
    QString text;
    bool disconnect = false;
};

class CancellingCommander : public FakeCommander
{
public:
    explicit CancellingCommander(CancelPoint point)
        : m_point(std::move(point))
    {
    }

    void setSession(std::weak_ptr<socketForMail> session) { m_session = std::move(session); }

    void setProgressLabel(const QString &label) override
    {
        FakeCommander::setProgressLabel(label);
        if (m_point.on == CancelPoint::On::Label && label == m_point.text)
            cancelNow();
    }

    void addStringToStatus(const QString &line) override
    {
        FakeCommander::addStringToStatus(line);
        if (m_point.on == CancelPoint::On::Line && line.startsWith(m_point.text))
            cancelNow();
    }

private:
    void cancelNow()
    {
        setCancelled(true);
        if (!m_point.disconnect)
            return;
        if (auto session = m_session.lock())
            session->disconnect();
    }

    const CancelPoint m_point;
    std::weak_ptr<socketForMail> m_session;
};

} // namespace

Q_DECLARE_METATYPE(CancelPoint)
Q_DECLARE_METATYPE(FakeRelayFaults)

class SessionEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exactlyOneTransferComplete_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<bool>("download");
        QTest::addColumn<FakeRelayFaults>("faults");
        QTest::addColumn<CancelPoint>("cancel");

        const CancelPoint sending{CancelPoint::On::Label, QStringLiteral("sending file to server"), false};
        const CancelPoint receiving{CancelPoint::On::Line, QStringLiteral("incoming file size is"), true};
        const CancelPoint receivingNoDisconnect{CancelPoint::On::Label, QStringLiteral("receiving mail from server"),
                                                false};
        const CancelPoint onError{CancelPoint::On::Line, QStringLiteral("socket error"), false};
        const CancelPoint afterLogoff{CancelPoint::On::Line, QStringLiteral("connection closed"), true};
        // The log-off clears the progress label just before "BYE" goes out.
        const CancelPoint loggingOff{CancelPoint::On::Label, QString(), false};

        FakeRelayFaults cutDownload;
        cutDownload.cutDownloadAfter = 1000;
        FakeRelayFaults closeOnDownload;
        closeOnDownload.closedOn = {"qget"};
        FakeRelayFaults closeOnLogoff;
        closeOnLogoff.closedOn = {"BYE"};

        QTest::newRow("cancel during upload") << true << false << FakeRelayFaults{} << sending;
        QTest::newRow("cancel during download") << false << true << FakeRelayFaults{} << receiving;
        QTest::newRow("error then cancel") << false << true << cutDownload << onError;
        QTest::newRow("cancel then error") << false << true << closeOnDownload << receivingNoDisconnect;
        QTest::newRow("log-off then disconnect") << false << false << FakeRelayFaults{} << afterLogoff;
        QTest::newRow("disconnect mid-log-off") << false << false << closeOnLogoff << loggingOff;
        QTest::newRow("upload, download, cancel after log-off") << true << true << FakeRelayFaults{} << afterLogoff;
    }

    void exactlyOneTransferComplete()
    {
        QFETCH(bool, upload);
        QFETCH(bool, download);
        QFETCH(FakeRelayFaults, faults);
        QFETCH(CancelPoint, cancel);

        TransferFixture f;
        if (upload)
            f.queueBundle(1, 300000);
        if (download)
            f.queueMessages(makeMessages(4, 20000));
        f.relay.setFaults(faults);

        auto commander = std::make_shared<CancellingCommander>(cancel);
        f.commander = commander;
        const std::shared_ptr<socketForMail> session = socketForMail::create(commander, f.environment());
        commander->setSession(session);
        session->logon(QStringLiteral("127.0.0.1"), f.relay.port(), kUser, kPassword);

        // The session stays alive throughout: whatever it would still report
        // after its end must have its chance to arrive.
        QVERIFY(QTest::qWaitFor([&] { return commander->transferCompletes() > 0; }, 30000));
        QVERIFY(commander->isCancelled());
        // The owner closes whatever is left, as the session screen does when
        // the user's cancel and the session's end cross.
        session->disconnect();
        QVERIFY(QTest::qWaitFor([&] { return f.lastTranscript().finished; }, 30000));
        QTest::qWait(100);
        QCOMPARE(commander->transferCompletes(), 1);
        QVERIFY(commander->transferCompleteOnlyOnMain());
        QCOMPARE(commander->events().count(QStringLiteral("transferComplete")), 1);
    }
};

QTEST_MAIN(SessionEndTest)
#include "tst_sessionend.moc"
