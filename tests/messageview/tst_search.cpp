// Searching the store as the user types: each toggle, case and accents, an
// address only in Cc, a word only in an HTML body; results oldest first.
#include "messageview/MessageViewFixture.h"
#include "formats/MimeLibrary.h"
#include "screens/mail/mailFolderCell.h"
#include "screens/mail/searchMessageVC.h"
#include "screens/mail/webviewForAttachment.h"
#include "support/Screenshots.h"
#include "ui/BarButtonItem.h"
#include "ui/TableView.h"
#include "ui/WebView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

namespace {

// Names and addresses are UTF-8 C strings converted by add(); an empty name leaves a correspondent
// known only by address.
struct Person
{
    const char *name;
    const char *address;
};

class SearchFixture : public MessageViewFixture
{
public:
    using MessageViewFixture::MessageViewFixture;

    // Inserts a message with a sender, one To recipient and at most one Cc recipient, but does not
    // save, so callers call context().save() before searching. A null body or html leaves that
    // field unset, and the send time is noon of the given day.
    Message_qPort add(const QString &subject, Person from, Person to, std::optional<Person> cc, const char *body,
                      const char *html, QDate sent, int status, int folder = Mailbox::Inbox)
    {
        const auto m = context().insert<Message_qPort>();
        m.setSubjectLine(subject);
        if (body)
            m.setMessageBody(QString::fromUtf8(body));
        if (html)
            m.setMessageBodyHTML(QString::fromUtf8(html));
        m.setDateSent(QDateTime(sent, QTime(12, 0)));
        m.setStatus(status);
        // folder is an index for fetchMailboxAtIndex; the query rows find mail in the Inbox, Trash
        // and BigMail alike.
        m.setMailbox(delegate().fetchMailboxAtIndex(folder));
        const auto sender = context().insert<fromAddress>();
        sender.setName(QString::fromUtf8(from.name));
        sender.setEmailAddress(QString::fromUtf8(from.address));
        // The sender is set on the message, while the recipients below point at the message
        // through setMessage.
        m.setFromAddressee(sender);
        const auto recipient = context().insert<addressee>();
        recipient.setName(QString::fromUtf8(to.name));
        recipient.setEmailAddress(QString::fromUtf8(to.address));
        recipient.setMessage(m);
        // The "Cc with To off" row shows that a ccAddressee is matched under the To toggle.
        if (cc) {
            const auto copy = context().insert<ccAddressee>();
            copy.setName(QString::fromUtf8(cc->name));
            copy.setEmailAddress(QString::fromUtf8(cc->address));
            copy.setMessage(m);
        }
        return m;
    }

    // Four messages of different folders and kinds.
    bool addMessages()
    {
        // By send date the four run Large photos (1 Feb), Crème brûlée (1 Mar), the nameless Trash
        // message (2 Mar), Weekly Bulletin (3 Mar), which is the oldest-first order the rows
        // expect.
        add(QStringLiteral("Weekly Bulletin"), {"News", "news@example.com"}, {"Jane", "jane@example.org"}, {},
            "news of the week", nullptr, QDate(2026, 3, 3), 1);
        add(QStringLiteral("Crème brûlée recipe"), {"Éloïse", "eloise@cuisine.fr"}, {"Bob", "bob@example.net"},
            Person{"Zoë", "zoe@only-cc.org"}, "Ingredients", nullptr, QDate(2026, 3, 1), 2);
        // No subject, no plain body and no sender name: only its addresses or its HTML can find
        // it.
        add(QString(), {"", "anon@x.org"}, {"", "jane@example.org"}, {}, nullptr,
            "<html><body><p>Secret HARBOUR plans</p></body></html>", QDate(2026, 3, 2), 2, Mailbox::Trash);
        // No body at all, and it sits in BigMail: only its subject and addresses can find it.
        add(QStringLiteral("Large photos"), {"Pat", "pat@x.org"}, {"", "jane@example.org"}, {}, nullptr, nullptr,
            QDate(2026, 2, 1), 1, Mailbox::BigMail);
        // Returns whether the save succeeded, which callers verify.
        return context().save();
    }

    // Pushes without animation and returns nullptr if the navigation controller refuses the push.
    searchMessageVC *openSearch()
    {
        auto *screen = new searchMessageVC(services());
        return delegate().navigationController()->pushViewController(screen, false) ? screen : nullptr;
    }

    // An empty subject becomes "No subject", the label result rows show, so expectations can name
    // the nameless message.
    static QStringList subjects(const QList<Message_qPort> &messages)
    {
        QStringList list;
        for (const Message_qPort &m : messages)
            list << (m.subjectLine().isEmpty() ? QStringLiteral("No subject") : m.subjectLine());
        return list;
    }
};

} // namespace

