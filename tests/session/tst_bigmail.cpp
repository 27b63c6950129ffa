// The held-mail question of a mail session: an outgoing message above the
// size limit is held back, the session asks, and Send, Cancel, skipping every
// row or a tap beside the tablet's dialog decide what the bundle holds.
#include "common/MessageStatus.h"
#include "common/UserDefaultKeys.h"
#include "mail/OutboxPacker.h"
#include "formats/Bzip2.h"
#include "formats/MimeLibrary.h"
#include "platform/UserDefaults.h"
#include "relay/OutboundFolder.h"
#include "screens/mail/HeldMailList.h"
#include "screens/mail/bigMailVC.h"
#include "screens/mail/mailCommanderiPhoneVC.h"
#include "support/MailSessionHarness.h"
#include "support/ScreenGeometry.h"
#include "support/Screenshots.h"
#include "support/UiProbe.h"
#include "ui/MainWindow.h"
#include "ui/Popover.h"
#include "ui/ElidingLabel.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {

// The names of the records of every upload, as the relay reads them.
QStringList uploadedRecords(const FakeRelayAccount &account)
{
    QStringList names;
    for (const QByteArray &upload : account.uploads) {
        const Bzip2::DataResult plain = Bzip2::decompress(upload);
        if (!plain)
            return {QStringLiteral("unreadable upload")};
        const auto records = FakeRelay::outboundRecords(plain.data);
        if (!records)
            return {QStringLiteral("malformed upload")};
        // Packed messages by kind only: their numbering is the packing's own.
        for (const auto &record : *records) {
            const QString name = QString::fromLatin1(record.first.left(record.first.indexOf(' ')));
            names << (name.startsWith(QLatin1String("temp")) ? QStringLiteral("message") : name);
        }
    }
    names.sort();
    return names;
}

struct HeldSession
{
    MailSessionHarness h;
    Message_qPort small;
    Message_qPort big;
    QPointer<mailCommanderiPhoneVC> screen;
    QString bigSubject = QStringLiteral("big");

    explicit HeldSession(Idiom idiom = Idiom::Phone)
        : h(0.01, 100, idiom)
    {
    }

    // Two messages, one above the limit, and a queued request to the relay;
    // the session runs until it asks about the big one.
    bool startAndWaitForQuestion()
    {
        if (!h.isReady())
            return false;
        h.delegate->defaults().set(UserDefaultKeys::outboundSizeLimit, 4); // kilobytes
        small = h.addOutgoing({QStringLiteral("small")});
        big = h.addOutgoing({bigSubject, noiseText(20000, 7, 70)});
        if (!h.delegate->sendControlMessage(QStringLiteral("sync"), QStringLiteral("sync"), QStringLiteral("sync")))
            return false;
        screen = h.startSession();
        return QTest::qWaitFor([&] { return screen && screen->bigVC() && screen->bigVC()->isVisible(); }, 30000);
    }

    TableView *table() const { return screen->bigVC()->tableView(); }
    QStringList heldFiles() const { return OutboundFolder::heldFiles(h.outbound()); }
};

} // namespace

class BigMailSessionTest : public QObject
{
    Q_OBJECT

    // One for the whole run: the library is not made to start again.
    MimeLibrary m_mime;

private Q_SLOTS:
    void sendTakesTheHeldMessageAlong()
    {
        HeldSession s;
        QVERIFY(s.startAndWaitForQuestion());
        QCOMPARE(s.table()->numberOfRows(0), 1);
        QCOMPARE(UiProbe().cellText(s.table(), IndexPath(0, 0)), QStringLiteral("Subject: big"));
        QVERIFY(UiProbe().cellDetailText(s.table(), IndexPath(0, 0)).startsWith(QLatin1String("Message size: ")));
        QVERIFY(Screenshots::save(s.h.delegate->window(), QStringLiteral("big-mail-dialog"), Idiom::Phone));

        QVERIFY(UiProbe().pressButton(QStringLiteral("Send")));
        QVERIFY(s.h.waitUntilDone(s.screen));
        QCOMPARE(uploadedRecords(s.h.relayAccount()),
                 (QStringList{"message", "message", "sync.eml"}));
        QVERIFY(s.heldFiles().isEmpty());
        QVERIFY(s.h.folder(Mailbox::Outbox).isEmpty());
        QCOMPARE(s.h.subjects(Mailbox::SentMail).size(), 2);
    }

