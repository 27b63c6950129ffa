/*
 * Drives the folder contents screen through FolderFixture. Each test stores messages, saves them
 * and opens a folder by tapping, as a user does. It then checks rows, cell texts, accessible
 * names, layout, navigation and what the store holds afterwards. Helpers read a cell's text by row
 * and tag, open a folder that already holds one message, or build a folder screen whose compose
 * and message makers only record what they were asked for. FolderListing is also exercised
 * directly for its paged reading. Tests that change messages end by checking that the context
 * holds no unsaved changes.
 */
#include "common/MessageStatus.h"
#include "mail/FolderFixture.h"
#include "mail/MailDates.h"
#include "screens/mail/mailFolderCell.h"
#include "screens/mail/selectFolderVC.h"
#include "ui/ElidingLabel.h"
#include "support/Screenshots.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/MainWindow.h"
#include "ui/Toolbar.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <tuple>

// The folder contents: rows, opening, deleting, edit mode and its toolbar, and
// the move target list.
class FolderContentsTest : public QObject
{
    Q_OBJECT

    static mailFolderCell *cell(FolderFixture &app, mailFolderVC *screen, int row)
    {
        // Null when the probe gives no cell for that row, or when the cell is not a
        // mailFolderCell.
        return qobject_cast<mailFolderCell *>(app.probe().cell(screen->tableView(), {0, row}));
    }

    static QString text(FolderFixture &app, mailFolderVC *screen, int row, mailFolderCell::Tag tag)
    {
        mailFolderCell *c = cell(app, screen, row);
        // A placeholder instead of null lets a failing QCOMPARE show the missing row in its
        // message rather than crash.
        return c ? c->text(tag) : QStringLiteral("<no row>");
    }

    static QDateTime day(int d)
    {
        // Fixed UTC times that order messages by day. day(1) falls on the same date as
        // StoredMail's default sent time.
        return QDateTime(QDate(2026, 3, d), QTime(9, 30), QTimeZone::utc());
    }

    // The folder of that index, opened as it holds one message.
    static mailFolderVC *openHolding(FolderFixture &app, int index, const StoredMail &mail)
    {
        // The message is added before the save so the folder opens with it. A failed save gives
        // null for the caller's QVERIFY.
        app.add(index, mail);
        return app.save() ? app.openFolder(index) : nullptr;
    }

    // What the folder screens' makers were asked for.
    struct Opened
    {
        QList<ComposeRequest> compose;
        QList<Message_qPort> viewed;
    };

    // A folder screen whose compose and message makers record their requests.
    static mailFolderVC *openRecording(FolderFixture &app, int index, Opened &opened)
    {
        // Starts from the app's own services, so only the two makers differ from a real folder
        // screen.
        FolderScreenServices services = app.delegate->folderScreenServices();
        // Each lambda captures opened by reference, so opened must outlive the screen's use of it;
        // each test keeps it on the stack for the whole test. The bare ViewController returned
        // still gets pushed, which is how tests see that the folder is no longer on top.
        services.makeComposeScreen = [&opened](const ComposeRequest &request, mailFolderVC *) {
            opened.compose.append(request);
            return new ViewController;
        };
        services.makeMessageScreen = [&opened](const Message_qPort &message, mailFolderVC *) {
            opened.viewed.append(message);
            return new ViewController;
        };
        // Built directly rather than through openFolder so the recording services are used. The
        // account and folder are set before the push, which is not animated.
        auto *screen = new mailFolderVC(services);
        screen->setAccount(app.store().mailAccount());
        screen->setFolder(app.folder(index));
        app.navigation()->pushViewController(screen, false);
        return screen;
    }

private Q_SLOTS:
    // Dates read in one known locale's order.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Rows go oldest first by sent time. Inserting days 2, 3, 1 means neither insertion order nor
    // its reverse would pass.
    void rowsOldestFirst()
    {
        FolderFixture app;
        app.add(0, {.subject = "Second", .sent = day(2)});
        app.add(0, {.subject = "Third", .sent = day(3)});
        app.add(0, {.subject = "First", .sent = day(1)});
        QVERIFY(app.save());
        mailFolderVC *inbox = app.openFolder(0);
        QVERIFY(inbox);
        QCOMPARE(inbox->title(), QStringLiteral("Inbox"));
        QCOMPARE(inbox->tableView()->numberOfRows(0), 3);
        QCOMPARE(text(app, inbox, 0, mailFolderCell::Subject), QStringLiteral("First"));
        QCOMPARE(text(app, inbox, 1, mailFolderCell::Subject), QStringLiteral("Second"));
        QCOMPARE(text(app, inbox, 2, mailFolderCell::Subject), QStringLiteral("Third"));
        // Each row is expected at a fixed height of 88.
        QCOMPARE(cell(app, inbox, 0)->height(), 88);
    }

    void rowTexts_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<StoredMail>("mail");
        QTest::addColumn<QString>("correspondent");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");

