/*
 * Drives one outgoing and one incoming message through the mail screens, with MailSessionHarness
 * supplying the app, its folders and a fake relay account, and UiProbe tapping rows and pressing
 * buttons by their titles. The single test slot composes a message with a resampled photo and a
 * text document, queues it in the Outbox, runs a Send/Receive session from the folder list's
 * action sheet, then reads the relay's uploads back with MimeMessage and compares them with what
 * was typed and attached. Order matters: the photo bytes are read from the Outbox folder before
 * the session moves the message, so they can be compared with what the relay got.
 */
#include "app/homeViewController.h"
#include "formats/MimeMessage.h"
#include "screens/mail/composeMessageVC.h"
#include "screens/mail/folderTableViewCell.h"
#include "screens/mail/mailBoxVC.h"
#include "screens/mail/mailCommanderiPhoneVC.h"
#include "screens/mail/myMessageField.h"
#include "support/MailSessionHarness.h"
#include "support/UiProbe.h"
#include "ui/CountBadge.h"
#include "ui/MainWindow.h"
#include "ui/NavigationController.h"
#include "ui/myPickerTextField.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

// A message's whole road through the screens: written on the compose screen
// with a photo and a document, put into the Outbox, sent by a session started
// from the folder list's sheet, received by the relay as a bundle whose record
// reads back to what was written; the same session's incoming mail lands in
// the Inbox with its badge.
class MailRoadTest : public QObject
{
    Q_OBJECT

    using Tag = myMessageField::Tag;

    // Returns an empty array when the file cannot be opened, so a missing file fails the later
    // emptiness and byte comparisons.
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Looks the row up by mailbox index instead of assuming rows follow the Mailbox order; returns
    // null when no folder has that index or the cell is not a folderTableViewCell.
    static folderTableViewCell *folderRow(const UiProbe &probe, mailBoxVC *list, int index)
    {
        const QList<Mailbox> folders = list->mailboxes();
        // Row numbers of section 0 follow the order of mailboxes(), so the list position is the
        // table row.
        for (int row = 0; row < folders.size(); ++row) {
            if (folders[row].index() == index)
                return qobject_cast<folderTableViewCell *>(probe.cell(list->tableView(), {0, row}));
        }
        return nullptr;
    }