    // Cancel ends the session as the question says: nothing is sent or
    // received, the queued request waits for the next session and the held
    // message is back among the unsent.
    void cancelSendsNothingAndKeepsTheQueue()
    {
        HeldSession s;
        s.h.queueIncoming(QStringLiteral("W1"), QStringLiteral("Waiting"), "Waiting at the relay");
        QVERIFY(s.startAndWaitForQuestion());
        const auto *description = s.screen->bigVC()->findChild<QLabel *>(QStringLiteral("description"));
        QVERIFY(description);
        QVERIFY2(description->text().contains(QLatin1String("Cancel ends this session before the call: nothing is "
                                                            "sent or received")),
                 qPrintable(description->text()));
        QVERIFY(UiProbe().pressButton(QStringLiteral("Cancel")));
        QVERIFY(s.h.waitUntilDone(s.screen));
        QVERIFY(s.h.relay.transcripts().isEmpty());
        QVERIFY(s.h.folder(Mailbox::Inbox).isEmpty());
        QVERIFY(s.screen->statusText().contains(QLatin1String("canceling sending of mail...")));
        QVERIFY(s.h.relayAccount().uploads.isEmpty());
        QVERIFY(QFileInfo::exists(s.h.outbound() + QStringLiteral("/sync.eml")));
        QVERIFY(s.heldFiles().isEmpty());
        QCOMPARE(s.big.status(), int(MessageStatus::Unsent));
        QVERIFY(s.small.status() != MessageStatus::Packed);
        QCOMPARE(s.h.folder(Mailbox::Outbox).size(), 2);
        QVERIFY(QDir(s.h.outbound()).entryList({QStringLiteral("*.bz2")}, QDir::Files).isEmpty());
    }

    // Skipping the only held message closes the list; the rest goes.
    void skippingEveryRowSendsTheRest()
    {
        HeldSession s;
        QVERIFY(s.startAndWaitForQuestion());
        s.screen->heldMailList()->commitEditingStyle(s.table(), TableViewCell::EditingStyle::Delete, IndexPath(0, 0));
        QVERIFY(s.h.waitUntilDone(s.screen));
        QCOMPARE(uploadedRecords(s.h.relayAccount()), (QStringList{"message", "sync.eml"}));
        QCOMPARE(s.h.subjects(Mailbox::Outbox), QStringList{"big"});
        QCOMPARE(s.big.status(), int(MessageStatus::Unsent));
        QVERIFY(s.heldFiles().isEmpty());
    }

    // On a tablet the question stands in the middle of the window where every
    // other alert shows, under a heading; a long subject ends in "…" and the
    // size reads in kB or MB.
    void tabletQuestionStandsWhereAlertsDo()
    {
        HeldSession s(Idiom::Tablet);
        s.bigSubject = QStringLiteral("Charts and the full crew list for the long passage ").repeated(4);
        QVERIFY(s.startAndWaitForQuestion());
        QVERIFY(UiProbe().popover());
        QWidget *window = s.h.delegate->window();
        bigMailVC *dialog = s.screen->bigVC();
        const QRect box(dialog->mapTo(window, QPoint(0, 0)), dialog->size());
        QVERIFY(window->rect().contains(box));
        QVERIFY2((box.center() - window->rect().center()).manhattanLength() < 40,
                 qPrintable(QStringLiteral("dialog at %1,%2").arg(box.x()).arg(box.y())));
        auto *heading = dialog->findChild<QLabel *>(QStringLiteral("heading"));
        QVERIFY(heading && heading->isVisible() && !heading->text().isEmpty());

        TableViewCell *row = UiProbe().cell(s.table(), IndexPath(0, 0));
        QVERIFY(row);
        QCOMPARE(row->title(), QStringLiteral("Subject: ") + s.bigSubject);
        auto *subject = qobject_cast<ElidingLabel *>(row->textLabel());
        QVERIFY(subject && subject->shownLines().constFirst().endsWith(QStringLiteral("…")));
        static const QRegularExpression readable(QStringLiteral("^Message size: \\d+(\\.\\d)? (kB|MB)$"));
        const QString detail = UiProbe().cellDetailText(s.table(), IndexPath(0, 0));
        QVERIFY2(readable.match(detail).hasMatch(), qPrintable(detail));
        QCOMPARE(ScreenGeometry::misplacedControls(window), QStringList{});
        QVERIFY(Screenshots::save(window, QStringLiteral("big-mail-dialog-long"), Idiom::Tablet));

        QVERIFY(UiProbe().pressButton(QStringLiteral("Cancel")));
        QVERIFY(s.h.waitUntilDone(s.screen));
        QCOMPARE(s.big.status(), int(MessageStatus::Unsent));
    }