        // Every row also expects the date "Mar 1, 2026", which comes from StoredMail's default
        // sent time and the en_US locale that initTestCase sets.
        QTest::newRow("sender's name") << 0 << StoredMail{} << "Bob Stone" << "Noon report" << "Wind NE 4, sea slight.";
        // An empty sender name falls back to the address.
        QTest::newRow("sender without name") << 0 << StoredMail{.senderName = ""} << "bob@example.net"
                                             << "Noon report" << "Wind NE 4, sea slight.";
        // The placeholder name counts as no name, so the address shows instead.
        QTest::newRow("sender with the import's placeholder name")
            << 0 << StoredMail{.senderName = "No from name found"} << "bob@example.net" << "Noon report"
            << "Wind NE 4, sea slight.";
        // With both placeholders the row shows "Unknown sender" rather than either one.
        QTest::newRow("sender with placeholders only")
            << 0 << StoredMail{.senderName = "No from name found", .senderAddress = "No from email address specified"}
            << "Unknown sender" << "Noon report" << "Wind NE 4, sea slight.";
        // A null subject shows as "No subject".
        QTest::newRow("no subject") << 0 << StoredMail{.subject = QString()} << "Bob Stone" << "No subject"
                                    << "Wind NE 4, sea slight.";
        // Each line-break character becomes one space, so a CR LF gives two: "Line one", two
        // spaces, then "line two".
        QTest::newRow("body lines on one line") << 4 << StoredMail{.body = "Line one\r\nline two"} << "Bob Stone"
                                                << "Noon report" << "Line one  line two";
        // The same holds for the subject, where the trailing \n leaves a trailing space.
        QTest::newRow("subject lines on one line") << 0 << StoredMail{.subject = "Gale\r\nwarning\n"} << "Bob Stone"
                                                   << "Gale  warning " << "Wind NE 4, sea slight.";
        // Mail the user wrote names whom it goes to, not the user.
        const QList<QPair<QString, QString>> recipients{{"Cy Ray", "cy@example.net"}, {"", "dee@example.net"}};
        const StoredMail written{.senderName = "Ann Lee", .senderAddress = "annl@example.net", .recipients = recipients};
        // Outbox, sent mail and drafts all list recipients joined by ", ", each named where a name
        // is stored and by address otherwise. Each tuple supplies the folder index, the row label
        // and the status.
        for (const auto &[index, name, status] : {std::tuple(2, "outbox", 5), std::tuple(3, "sent mail", 6),
                                                  std::tuple(1, "drafts", 0)}) {
            StoredMail mail = written;
            mail.status = status;
            QTest::addRow("%s recipients", name)
                << index << mail << "To: Cy Ray, dee@example.net" << "Noon report" << "Wind NE 4, sea slight.";
        }
        // A row names whom the mail goes to: a stored name that is another
        // address (as older copies of '"ann@old…" <ann@new…>' were stored)
        // gives way to the address; text a draft kept beside its recipients
        // shows as typed.
        QTest::newRow("outbox recipient named by another address")
            << 2 << StoredMail{.status = 5, .recipients = {{"ann@new.example.net", "ann@old.example.net"}}}
            << "To: ann@old.example.net" << "Noon report" << "Wind NE 4, sea slight.";
        // A recipient with an empty address shows its name text exactly as typed, after the named
        // recipients.
        QTest::newRow("draft text that is no address")
            << 1 << StoredMail{.recipients = {{"Cy Ray", "cy@example.net"}, {"marta at marina, ann@x", ""}}}
            << "To: Cy Ray, marta at marina, ann@x" << "Noon report" << "Wind NE 4, sea slight.";
        // With no recipients the row still shows the "To: " prefix, with nothing after it.
        QTest::newRow("outbox without recipients") << 2 << StoredMail{.status = 5} << "To: " << "Noon report"
                                                   << "Wind NE 4, sea slight.";
    }

    void rowTexts()
    {
        QFETCH(int, index);
        QFETCH(StoredMail, mail);
        QFETCH(QString, correspondent);
        QFETCH(QString, subject);
        QFETCH(QString, body);
        FolderFixture app;
        // openHolding puts the row's mail into the row's folder before opening it.
        mailFolderVC *screen = openHolding(app, index, mail);
        QVERIFY(screen);
        QCOMPARE(text(app, screen, 0, mailFolderCell::Correspondent), correspondent);
        QCOMPARE(text(app, screen, 0, mailFolderCell::Subject), subject);
        QCOMPARE(text(app, screen, 0, mailFolderCell::Body), body);
        // The expected date is the same for every row because no row changes the default sent
        // time.
        QCOMPARE(text(app, screen, 0, mailFolderCell::Date), QStringLiteral("Mar 1, 2026"));
    }

    // A long sender, subject and body fill the row without spilling out of it:
    // one-line parts end in "…", and the preview shows only whole lines, the
    // last of them cut with "…".
    void longTextsStayInsideTheRow_data() { FolderFixture::idiomRows(); }

    void longTextsStayInsideTheRow()
    {
        QFETCH(Idiom, idiom);
        FolderFixture app(idiom);
        // Each text is repeated until it is longer than a row in either idiom can hold: the
        // subject 8 times, the body 12 and the name 6.
        const StoredMail mail{.subject = QStringLiteral("Passage plan and weather routing ").repeated(8),
                              .body = QStringLiteral("The front moves east at twenty knots; expect the wind to veer. ")
                                          .repeated(12),
                              .senderName = QStringLiteral("Bartholomew Fitzgerald-Montgomery ").repeated(6)};
        app.add(0, mail);
        QVERIFY(app.save());
        mailFolderVC *inbox = app.openFolder(0);
        QVERIFY(inbox);
        mailFolderCell *row = cell(app, inbox, 0);
        QVERIFY(row);
        for (const mailFolderCell::Tag tag : {mailFolderCell::Correspondent, mailFolderCell::Subject, mailFolderCell::Body}) {
            auto *part = qobject_cast<ElidingLabel *>(row->label(tag));
            QVERIFY(part);
            // The label's rectangle, in the row's own coordinates, must lie inside the row.
            const QRect inRow(part->mapTo(row, QPoint(0, 0)), part->size());
            QVERIFY2(row->rect().contains(inRow), qPrintable(QString::number(tag)));
            const QStringList lines = part->shownLines();
            // The list keeps only the start of a body: on a wide row all of it may fit.
            const bool whole = lines.join(u' ').simplified() == part->text().simplified();
            // A one-line part must end in "…"; only the body may instead be shown whole.
            QVERIFY2(lines.last().endsWith(QStringLiteral("…")) || (tag == mailFolderCell::Body && whole),
                     qPrintable(lines.last()));
            // n lines need n line spacings less one leading, since no leading follows the last
            // line. For example, 3 lines at spacing 17 and leading 1 need 3 × 17 − 1 = 50 pixels.
            QVERIFY2(int(lines.size()) * part->fontMetrics().lineSpacing() - part->fontMetrics().leading()
                         <= part->height(),
                     qPrintable(QStringLiteral("%1 lines in %2").arg(lines.size()).arg(part->height())));
            // Every shown line, not only the last, must fit within the label's width.
            for (const QString &line : lines)
                QVERIFY(part->fontMetrics().horizontalAdvance(line) <= part->width());
        }
        // The body preview must use at least two lines, so a body cut to one line fails here.
        QVERIFY(qobject_cast<ElidingLabel *>(row->label(mailFolderCell::Body))->shownLines().size() >= 2);
    }

    void unreadMark_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("marked");
        // The same outbox row is tried with each status, so only the status decides whether the
        // mark shows.
        for (int status : {0, 1, 7})
            QTest::addRow("status %d", status) << 2 << status << true;
        for (int status : {2, 5, 6, 8})
            QTest::addRow("status %d", status) << 2 << status << false;
        // A draft is the user's own mail, saved without a status.
        for (int status : {0, 1})
            QTest::addRow("draft of status %d", status) << 1 << status << false;
    }

    void unreadMark()
    {
        QFETCH(int, index);
        QFETCH(int, status);
        QFETCH(bool, marked);
        FolderFixture app;
        mailFolderVC *screen = openHolding(app, index, {.status = status});
        QVERIFY(screen);
        QCOMPARE(cell(app, screen, 0)->showsUnreadMark(), marked);
        // The accessible detail starts with "unread, " exactly when the mark shows, so a screen
        // reader hears the same state.
        QCOMPARE(cell(app, screen, 0)->detail().startsWith(QStringLiteral("unread, ")), marked);
    }

    // A subject, sender or recipient of a megabyte is cut as the message view
    // cuts a header field, and shown on one line: the row draws one line of
    // it, ending in "…", and a screen reader hears its start and that the
    // rest is left out.
    void hugeFieldsAreCut_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<StoredMail>("mail");
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("start");
        // "Storm\r\nwarning " is 15 characters, so 70000 copies make 1,050,000 characters.
        const QString huge = QStringLiteral("Storm\r\nwarning ").repeated(70000); // a megabyte
        // The expected start is the first 500 characters once each CR LF has become two spaces.
        // "Storm  warning " is also 15 characters, so 34 copies (510 characters) more than cover
        // 500.
        const QString start = QStringLiteral("Storm  warning ").repeated(34).left(500);
        QTest::newRow("subject") << 0 << StoredMail{.subject = huge} << int(mailFolderCell::Subject) << start;
        QTest::newRow("sender") << 0 << StoredMail{.senderName = huge} << int(mailFolderCell::Correspondent) << start;
        QTest::newRow("recipient")
            << 3 << StoredMail{.status = 6, .recipients = {{huge, "cy@example.net"}}}
            << int(mailFolderCell::Correspondent) << (QStringLiteral("To: ") + start).left(500);
    }

    void hugeFieldsAreCut()
    {
        QFETCH(int, index);
        QFETCH(StoredMail, mail);
        QFETCH(int, tag);
        QFETCH(QString, start);
        FolderFixture app;
        mailFolderVC *screen = openHolding(app, index, mail);
        QVERIFY(screen);
        mailFolderCell *row = cell(app, screen, 0);
        QVERIFY(row);
        // The cut text is the start followed by "…" and a note that the rest is left out; the
        // row's text must equal it exactly.
        const QString cut = start + QStringLiteral("\u2026 (the rest of this field is left out)");
        QCOMPARE(row->text(mailFolderCell::Tag(tag)), cut);
        auto *part = qobject_cast<ElidingLabel *>(row->label(mailFolderCell::Tag(tag)));
        QVERIFY(part);
        const QStringList lines = part->shownLines();
        // The label draws the cut text on a single line ending in "…".
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().endsWith(QStringLiteral("\u2026")), qPrintable(lines.first()));
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(row);
        QVERIFY(node);
        const QString name = node->text(QAccessible::Name);
        // The accessible name holds the whole cut text. Staying under twice its size shows that
        // the full megabyte is not read out.
        QVERIFY2(name.contains(cut), qPrintable(name.left(80)));
        QVERIFY(name.size() < 2 * cut.size());
    }

    // A row shows its date as every list does: "Today", "Yesterday", else
    // the medium date without time.
    void rowsShowTheListDate_data()
    {
        QTest::addColumn<QDateTime>("sent");
        QTest::addColumn<QString>("shown");
        // "Today" and "Yesterday" rows are built from the clock when the data is made, so they
        // follow the current local date. The earlier row's expected text comes from
        // MailDates::listDate itself, so that row checks the cell uses the same formatting.
        const QDate today = QDate::currentDate();
        QTest::newRow("today") << QDateTime(today, QTime(0, 5)) << "Today";
        QTest::newRow("yesterday") << QDateTime(today.addDays(-1), QTime(23, 0)) << "Yesterday";
        QTest::newRow("earlier") << QDateTime(QDate(2026, 11, 2), QTime(8, 0))
                                 << MailDates::listDate(QDateTime(QDate(2026, 11, 2), QTime(8, 0)));
    }

    void rowsShowTheListDate()
    {
        QFETCH(QDateTime, sent);
        QFETCH(QString, shown);
        FolderFixture app;
        app.add(0, {.subject = QStringLiteral("Dated"), .sent = sent});
        QVERIFY(app.save());
        mailFolderVC *inbox = app.openFolder(0);
        QVERIFY(inbox);
        QCOMPARE(text(app, inbox, 0, mailFolderCell::Date), shown);
    }

    // Rows are read a page at a time: rows past the first page and after a
    // deletion still show their own message.
    void pagesFollowTheFolder()
    {
        FolderFixture app;
        // Two full pages plus five rows, so the last row lies on a third page.
        const int count = FolderListing::kPageSize * 2 + 5;
        for (int i = 0; i < count; ++i)
            app.add(0, {.subject = QStringLiteral("Report %1").arg(i, 3, 10, QLatin1Char('0')),
                        .sent = day(1).addSecs(i * 60)});
        QVERIFY(app.save());
        mailFolderVC *inbox = app.openFolder(0);
        QCOMPARE(inbox->tableView()->numberOfRows(0), count);
        QCOMPARE(text(app, inbox, count - 1, mailFolderCell::Subject),
                 QStringLiteral("Report %1").arg(count - 1, 3, 10, QLatin1Char('0')));
        // Deleting row 3 moves it out of the folder, and later rows shift up by one. Row 3 then
        // shows Report 004, and row kPageSize shows number kPageSize + 1 even across the page
        // boundary.
        inbox->commitEditingStyle(inbox->tableView(), TableViewCell::EditingStyle::Delete, {0, 3});
        QCOMPARE(inbox->tableView()->numberOfRows(0), count - 1);
        QCOMPARE(text(app, inbox, 3, mailFolderCell::Subject), QStringLiteral("Report 004"));
        QCOMPARE(text(app, inbox, FolderListing::kPageSize, mailFolderCell::Subject),
                 QStringLiteral("Report %1").arg(FolderListing::kPageSize + 1, 3, 10, QLatin1Char('0')));
        // Rows before the deleted one keep their own messages.
        QCOMPARE(text(app, inbox, 2, mailFolderCell::Subject), QStringLiteral("Report 002"));
    }

    // Scrolling through a folder longer than the pages kept holds only those
    // (a reload frees them in one go), and a row read again after its page
    // was let go, above or below, is still its own.
    void scrollingALongFolderKeepsOnlyThePagesAroundIt()
    {
        FolderFixture app;
        // kPagesKept + 4 full pages plus 5 rows, so reading every row must let earlier pages go.
        const int count = FolderListing::kPageSize * (FolderListing::kPagesKept + 4) + 5;
        const auto subject = [](int i) { return QStringLiteral("Report %1").arg(i, 5, 10, QLatin1Char('0')); };
        for (int i = 0; i < count; ++i)
            app.add(0, {.subject = subject(i), .sent = day(1).addSecs(i * 60)});
        QVERIFY(app.save());
        // Used without a screen: reload() reads the folder, and row() fetches pages as they are
        // needed.
        FolderListing listing;
        listing.reload(app.folder(0));
        QCOMPARE(listing.count(), count);
        // Reading every row in order must leave exactly kPagesKept pages held.
        for (int row = 0; row < count; ++row) {
            const MessageRow *message = listing.row(row);
            QVERIFY2(message && message->subject == subject(row), qPrintable(subject(row)));
        }
        QCOMPARE(listing.pagesHeld(), FolderListing::kPagesKept);
        // Jumps to the start, the middle, back near the start, to the end and to the last full
        // page before it. Some of these rows lie in pages that were let go and must be read again,
        // and each must still hold its own subject.
        for (int row : {0, count / 2, 1, count - 1, count - FolderListing::kPageSize - 1}) {
            const MessageRow *message = listing.row(row);
            QVERIFY2(message && message->subject == subject(row), qPrintable(subject(row)));
        }
        // After the jumps the number of pages held may be lower, but must not exceed the limit.
        QVERIFY(listing.pagesHeld() <= FolderListing::kPagesKept);
    }

    void choosingAMessageOpensItsScreen_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("compose");
        QTest::newRow("inbox") << 0 << false;
        QTest::newRow("drafts") << 1 << true;
        QTest::newRow("outbox") << 2 << true;
        QTest::newRow("sent mail") << 3 << true;
        QTest::newRow("trash") << 4 << false;
        // Index 6 needs a user folder, which the test adds before adding the message.
        QTest::newRow("user folder") << 6 << false;
    }

    void choosingAMessageOpensItsScreen()
    {
        QFETCH(int, index);
        QFETCH(bool, compose);
        FolderFixture app;
        if (index == 6)
            app.addUserFolder(QStringLiteral("Crew"), 6);
        const Message_qPort message = app.add(index);
        QVERIFY(app.save());
        Opened opened;
        mailFolderVC *screen = openRecording(app, index, opened);
        QVERIFY(app.probe().tapRow(screen->tableView(), {0, 0}));
        // Drafts, outbox and sent mail open compose in Edit mode for that message, while the other
        // folders open the message screen. In either case exactly one maker is asked.
        if (compose) {
            QCOMPARE(opened.compose.size(), 1);
            QCOMPARE(opened.compose.first().kind, ComposeRequest::Edit);
            QCOMPARE(opened.compose.first().message, message);
            QVERIFY(opened.viewed.isEmpty());
        } else {
            QCOMPARE(opened.viewed, QList<Message_qPort>{message});
            QVERIFY(opened.compose.isEmpty());
        }
        // Whichever screen was made is pushed over the folder.
        QVERIFY(app.navigation()->topViewController() != screen);
    }

    // Reply and forward from the message view: it goes, compose comes.
    void replyReplacesTheMessageView_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("kind");
        QTest::newRow("reply") << 0 << int(ComposeRequest::Reply);
        QTest::newRow("reply all") << 1 << int(ComposeRequest::ReplyAll);
        QTest::newRow("forward") << 2 << int(ComposeRequest::Forward);
        QTest::newRow("edit") << 3 << int(ComposeRequest::Edit);
    }

    void replyReplacesTheMessageView()
    {
        QFETCH(int, operation);
        QFETCH(int, kind);
        FolderFixture app;
        const Message_qPort message = app.add(0);
        QVERIFY(app.save());
        Opened opened;
        mailFolderVC *screen = openRecording(app, 0, opened);
        QVERIFY(app.probe().tapRow(screen->tableView(), {0, 0}));
        // The message view that the tap pushed; reply, forward and edit must take it off the
        // stack.
        ViewController *messageView = app.navigation()->topViewController();
        switch (operation) {
        case 0: screen->reply(message, false); break;
        case 1: screen->reply(message, true); break;
        case 2: screen->forward(message); break;
        default: screen->edit(message); break;
        }
        QCOMPARE(opened.compose.size(), 1);
        QCOMPARE(int(opened.compose.first().kind), kind);
        // Home, the folder, the compose screen.
        QCOMPARE(app.navigation()->viewControllers().size(), 3);
        // The message view is replaced rather than stacked under compose, and the folder stays at
        // position 1.
        QVERIFY(!app.navigation()->viewControllers().contains(messageView));
        QCOMPARE(app.navigation()->viewControllers().at(1), screen);
    }

    void deletingMovesToTheTrashAsRead()
    {
        FolderFixture app;
        const Message_qPort message = app.add(0, {.status = 1});
        QVERIFY(app.save());
        mailFolderVC *inbox = app.openFolder(0);
        // Deleting outside the Trash asks nothing: the row goes at once.
        inbox->commitEditingStyle(inbox->tableView(), TableViewCell::EditingStyle::Delete, {0, 0});
        QCOMPARE(inbox->tableView()->numberOfRows(0), 0);
        // The message moves to folder 4 with status 2, and the change is already saved.
        QCOMPARE(message.mailbox(), app.folder(4));
        QCOMPARE(message.status(), 2);
        QVERIFY(!app.context().hasChanges());
    }

    void deletingFromTheTrashRemovesMessageAndFiles()
    {
        FolderFixture app;
        // Builds a Trash message that owns an attachment folder on disk and a nested message.
        // Deleting it must remove all three and the file.
        const Message_qPort message = app.add(4);
        const QString folderName = QStringLiteral("att-1");
        // The folder name is relative: file_path stores it without the application support path in
        // front.
        QVERIFY(QDir(app.env.applicationSupport()).mkpath(folderName));
        QFile file(app.env.applicationSupport() + "/" + folderName + "/notes.txt");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("notes");
        file.close();
        const attachmentFolder files = app.context().insert<attachmentFolder>({{"file_path", folderName}});
        QVERIFY(message.setTheAttachmentFolder(files));
        const Message_qPort inner = app.context().insert<Message_qPort>({{"status", 2}});
        QVERIFY(message.addRfcmessage(inner));
        QVERIFY(app.save());

        mailFolderVC *trash = app.openFolder(4);
        // In the Trash the delete waits for an answer, so the message stays valid until Delete is
        // pressed in the alert.
        trash->commitEditingStyle(trash->tableView(), TableViewCell::EditingStyle::Delete, {0, 0});
        QVERIFY(message.isValid());
        QVERIFY(app.probe().pressAlertButton(QStringLiteral("Delete")));
        QVERIFY(!message.isValid());
        QVERIFY(!inner.isValid());
        QVERIFY(!files.isValid());
        QVERIFY(!QFile::exists(file.fileName()));
        QVERIFY(!app.context().hasChanges());
    }

    void aMissingTrashIsMade()
    {
        FolderFixture app;
        // Folder 4 is deleted before the message is added, so deleting the message must make a new
        // Trash at that index, named "Trash".
        QVERIFY(app.context().deleteObject(app.folder(4)));
        const Message_qPort message = app.add(0);
        QVERIFY(app.save());
        mailFolderVC *inbox = app.openFolder(0);
        inbox->commitEditingStyle(inbox->tableView(), TableViewCell::EditingStyle::Delete, {0, 0});
        // Looked up again after the delete, because the old folder object no longer exists.
        const Mailbox trash = app.folder(4);
        QVERIFY(trash.isValid());
        QCOMPARE(trash.name(), QStringLiteral("Trash"));
        QCOMPARE(message.mailbox(), trash);
    }

    void editModeShowsTheRedToolbar()
    {
        FolderFixture app;
        app.add(0);
        QVERIFY(app.save());
        mailFolderVC *inbox = app.openFolder(0);
        // The table's height before edit mode, used to check that the bar takes exactly 45 from it
        // and gives them back.
        const int fullHeight = inbox->tableView()->height();
        QVERIFY(!inbox->deleteBar()->isVisible());
        QVERIFY(app.probe().pressButton(QStringLiteral("Edit")));
        QVERIFY(inbox->tableView()->isEditing());
        QVERIFY(inbox->deleteBar()->isVisible());
        QCOMPARE(inbox->deleteBar()->height(), 45);
        // QTRY polls until the height settles, giving up after 30 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(inbox->tableView()->height(), fullHeight - 45, 30000);
        // The bar's window colour must be exactly this RGB value.
        QCOMPARE(inbox->deleteBar()->palette().color(QPalette::Window), QColor(0xc8, 0x1e, 0x1e));
        QStringList titles;
        for (BarButtonItem *item : inbox->deleteBar()->items())
            titles << item->title();
        // The item titles in order, with "mark all as read" and "delete all" in lower case.
        QCOMPARE(titles, QStringList({"Cancel", "mark all as read", "delete all"}));

        QVERIFY(app.probe().pressButton(QStringLiteral("Cancel")));
        QVERIFY(!inbox->tableView()->isEditing());
        QVERIFY(!inbox->deleteBar()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(inbox->tableView()->height(), fullHeight, 30000);

        // Leaving the stack leaves edit mode.
        inbox->setEditing(true, false);
        QVERIFY(app.navigation()->popViewController(false));
        QVERIFY(!inbox->isEditing());
    }

    // Only unread mail becomes read: an outgoing message keeps the state its
    // sending depends on.
    void markAllAsReadChangesOnlyUnreadMail_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<QList<int>>("after");
        // In the Inbox, status 1 becomes 2 and the existing 2 stays. Outbox and draft statuses do
        // not change at all.
        QTest::newRow("inbox") << 0 << QList<int>{1, 2, 1} << QList<int>{2, 2, 2};
        QTest::newRow("outbox") << 2 << QList<int>{0, 5, 7, 8} << QList<int>{0, 5, 7, 8};
        QTest::newRow("drafts") << 1 << QList<int>{0} << QList<int>{0};
    }

    void markAllAsReadChangesOnlyUnreadMail()
    {
        QFETCH(int, index);
        QFETCH(QList<int>, before);
        QFETCH(QList<int>, after);
        FolderFixture app;
        QList<Message_qPort> messages;
        for (int i = 0; i < before.size(); ++i)
            messages << app.add(index, {.status = before[i], .sent = day(1 + i)});
        QVERIFY(app.save());
        mailFolderVC *screen = app.openFolder(index);
        QVERIFY(app.probe().pressButton(QStringLiteral("Edit")));
        QVERIFY(app.probe().pressButton(QStringLiteral("mark all as read")));
        QList<int> statuses;
        for (const Message_qPort &message : messages)
            statuses << message.status();
        QCOMPARE(statuses, after);
        // Marking all as read also ends edit mode, saves, and keeps every row.
        QVERIFY(!screen->isEditing());
        QVERIFY(!app.context().hasChanges());
        QCOMPARE(screen->tableView()->numberOfRows(0), before.size());
    }

    void deleteAll_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("inbox") << 0;
        QTest::newRow("trash") << 4;
    }

    void deleteAll()
    {
        QFETCH(int, index);
        FolderFixture app;
        // One message of each status, so both are seen to end at status 2 when moved.
        const QList<Message_qPort> messages{app.add(index, {.status = 1}), app.add(index, {.status = 2})};
        QVERIFY(app.save());
        mailFolderVC *screen = app.openFolder(index);
        QVERIFY(app.probe().pressButton(QStringLiteral("Edit")));
        QVERIFY(app.probe().pressButton(QStringLiteral("delete all")));
        // Only what goes for good is asked about.
        QCOMPARE(bool(app.probe().alert()), index == 4);
        if (index == 4)
            QVERIFY(app.probe().pressAlertButton(QStringLiteral("Delete")));
        QCOMPARE(screen->tableView()->numberOfRows(0), 0);
        QVERIFY(!screen->isEditing());
        for (const Message_qPort &message : messages) {
            // In the Trash the messages are removed; anywhere else they move to the Trash with
            // status 2.
            if (index == 4) {
                QVERIFY(!message.isValid());
            } else {
                QCOMPARE(message.mailbox(), app.folder(4));
                QCOMPARE(message.status(), 2);
            }
        }
        QVERIFY(!app.context().hasChanges());
    }

    // The row of table that has the keyboard focus, or -1.
    static int focusedRow(TableView *table)
    {
        // Walks up from the focus widget to the first TableViewCell, so focus on a child inside a
        // cell counts as that cell.
        for (QWidget *widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
            if (auto *cell = qobject_cast<TableViewCell *>(widget)) {
                const std::optional<IndexPath> path = table->indexPathForCell(cell);
                // A cell that is not in this table gives -1, as does focus outside any cell.
                return path ? path->row : -1;
            }
        }
        return -1;
    }

    // Opening a row with Return and coming back with Escape leaves the focus
    // on that row, in the folder list and in a folder, in both layouts; in
    // the folder, Delete then moves the message just read to the Trash.
    void goingBackFocusesTheRowThatWasOpened_data()
    {
        QTest::addColumn<Idiom>("idiom");
        QTest::addColumn<bool>("folderList");
        QTest::addColumn<int>("row");
        for (Idiom idiom : {Idiom::Phone, Idiom::Tablet}) {
            const char *layout = idiom == Idiom::Phone ? "phone" : "tablet";
            // Six folder list rows and five Inbox rows, matching the five messages stored.
            for (int row = 0; row < 6; ++row)
                QTest::addRow("%s folder list, row %d", layout, row) << idiom << true << row;
            for (int row = 0; row < 5; ++row)
                QTest::addRow("%s Inbox, row %d", layout, row) << idiom << false << row;
        }
    }

    void goingBackFocusesTheRowThatWasOpened()
    {
        QFETCH(Idiom, idiom);
        QFETCH(bool, folderList);
        QFETCH(int, row);
        FolderFixture app(idiom);
        const QStringList subjects{"Noon report", "Crew change", "Barometer this morning", "Fuel", "Ice chart"};
        QList<Message_qPort> messages;
        for (int i = 0; i < subjects.size(); ++i)
            messages << app.add(0, {.status = 1, .subject = subjects[i], .sent = day(i + 1)});
        QVERIFY(app.save());
        // Key clicks need an active window for the focus to land.
        QVERIFY(QTest::qWaitForWindowActive(app.delegate->window()));

        TableView *table = nullptr;
        ViewController *list = nullptr;
        if (folderList) {
            mailBoxVC *folders = app.openFolderList();
            QVERIFY(folders);
            table = folders->tableView();
            list = folders;
        } else {
            mailFolderVC *inbox = app.openFolder(0);
            QVERIFY(inbox);
            table = inbox->tableView();
            list = inbox;
        }
        QVERIFY(row < table->numberOfRows(0));
        TableViewCell *opened = table->cellForRow({0, row});
        QVERIFY(opened);
        // Focus is put on the cell first, so that Return goes to whatever widget then holds the
        // focus.
        opened->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(app.navigation()->topViewController() != list);
        // After Return nothing may hold the focus, in which case Escape goes to the window
        // instead.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : app.delegate->window(),
                        Qt::Key_Escape);
        QCOMPARE(app.navigation()->topViewController(), list);
        QCOMPARE(focusedRow(table), row);
        if (folderList)
            return;

        // Delete on the refocused row moves only that message to the Trash, with status 2; the
        // others stay where they are.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        for (int i = 0; i < messages.size(); ++i)
            QCOMPARE(messages[i].mailbox() == app.folder(4), i == row);
        QCOMPARE(messages[row].status(), 2);
    }

    // Deleting from the Trash is for good: the user is asked first, told how
    // many messages go, and the safe answer is the one Return and Escape give.
    void deletingForGoodIsAskedFirst_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("count");
        for (bool all : {true, false}) {
            // Seven messages are stored, so the alert's message must start with "7 messages" for
            // delete all or "1 message" for a single row.
            const QString count = all ? QStringLiteral("7 messages") : QStringLiteral("1 message");
            const char *what = all ? "delete all" : "one row";
            QTest::addRow("%s, Return", what) << all << "Return" << count;
            QTest::addRow("%s, Escape", what) << all << "Escape" << count;
            QTest::addRow("%s, Cancel", what) << all << "Cancel" << count;
            QTest::addRow("%s, Delete", what) << all << "Delete" << count;
        }
    }

    void deletingForGoodIsAskedFirst()
    {
        QFETCH(bool, all);
        QFETCH(QString, answer);
        QFETCH(QString, count);
        FolderFixture app;
        QList<Message_qPort> messages;
        for (int d = 1; d <= 7; ++d)
            messages << app.add(4, {.subject = QStringLiteral("Barometer %1").arg(d), .sent = day(d)});
        QVERIFY(app.save());
        mailFolderVC *trash = app.openFolder(4);
        QVERIFY(trash);
        QVERIFY(QTest::qWaitForWindowActive(app.delegate->window()));
        if (all) {
            QVERIFY(app.probe().pressButton(QStringLiteral("Edit")));
            QVERIFY(app.probe().pressButton(QStringLiteral("delete all")));
        } else {
            // Deletes row 2, the third message in date order.
            trash->commitEditingStyle(trash->tableView(), TableViewCell::EditingStyle::Delete, {0, 2});
        }
        AlertView *alert = app.probe().alert();
        QVERIFY(alert);
        QVERIFY2(alert->message().startsWith(count), qPrintable(alert->message()));
        // Cancel is both the default button and the button with focus, so Return and Escape both
        // cancel.
        QCOMPARE(alert->buttonTitle(alert->defaultButtonIndex()), QStringLiteral("Cancel"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(alert->button(alert->cancelButtonIndex())));
        for (const Message_qPort &message : std::as_const(messages))
            QVERIFY(message.isValid());

        if (answer == QLatin1String("Return"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        else if (answer == QLatin1String("Escape"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            QVERIFY(app.probe().pressAlertButton(answer));
        // Whatever the answer, the alert is gone afterwards.
        QVERIFY(!app.probe().alert());

        const bool deletes = answer == QLatin1String("Delete");
        for (int i = 0; i < messages.size(); ++i) {
            // Only Delete removes anything: all seven messages for delete all, otherwise the one
            // at row 2. That leaves 0, 6 or 7 rows.
            const bool gone = deletes && (all || i == 2);
            QCOMPARE(!messages[i].isValid(), gone);
        }
        QCOMPARE(trash->tableView()->numberOfRows(0), deletes ? (all ? 0 : 6) : 7);
        QVERIFY(!app.context().hasChanges());
        // The emptied Trash keeps the keyboard on its list, not on Back.
        if (all && deletes) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            // The focus must be the table itself or a widget inside it.
            QVERIFY2(focus == trash->tableView() || trash->tableView()->isAncestorOf(focus),
                     qPrintable(focus->objectName()));
        }
    }

    // The move targets are the Inbox and the user's own folders, less the
    // folder the message is in; with none left, the list says so.
    void moveTargetsAreTheOtherFolders_data()
    {
        QTest::addColumn<QString>("messageFolder");
        QTest::addColumn<bool>("ownFolders");
        QTest::addColumn<QStringList>("targets");
        QTest::newRow("from the Inbox") << "Inbox" << true << QStringList{"Crew", "Harbour"};
        QTest::newRow("from a folder of the user's") << "Crew" << true << QStringList{"Inbox", "Harbour"};
        QTest::newRow("from the Trash") << "Trash" << true << QStringList{"Inbox", "Crew", "Harbour"};
        QTest::newRow("from the Inbox, no folder of the user's") << "Inbox" << false << QStringList();
    }

    void moveTargetsAreTheOtherFolders()
    {
        QFETCH(QString, messageFolder);
        QFETCH(bool, ownFolders);
        QFETCH(QStringList, targets);
        FolderFixture app;
        // The Inbox and the Trash are always present; user folders at indices 6 and 7 are added
        // only when the row asks for them.
        QList<Mailbox> folders{app.folder(Mailbox::Inbox), app.folder(Mailbox::Trash)};
        if (ownFolders)
            folders << app.addUserFolder(QStringLiteral("Crew"), 6) << app.addUserFolder(QStringLiteral("Harbour"), 7);
        QVERIFY(app.save());
        // Finds the message's folder by name among the folders made.
        const auto here = std::find_if(folders.cbegin(), folders.cend(),
                                       [&](const Mailbox &folder) { return folder.name() == messageFolder; });
        QVERIFY(here != folders.cend());
        // The chooser gets the store and the folder to leave out of its list.
        auto *chooser = new selectFolderVC(app.store(), *here);
        QList<Mailbox> chosen;
        // The callback records each chosen folder rather than moving a message.
        chooser->setMessageView([&chosen](const Mailbox &folder) { chosen << folder; });
        QVERIFY(app.navigation()->pushViewController(chooser, false));
        QStringList names;
        for (int r = 0; r < chooser->tableView()->numberOfRows(0); ++r)
            names << app.probe().cellText(chooser->tableView(), {0, r});
        QCOMPARE(names, targets);
        // With targets there must be no footer label; with none, the label must be visible and
        // show the text below.
        auto *said = qobject_cast<QLabel *>(chooser->tableView()->footerView(0));
        if (targets.isEmpty()) {
            QVERIFY(said && said->isVisible());
            QCOMPARE(said->text(), QStringLiteral("There is no other folder to move this message to. Add a folder "
                                                  "of your own with New Folder on the Mail screen."));
            return;
        }
        QVERIFY(!said);
        // Taps the last target and expects exactly that folder to be reported, once.
        QVERIFY(app.probe().tapRow(chooser->tableView(), {0, int(targets.size()) - 1}));
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().name(), targets.last());
    }

    void editBarLeavesTheLastRowWhole_data() { FolderFixture::idiomRows(); }

    // With more rows than the window holds, the last row scrolled into view
    // ends above the edit bar, its Delete button whole and pressable.
    void editBarLeavesTheLastRowWhole()
    {
        QFETCH(Idiom, idiom);
        FolderFixture app(idiom);
        // Twenty messages are more than the window shows in either idiom, so the last row can only
        // be reached by scrolling.
        for (int d = 1; d <= 20; ++d)
            app.add(0, {.subject = QStringLiteral("Message %1").arg(d), .sent = day(d)});
        QVERIFY(app.save());
        mailFolderVC *inbox = app.openFolder(0);
        QVERIFY(inbox);
        QVERIFY(app.probe().pressButton(QStringLiteral("Edit")));
        QWidget *window = app.delegate->window();
        // Both rectangles are taken in window coordinates so they can be compared.
        const QRect bar(inbox->deleteBar()->mapTo(window, QPoint(0, 0)), inbox->deleteBar()->size());
        // As far down as the user can scroll.
        QScrollBar *scroller = inbox->tableView()->verticalScrollBar();
        scroller->setValue(scroller->maximum());
        // The row scrolled to may appear later, so this waits up to 30 seconds for row 19 to exist
        // and be visible.
        QTRY_VERIFY_WITH_TIMEOUT(cell(app, inbox, 19) && cell(app, inbox, 19)->isVisible(), 30000);
        mailFolderCell *lastRow = cell(app, inbox, 19);
        const QRect row(lastRow->mapTo(window, QPoint(0, 0)), lastRow->size());
        // The row must end above the bar's top edge, not merely touch it.
        QVERIFY2(row.bottom() < bar.top(), qPrintable(QStringLiteral("row ends at %1, bar starts at %2")
                                                          .arg(row.bottom())
                                                          .arg(bar.top())));
        QPushButton *remove = nullptr;
        // Keeps the visible button titled "Delete" inside the row; a later match replaces an
        // earlier one.
        for (QPushButton *button : lastRow->findChildren<QPushButton *>()) {
            if (button->isVisible() && button->text() == QStringLiteral("Delete"))
                remove = button;
        }
        QVERIFY(remove);
        const QRect button(remove->mapTo(window, QPoint(0, 0)), remove->size());
        QVERIFY(!button.intersects(bar));
        const QRect table(inbox->tableView()->viewport()->mapTo(window, QPoint(0, 0)),
                          inbox->tableView()->viewport()->size());
        // The button must also lie inside the table's viewport, not be cut off at its edge.
        QVERIFY2(table.contains(button), "the Delete button is cut by the table's edge");
    }

    void screenshots_data() { FolderFixture::idiomRows(); }

    void screenshots()
    {
        QFETCH(Idiom, idiom);
        FolderFixture app(idiom);
        // Three rows cover a message of status 2, a sender with no name and a message with no
        // subject.
        app.add(0, {.status = 2, .subject = "Weather window", .body = "The low moves east; Thursday looks calm.",
                    .senderName = "Harbour Office", .sent = day(1)});
        app.add(0, {.status = 1, .subject = "Crew change", .body = "Marta joins in Horta on the 12th.",
                    .senderName = "", .senderAddress = "marta@example.net", .sent = day(2)});
        app.add(0, {.status = 1, .subject = QString(), .body = "Fuel delivered, 400 l.", .sent = day(3)});
        QVERIFY(app.save());
        mailFolderVC *inbox = app.openFolder(0);
        QVERIFY(inbox);
        // One shot of the plain list and one after entering edit mode, each saved under the idiom.
        QVERIFY(Screenshots::save(app.delegate->window(), QStringLiteral("folder-contents"), idiom));
        QVERIFY(app.probe().pressButton(QStringLiteral("Edit")));
        QVERIFY(Screenshots::save(app.delegate->window(), QStringLiteral("folder-contents-editing"), idiom));
    }
};

QTEST_MAIN(FolderContentsTest)
#include "tst_foldercontents.moc"