    // The messages of the relay's uploads, read back with the MIME library.
    static QList<std::shared_ptr<MimeMessage>> uploadedMessages(const FakeRelayAccount &account, QTemporaryDir &dir)
    {
        // Each record is written to its own .eml file because MimeMessage loads from a path; any
        // failure along the way returns an empty list, which the caller's check for exactly one
        // message then rejects.
        QList<std::shared_ptr<MimeMessage>> messages;
        // Counts across all uploads so file names never repeat: two uploads of one record each
        // give record1.eml and record2.eml.
        int n = 0;
        for (const QByteArray &upload : account.uploads) {
            const auto records = MailSessionHarness::uploadRecords(upload);
            if (!records)
                return {};
            for (const auto &[header, bytes] : *records) {
                const QString path = dir.filePath(QStringLiteral("record%1.eml").arg(++n));
                QFile file(path);
                // A short write counts as a failure, so a truncated record is never parsed.
                if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                    return {};
                // Closed before loading so the written bytes are on disk when load reads the same
                // path.
                file.close();
                auto message = std::make_shared<MimeMessage>();
                if (!message->load(path))
                    return {};
                messages.append(message);
            }
        }
        return messages;
    }

private Q_SLOTS:
    void composedMailLeavesAndIncomingMailArrives()
    {
        MailSessionHarness h;
        QVERIFY(h.isReady());
        QApplication::setActiveWindow(h.delegate->window());
        // With these settings the 1600×1200 photo is expected back as 640×480: the longer side
        // goes from 1600 to 640, a factor of 0.4, and 1200 × 0.4 gives 480.
        h.delegate->defaults().set(QStringLiteral("resample_images"), true);
        h.delegate->defaults().set(QStringLiteral("image_pixels"), QStringLiteral("640"));
        h.delegate->defaults().set(QStringLiteral("image_quality"), QStringLiteral("70"));
        // Queued before the session starts, so the same Send/Receive both sends the composed
        // message and receives this one.
        h.queueIncoming(QStringLiteral("R2001"), QStringLiteral("Harbour news"), "The fuel dock opens at six.\r\n");
        const QString document = h.env.dataRoot() + QStringLiteral("/passage-plan.txt");
        const QByteArray documentBytes = "Day 1: Horta to Flores, 130 nm.\nDay 2: lay day.\n";
        {
            QFile file(document);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(documentBytes);
        }
        QImage photo(1600, 1200, QImage::Format_RGB32);
        photo.fill(QColor(30, 90, 160));

        // Home → Mail → New Message.
        const UiProbe probe(h.delegate->window());
        NavigationController *navigation = h.delegate->navigationController();
        auto *home = qobject_cast<homeViewController *>(h.delegate->homeViewController());
        // Row 0 of the home table opens the folder list, which becomes the top view controller.
        QVERIFY(probe.tapRow(home->myTableView(), {0, 0}));
        auto *list = qobject_cast<mailBoxVC *>(navigation->topViewController());
        QVERIFY(list);
        QVERIFY(probe.pressButton(QStringLiteral("New Message")));
        auto *compose = qobject_cast<composeMessageVC *>(navigation->topViewController());
        QVERIFY(compose);

        myPickerTextField *to = compose->fieldView(Tag::ToTag);
        to->setFocus();
        QTest::keyClicks(to, QStringLiteral("Bob Stone <bob@example.net>"));
        // The check below expects the field to have turned the typed text into one cell per
        // address, the named one included.
        QTest::keyClicks(to, QStringLiteral("cy@example.org "));
        QCOMPARE(to->cellViews().size(), 2);
        compose->fieldView(Tag::SubjectTag)->setFocus();
        QTest::keyClicks(compose->fieldView(Tag::SubjectTag), QStringLiteral("Passage plan"));
        compose->textEditor()->setFocus();
        QTest::keyClicks(compose->textEditor(), QStringLiteral("Plan and a picture of the harbour."));
        QVERIFY(compose->addPhoto(photo));
        QVERIFY(compose->didSelectDocument(document));
        // Pressing the button both queues the message and pops the compose screen back to the
        // folder list.
        QVERIFY(probe.pressButton(QStringLiteral("To Outbox")));
        QCOMPARE(navigation->topViewController(), list);

        QCOMPARE(h.folder(Mailbox::Outbox).size(), 1);
        const Message_qPort queued = h.folder(Mailbox::Outbox).first();
        const QString folderPath = queued.theAttachmentFolder().filePath();
        // These are the resampled bytes as stored with the queued message; the relay must receive
        // them unchanged.
        const QByteArray photoBytes = readFile(folderPath + QStringLiteral("/image1.jpg"));
        QVERIFY(!photoBytes.isEmpty());
        // Before the session the Outbox badge counts the queued message and the Inbox shows no
        // badge.
        QCOMPARE(folderRow(probe, list, Mailbox::Outbox)->badge()->text(), QStringLiteral("1"));
        QCOMPARE(folderRow(probe, list, Mailbox::Inbox)->badge()->text(), QString());

        // The folder list's sheet starts the session.
        QVERIFY(probe.pressButton(QStringLiteral("Send/Receive")));
        QVERIFY(probe.pressActionSheetButton(QStringLiteral("Send/Receive Mail")));
        auto *session = qobject_cast<mailCommanderiPhoneVC *>(navigation->presentedViewController());
        QVERIFY(session);
        // Waits for the session to finish, then for the one queued incoming message to appear in
        // the Inbox, before dismissing the presented session screen.
        QVERIFY(h.waitUntilDone(session));
        QVERIFY(h.waitForInbox(1));
        QVERIFY(h.close(session));

        // What the relay received reads back to what was written.
        QTemporaryDir dir;
        const QList<std::shared_ptr<MimeMessage>> uploaded = uploadedMessages(h.relayAccount(), dir);
        QCOMPARE(uploaded.size(), 1);
        const MimeMessage &sent = *uploaded.first();
        QStringList recipients;
        for (const MimeAddress &address : sent.to())
            recipients << address.address;
        QCOMPARE(recipients, QStringList({"bob@example.net", "cy@example.org"}));
        // The display name typed with the first address travels with it in the header.
        QCOMPARE(sent.to().first().name.value_or(QString()), QStringLiteral("Bob Stone"));
        QCOMPARE(sent.subject().value_or(QString()), QStringLiteral("Passage plan"));
        QCOMPARE(sent.textBody().value_or(QString()).trimmed(), QStringLiteral("Plan and a picture of the harbour."));
        QMap<QString, QByteArray> files;
        // Keyed by the attachment's original name; QMap keeps keys sorted, so the list comparison
        // below does not depend on part order.
        for (const MimeAttachment &attachment : sent.attachments()) {
            const QString path = dir.filePath(attachment.fileName);
            QVERIFY(attachment.part.save(path));
            files.insert(attachment.originalName, readFile(path));
        }
        QCOMPARE(files.keys(), QStringList({"image1.jpg", "passage-plan.txt"}));
        QCOMPARE(files.value(QStringLiteral("passage-plan.txt")), documentBytes);
        // Byte equality with the Outbox copy shows sending did not re-encode the photo.
        QCOMPARE(files.value(QStringLiteral("image1.jpg")), photoBytes);
        QImage scaled;
        QVERIFY(scaled.loadFromData(photoBytes, "JPG"));
        QCOMPARE(scaled.size(), QSize(640, 480));

        // The message moved to Sent Mail; the incoming mail waits in the Inbox.
        QVERIFY(h.folder(Mailbox::Outbox).isEmpty());
        QCOMPARE(h.subjects(Mailbox::SentMail), QStringList{"Passage plan"});
        QCOMPARE(h.subjects(Mailbox::Inbox), QStringList{"Harbour news"});
        // Polls for up to 30 seconds, since the badge may be updated after the Inbox contents are
        // already visible.
        QTRY_COMPARE_WITH_TIMEOUT(folderRow(probe, list, Mailbox::Inbox)->badge()->text(), QStringLiteral("1"), 30000);
        QCOMPARE(folderRow(probe, list, Mailbox::Outbox)->badge()->text(), QString());
    }
};

QTEST_MAIN(MailRoadTest)
#include "tst_mailroad.moc"