    void questionIsOnePanelOverTheScreen_data()
    {
        QTest::addColumn<Idiom>("idiom");
        QTest::newRow("phone") << Idiom::Phone;
        QTest::newRow("tablet") << Idiom::Tablet;
    }

    // The question is a panel of its own over the session screen, whole in
    // the window with both its buttons, and its Cancel is the only one in
    // sight; on the tablet the session log under it is dimmed. Once
    // answered, the session's own button is back.
    void questionIsOnePanelOverTheScreen()
    {
        QFETCH(Idiom, idiom);
        HeldSession s(idiom);
        QVERIFY(s.startAndWaitForQuestion());
        QWidget *window = s.h.delegate->window();
        bigMailVC *dialog = s.screen->bigVC();
        const auto inWindow = [window](const QWidget *widget) {
            return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
        };
        const QRect panel = inWindow(dialog);
        QVERIFY(window->rect().contains(panel));
        for (QWidget *button : {static_cast<QWidget *>(dialog->cancelButton()), static_cast<QWidget *>(dialog->sendButton())}) {
            QVERIFY(button->isVisible());
            QVERIFY2(panel.contains(inWindow(button)), qPrintable(button->objectName() + " lies outside the panel"));
        }
        QList<QAbstractButton *> cancels;
        for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
            if (button->isVisible() && button->text() == QStringLiteral("Cancel"))
                cancels << button;
        }
        QCOMPARE(cancels, (QList<QAbstractButton *>{dialog->cancelButton()}));

        if (idiom == Idiom::Tablet) {
            // A point of the log beside the panel: white when nothing lies over it.
            auto *log = s.screen->findChild<QWidget *>(QStringLiteral("statusTextView"));
            QVERIFY(log);
            const QRect logRect = inWindow(log);
            const QPoint beside(logRect.left() + 10, logRect.center().y());
            QVERIFY(!panel.contains(beside));
            const QColor seen = window->grab().toImage().pixelColor(beside);
            QVERIFY2(seen.lightness() < 230, qPrintable(QStringLiteral("the log beside the panel is %1").arg(seen.name())));
        }

        QVERIFY(UiProbe().pressButton(QStringLiteral("Cancel")));
        QVERIFY(s.h.waitUntilDone(s.screen));
        auto *sessionButton = s.screen->findChild<QPushButton *>(QStringLiteral("cancelButton"));
        QVERIFY(sessionButton);
        QTRY_VERIFY_WITH_TIMEOUT(sessionButton->isVisible(), 30000);
    }

    // On a tablet the question is a popover; a tap beside it cancels.
    void tabletTapBesideTheDialogCancels()
    {
        HeldSession s(Idiom::Tablet);
        QVERIFY(s.startAndWaitForQuestion());
        QVERIFY(UiProbe().popover());
        QVERIFY(Screenshots::save(s.h.delegate->window(), QStringLiteral("big-mail-dialog"), Idiom::Tablet));
        QVERIFY(UiProbe().tapOutsidePopover());
        QVERIFY(s.h.waitUntilDone(s.screen));
        QVERIFY(s.h.relayAccount().uploads.isEmpty());
        QVERIFY(QFileInfo::exists(s.h.outbound() + QStringLiteral("/sync.eml")));
        QCOMPARE(s.big.status(), int(MessageStatus::Unsent));
    }
};

QTEST_MAIN(BigMailSessionTest)
#include "tst_bigmail.moc"