class SearchTest : public QObject
{
    Q_OBJECT

    MimeLibrary m_mime;

private Q_SLOTS:
    void queries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("off"); // the toggles switched off: S(ubject) T(o) F(rom) B(ody)
        QTest::addColumn<QStringList>("found");
        const QStringList bulletin{"Weekly Bulletin"}, creme{"Crème brûlée recipe"};
        QTest::newRow("capitals") << "BULLETIN" << "" << bulletin;
        // Accents are folded both ways: this plain query finds accented text, and the next one,
        // upper-case and accented, finds the sender Éloïse.
        QTest::newRow("without accents") << "creme brulee" << "" << creme;
        QTest::newRow("accented query") << "ÉLOÏSE" << "" << creme;
        QTest::newRow("sender only") << "eloise" << "STB" << creme;
        QTest::newRow("sender switched off") << "eloise" << "F" << QStringList();
        QTest::newRow("address only in Cc") << "only-cc" << "SFB" << creme;
        QTest::newRow("Cc with To off") << "only-cc" << "T" << QStringList();
        // Only the HTML of the Trash message holds "harbour", so HTML is searched under the Body
        // toggle.
        QTest::newRow("word only in HTML") << "harbour" << "STF" << QStringList{"No subject"};
        QTest::newRow("HTML with body off") << "harbour" << "B" << QStringList();
        // "example" occurs in an address of all four messages, so this row pins the whole order.
        QTest::newRow("oldest first") << "example" << "" << QStringList{"Large photos", "Crème brûlée recipe",
                                                                         "No subject", "Weekly Bulletin"};
        QTest::newRow("several fields, once") << "news" << "" << bulletin;
        QTest::newRow("big-mail stub") << "photos" << "" << QStringList{"Large photos"};
        QTest::newRow("all off") << "bulletin" << "STFB" << QStringList();
        QTest::newRow("percent is no wildcard") << "%" << "" << QStringList();
    }

    // The spy is made after the toggles, so the one resultsChanged waited for belongs to the typed
    // text.
    void queries()
    {
        QFETCH(QString, text);
        QFETCH(QString, off);
        QFETCH(QStringList, found);
        SearchFixture f;
        QVERIFY(f.addMessages());
        searchMessageVC *screen = f.openSearch();
        const QString letters = QStringLiteral("STFB");
        // Letter i maps straight to Field(i), which relies on the enum running Subject, To, From,
        // Body from 0.
        for (qsizetype i = 0; i < letters.size(); ++i) {
            if (off.contains(letters.at(i)))
                screen->toggleButton(searchMessageVC::Field(i));
        }
        QSignalSpy searched(screen, &searchMessageVC::resultsChanged);
        screen->doSearch(text);
        QTRY_COMPARE_WITH_TIMEOUT(searched.count(), 1, 30000);
        QCOMPARE(SearchFixture::subjects(screen->messages()), found);
        // The table must hold exactly one row per result, so the view follows the data.
        QCOMPARE(screen->theTableView()->numberOfRows(0), found.size());
    }

    // Uses an empty store: To starts on, with the mark before its title, and pressing it by each
    // title flips both the title and the setting.
    void togglesCarryTheirMark()
    {
        SearchFixture f;
        searchMessageVC *screen = f.openSearch();
        QCOMPARE(screen->button(searchMessageVC::To)->title(), QStringLiteral("\u2713 To"));
        QVERIFY(f.app.probe().pressButton(QStringLiteral("\u2713 To")));
        QCOMPARE(screen->button(searchMessageVC::To)->title(), QStringLiteral("To"));
        QVERIFY(!screen->setting(searchMessageVC::To));
        QVERIFY(f.app.probe().pressButton(QStringLiteral("To")));
        QCOMPARE(screen->button(searchMessageVC::To)->title(), QStringLiteral("\u2713 To"));
        QVERIFY(screen->setting(searchMessageVC::To));
    }

    // A toggle does the same however it is pressed: by the pointer, or by a
    // screen reader's toggle action (which sends no click). The search follows what the button shows, and the item, the
    // button and its accessible state agree.
    void togglesFilterHoweverPressed_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("pointer click") << "click";
        QTest::newRow("accessible toggle action") << "toggle";
    }

    void togglesFilterHoweverPressed()
    {
        QFETCH(QString, how);
        SearchFixture f;
        QVERIFY(f.addMessages());
        searchMessageVC *screen = f.openSearch();
        QTest::keyClicks(screen->theSearchBar(), QStringLiteral("Jane"));
        // "Jane" matches three messages by their To address. Waiting until no search runs keeps
        // that search from being counted by a later spy.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isSearching() && screen->theTableView()->numberOfRows(0) == 3, 30000);

        // QVERIFY and QTRY_COMPARE here return only from the lambda, hence the currentTestFailed
        // check after each press.
        const auto press = [&](searchMessageVC::Field field) {
            auto *widget = qobject_cast<QAbstractButton *>(screen->button(field)->widget());
            QVERIFY(widget);
            const bool before = widget->isChecked();
            QSignalSpy searched(screen, &searchMessageVC::resultsChanged);
            if (how == QLatin1String("click")) {
                QTest::mouseClick(widget, Qt::LeftButton);
            } else {
                // The accessible toggle action changes the button without any mouse event, yet the
                // same single new search is expected.
                QAccessibleInterface *button = QAccessible::queryAccessibleInterface(widget);
                QVERIFY(button && button->actionInterface());
                const QString action = QAccessibleActionInterface::toggleAction();
                QVERIFY(button->actionInterface()->actionNames().contains(action));
                button->actionInterface()->doAction(action);
            }
            QTRY_COMPARE_WITH_TIMEOUT(searched.count(), 1, 30000);
            QCOMPARE(widget->isChecked(), !before);
            QCOMPARE(screen->button(field)->isChecked(), !before);
            QCOMPARE(screen->setting(field), !before);
            QCOMPARE(bool(QAccessible::queryAccessibleInterface(widget)->state().checked), !before);
        };
        // With all four fields off, nothing can match and To loses its mark.
        for (int field = searchMessageVC::Subject; field <= searchMessageVC::Body; ++field) {
            press(searchMessageVC::Field(field));
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(screen->theTableView()->numberOfRows(0), 0);
        QCOMPARE(screen->button(searchMessageVC::To)->title(), QStringLiteral("To"));

        // To alone brings back the three Jane messages.
        press(searchMessageVC::To);
        QCOMPARE(screen->theTableView()->numberOfRows(0), 3);
        QCOMPARE(screen->button(searchMessageVC::To)->title(), QStringLiteral("\u2713 To"));
    }

    // Typing searches; clearing the text keeps the results;
    // rows show the unread dot and "No subject".
    void typingShowsResults()
    {
        SearchFixture f;
        QVERIFY(f.addMessages());
        searchMessageVC *screen = f.openSearch();
        QTest::keyClicks(screen->theSearchBar(), QStringLiteral("Jane"));
        QTRY_COMPARE_WITH_TIMEOUT(screen->theTableView()->numberOfRows(0), 3, 30000);
        const UiProbe probe = f.app.probe();
        // Oldest first: Large photos, the nameless message, Weekly Bulletin; the dots follow their
        // statuses 1, 2, 1.
        const QStringList subjects{"Large photos", "No subject", "Weekly Bulletin"};
        QCOMPARE(SearchFixture::subjects(screen->messages()), subjects);
        const bool dots[] = {true, false, true};
        for (int row = 0; row < 3; ++row) {
            auto *cell = qobject_cast<mailFolderCell *>(probe.cell(screen->theTableView(), IndexPath(0, row)));
            QVERIFY(cell);
            QCOMPARE(cell->showsUnreadMark(), dots[row]);
            // A cell title ends with ", " and the subject, "No subject" included.
            QVERIFY2(cell->title().endsWith(QStringLiteral(", ") + subjects.at(row)), qPrintable(cell->title()));
        }
        QVERIFY(Screenshots::save(f.delegate().window(), QStringLiteral("search"), Idiom::Phone));

        // Neither clearing the text nor pressing Cancel may empty the last three results.
        screen->theSearchBar()->clear();
        // The pause comes from the delegate's timing, giving any reaction to the cleared text time
        // to land before the rows are counted again.
        QTest::qWait(f.delegate().timing().ms(0.5));
        QCOMPARE(screen->theTableView()->numberOfRows(0), 3);
        QVERIFY(f.app.probe().pressButton(QStringLiteral("Cancel")));
        QCOMPARE(screen->theTableView()->numberOfRows(0), 3);
    }

    // A result reads as the row of its folder does: mail the user wrote
    // names its recipients, a draft is never unread, held mail is marked as in
    // its folder, and a subject of a megabyte is cut to one line as the
    // message view cuts it.
    void resultRows_data()
    {
        QTest::addColumn<int>("folder");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("correspondent");
        QTest::addColumn<QString>("shownSubject");
        QTest::addColumn<bool>("unread");
        const QString tides = QStringLiteral("Tide tables");
        QTest::newRow("received") << int(Mailbox::Inbox) << 1 << tides << "Ann Lee" << tides << true;
        // Mail the user wrote shows its recipient as "To: Jane" instead of the sender.
        QTest::newRow("sent") << int(Mailbox::SentMail) << 6 << tides << "To: Jane" << tides << false;
        QTest::newRow("draft") << int(Mailbox::Drafts) << 0 << tides << "To: Jane" << tides << false;
        // Marked in the search as in its folder: held back in the Outbox.
        QTest::newRow("held") << int(Mailbox::Outbox) << 7 << tides << "To: Jane" << tides << true;
        // The row turns each newline into a space and cuts at 500 characters: 41 whole
        // 12-character "Tide tables " plus "Tide tab" (41 × 12 + 8 = 500), then the fixed note.
        QTest::newRow("huge subject") << int(Mailbox::Inbox) << 1 << QStringLiteral("Tide\ntables ").repeated(100000)
                                      << "Ann Lee"
                                      << QStringLiteral("Tide tables ").repeated(42).left(500)
                                             + QStringLiteral("\u2026 (the rest of this field is left out)")
                                      << true;
    }

    // Stores one message from Ann Lee to Jane with the row's folder, status and subject, and finds
    // it by the lower-case "tide".
    void resultRows()
    {
        QFETCH(int, folder);
        QFETCH(int, status);
        QFETCH(QString, subject);
        QFETCH(QString, correspondent);
        QFETCH(QString, shownSubject);
        QFETCH(bool, unread);
        SearchFixture f;
        f.add(subject, {"Ann Lee", "ann@example.net"}, {"Jane", "jane@example.org"}, {}, "Low water at noon", nullptr,
              QDate(2026, 3, 1), status, folder);
        QVERIFY(f.context().save());
        searchMessageVC *screen = f.openSearch();
        QTest::keyClicks(screen->theSearchBar(), QStringLiteral("tide"));
        QTRY_COMPARE_WITH_TIMEOUT(screen->theTableView()->numberOfRows(0), 1, 30000);
        auto *cell = qobject_cast<mailFolderCell *>(f.app.probe().cell(screen->theTableView(), IndexPath(0, 0)));
        QVERIFY(cell);
        QCOMPARE(cell->text(mailFolderCell::Correspondent), correspondent);
        QCOMPARE(cell->text(mailFolderCell::Subject), shownSubject);
        QCOMPARE(cell->showsUnreadMark(), unread);
    }

    void tabletScreenshot()
    {
        SearchFixture f(Idiom::Tablet);
        QVERIFY(f.addMessages());
        searchMessageVC *screen = f.openSearch();
        QTest::keyClicks(screen->theSearchBar(), QStringLiteral("e"));
        // The test waits for at least three rows, not an exact count, before taking the tablet
        // screenshot.
        QTRY_VERIFY_WITH_TIMEOUT(screen->theTableView()->numberOfRows(0) >= 3, 30000);
        QVERIFY(Screenshots::save(f.delegate().window(), QStringLiteral("search"), Idiom::Tablet));
    }

    // A received message with attachments is found by search, opened, and
    // its PDF saved into Documents; opened from the search it has no folder
    // screen, so Reply does nothing, and it is now read.
    void findOpenAndSaveAReceivedAttachment()
    {
        SearchFixture f;
        // Received with status 1, the status of the unread rows; opening it from the results sets
        // it to 2.
        const Message_qPort received = f.receive(MessageViewFixture::fixture("mime/attachments.eml"), "300");
        QVERIFY(received.isValid());
        QCOMPARE(received.status(), 1);
        searchMessageVC *screen = f.openSearch();
        QTest::keyClicks(screen->theSearchBar(), QStringLiteral("papers attached"));
        QTRY_COMPARE_WITH_TIMEOUT(screen->theTableView()->numberOfRows(0), 1, 30000);
        // Tapping the single row must open that very message in theMessageVC.
        QVERIFY(f.app.probe().tapRow(screen->theTableView(), IndexPath(0, 0)));
        auto *view = qobject_cast<theMessageVC *>(f.top());
        QVERIFY(view);
        QCOMPARE(view->theMessage().id(), received.id());
        QCOMPARE(received.status(), 2);

        QString pdf;
        // Waits for the body to be laid out, then keeps the last link, from any fragment of any
        // block, whose href contains .pdf.
        QTRY_VERIFY_WITH_TIMEOUT(!view->bodyView()->document()->isEmpty(), 30000);
        for (QTextBlock block = view->bodyView()->document()->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().anchorHref().contains(QLatin1String(".pdf")))
                    pdf = it.fragment().charFormat().anchorHref();
        QVERIFY(!pdf.isEmpty());
        view->bodyView()->activateLink(pdf);
        QVERIFY(qobject_cast<webviewForAttachment *>(f.top()));
        QVERIFY(f.app.probe().pressButton(QStringLiteral("Save")));
        // Save must write crew_list.pdf into the fixture's documents folder.
        QVERIFY(QFileInfo::exists(f.documents() + QStringLiteral("/crew_list.pdf")));
    }
};

QTEST_MAIN(SearchTest)
#include "tst_search.moc"
