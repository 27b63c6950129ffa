/*
 * Exercises composeMessageVC through ComposeFixture by opening a compose screen and driving it
 * with keys, the clipboard, accessibility actions or direct calls. Each slot builds its own
 * fixture, and open() runs an optional fill callback before pushing the screen. Checks cover three
 * places a message ends up: the tokens on screen, the rows stored in Drafts or the Outbox, and
 * what the Outbox packing writes, read as a parsed MIME message or a raw header. Data-driven slots
 * pair with a _data twin. addLayoutAndModeRows builds the layout rows, and receivedFrom builds
 * received mail from "name|address" strings.
 */
#include "compose/ComposeFixture.h"

#include "formats/MimeLibrary.h"
#include "support/ScreenGeometry.h"
#include "support/Screenshots.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"

#include <QAccessible>
#include <QClipboard>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include <initializer_list>

using Tag = myMessageField::Tag;

namespace {

// A row for each layout with each mode: the columns "idiom" and "mode".
void addLayoutAndModeRows(std::initializer_list<const char *> modes)
{
    // The idiom column holds an int so QTest can store it; modes are kept as QString for
    // comparison with u"" literals.
    QTest::addColumn<int>("idiom");
    QTest::addColumn<QString>("mode");
    // Rows come out as "phone, reply", "tablet, reply" and so on; six modes give twelve rows.
    for (const Idiom idiom : {Idiom::Phone, Idiom::Tablet}) {
        const char *layout = idiom == Idiom::Phone ? "phone" : "tablet";
        for (const char *mode : modes)
            QTest::addRow("%s, %s", layout, mode) << int(idiom) << QString::fromLatin1(mode);
    }
}

// A message in the Inbox as the import stores received mail: the sender and
// the To and Cc recipients each given as "name|address".
Message_qPort receivedFrom(ComposeFixture &f, const QString &sender, const QStringList &to, const QStringList &cc)
{
    const auto people = [](const QStringList &list) {
        QList<Recipient> result;
        for (const QString &person : list)
            result.append({person.section(u'|', 0, -2), person.section(u'|', -1)});
        return result;
    };
    Outgoing received;
    received.subject = QStringLiteral("Anchorage");
    received.status = 1;
    received.to = people(to);
    received.cc = people(cc);
    // The sender is inserted as a separate fromAddress record and linked to the message after
    // addMessage, then the message is placed in the Inbox.
    const Message_qPort message = f.addMessage(received);
    const fromAddress from = f.context().insert<fromAddress>();
    from.setName(sender.section(u'|', 0, -2));
    from.setEmailAddress(sender.section(u'|', -1));
    message.setFromAddressee(from);
    message.setMailbox(f.folder(Mailbox::Inbox));
    // A failed save yields a default Message_qPort, which callers reject with isValid().
    return f.context().save() ? message : Message_qPort();
}

} // namespace

// Every slot and data row constructs a fresh ComposeFixture, so screens, pickers and the window do
// not carry over from one to the next.
class ComposeTest : public QObject
{
    Q_OBJECT

    MimeLibrary m_mime;

private Q_SLOTS:
    void newMessageGoesToTheOutboxAndIsPacked()
    {
        ComposeFixture f;
        QVERIFY(f.isReady());
        composeMessageVC *screen = f.open();
        QCOMPARE(screen->title(), QStringLiteral("New Message"));
        // A new message offers "To Outbox", and it starts with only the To and Subject fields; cc
        // and bcc appear once they hold a recipient.
        QCOMPARE(screen->sendButton()->title(), QStringLiteral("To Outbox"));
        QCOMPARE(screen->fieldTags(), (QList<int>{Tag::ToTag, Tag::SubjectTag}));
        ComposeFixture::type(screen->fieldView(Tag::ToTag), QStringLiteral("Bob Stone <bob@example.net>"));
        ComposeFixture::type(screen->fieldView(Tag::SubjectTag), QStringLiteral("Fuel"));
        screen->textEditor()->setFocus();
        QTest::keyClicks(screen->textEditor(), QStringLiteral("Need 40 litres."));
        QVERIFY(screen->sendButton()->isEnabled());
        // Triggering the send button saves to the Outbox and pops the screen, so the checks below
        // read the stored message.
        screen->sendButton()->trigger();

        QVERIFY(!f.isShowing(screen));
        const QList<Message_qPort> outbox = f.messagesIn(Mailbox::Outbox);
        QCOMPARE(outbox.size(), 1);
        const Message_qPort sent = outbox.first();
        // Status 5 is the value that packedMessagesOpenReadOnly's "queued" row uses; it becomes 8,
        // which that slot calls packed, once the packer has run.
        QCOMPARE(sent.status(), 5);
        QCOMPARE(sent.priority(), 0);
        // useHTML is left unset rather than false on a composed plain message.
        QVERIFY(!sent.useHTML().has_value());
        QCOMPARE(sent.subjectLine(), QStringLiteral("Fuel"));
        QCOMPARE(sent.messageBody(), QStringLiteral("Need 40 litres."));
        QCOMPARE(ComposeFixture::to(sent), QStringList{QStringLiteral("Bob Stone|bob@example.net")});
        QCOMPARE(sent.fromAddressee().name(), QStringLiteral("Ann Lee"));
        // The sender's address is the account's user name, "annl", as it is stored, not a full
        // mail address.
        QCOMPARE(sent.fromAddressee().emailAddress(), QStringLiteral("annl"));
        QVERIFY(sent.dateSent().isValid());
        // Sending stamps the same value as both the sent and the received date.
        QCOMPARE(sent.dateSent(), sent.dateReceived());

        // The next session packs it: a composed message is never left behind
        // for want of a priority.
        const auto mime = f.packOnlyMessage();
        // packOnlyMessage is null unless the packing compresses exactly one record.
        QVERIFY(mime);
        QCOMPARE(mime->subject().value_or(QString()), QStringLiteral("Fuel"));
        QCOMPARE(mime->to().size(), 1);
        QCOMPARE(mime->to().first().address, QStringLiteral("bob@example.net"));
        // The status is read again through reload, because the packer changed the stored row and
        // not the handle held here.
        QCOMPARE(f.reload(sent).status(), 8);
    }

    // Typed text becomes a token at a blank or comma after an address, or at
    // the ">" closing one; anything else stays as typed.
    void typingMakesTokens_data()
    {
        // The tag column uses 0 for To and 1 for cc; "left" is the text that must stay untokenized
        // in the field.
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("tokens");
        QTest::addColumn<QString>("left");

        // A trailing blank or comma after a bare address makes a token and leaves nothing behind.
        QTest::newRow("address and blank") << 0 << "ann@example.net " << QStringList{"ann@example.net"} << "";
        QTest::newRow("address and comma") << 0 << "ann@example.net," << QStringList{"ann@example.net"} << "";
        QTest::newRow("name and brackets") << 0 << "Ann Lee <ann@example.net>" << QStringList{"ann@example.net"} << "";
        // Without a closing ">", a blank after the address does not make a token, and the whole
        // text stays.
        QTest::newRow("unclosed bracket stays") << 0 << "Ann <ann@example.net " << QStringList{} << "Ann <ann@example.net ";
        QTest::newRow("no address stays") << 0 << "hello there" << QStringList{} << "hello there";
        QTest::newRow("two in a row") << 0 << "a@example.net b@example.net," << QStringList{"a@example.net", "b@example.net"} << "";
        QTest::newRow("into cc") << 1 << "cc@example.net " << QStringList{"cc@example.net"} << "";
        // The separator typed after a token that ">" made separates nothing.
        QTest::newRow("comma after brackets") << 0 << "Ann <ann@example.net>, marta at marina"
                                              << QStringList{"ann@example.net"} << "marta at marina";
        QTest::newRow("blank after brackets") << 0 << "Ann <ann@example.net> bob" << QStringList{"ann@example.net"}
                                              << "bob";
    }

    void typingMakesTokens()
    {
        QFETCH(int, tag);
        QFETCH(QString, typed);
        QFETCH(QStringList, tokens);
        QFETCH(QString, left);

        ComposeFixture f;
        composeMessageVC *screen = f.open();
        // A cc field exists only once it holds a recipient, so a placeholder is added and all its
        // cells removed, which leaves an empty cc field to type into.
        if (tag != Tag::ToTag) {
            emailAddress placeholder(QStringLiteral("x@example.net"));
            screen->addRecipient(placeholder, tag);
            screen->fieldView(tag)->removeAllCells();
        }
        myPickerTextField *field = screen->fieldView(tag);
        ComposeFixture::type(field, typed);
        QCOMPARE(ComposeFixture::tokenLabels(field), tokens);
        QCOMPARE(field->typedText(), left);
        // Only a To token makes the message sendable; a token in cc alone does not.
        QCOMPARE(screen->isSendable(), tag == Tag::ToTag && !tokens.isEmpty());
    }

    // Return moves on to the next field, and a whole valid address left in
    // the field becomes a token when the field ends editing.
    void returnMovesOnAndTokenizes()
    {
        ComposeFixture f;
        composeMessageVC *screen = f.open();
        myPickerTextField *to = screen->fieldView(Tag::ToTag);
        ComposeFixture::type(to, QStringLiteral("ann@example.net"));
        // Return in To turns the whole valid address into a token and moves focus to Subject;
        // Return in Subject moves it on to the body.
        QTest::keyClick(to, Qt::Key_Return);
        QVERIFY(screen->fieldView(Tag::SubjectTag)->hasFocus());
        QCOMPARE(ComposeFixture::tokenLabels(to), QStringList{"ann@example.net"});
        QVERIFY(screen->sendButton()->isEnabled());
        QTest::keyClick(screen->fieldView(Tag::SubjectTag), Qt::Key_Return);
        QVERIFY(screen->textEditor()->hasFocus());
        // Text that is no address stays as typed.
        ComposeFixture::type(to, QStringLiteral("not yet"));
        QTest::keyClick(to, Qt::Key_Return);
        QCOMPARE(to->typedText(), QStringLiteral("not yet"));
        // The earlier token is kept, and no new token is made from "not yet".
        QCOMPARE(to->cellViews().size(), 1);
    }

    void sendNeedsAToToken()
    {
        ComposeFixture f;
        composeMessageVC *screen = f.open();
        screen->addRecipient(emailAddress(QStringLiteral("cc@example.net")), Tag::CcTag);
        screen->addRecipient(emailAddress(QStringLiteral("bcc@example.net")), Tag::BccTag);
        screen->setSubject(QStringLiteral("s"));
        screen->setBody(QStringLiteral("b"));
        // cc and bcc recipients, a subject and a body are still not enough to send without a To
        // token.
        QVERIFY(!screen->sendButton()->isEnabled());
        screen->addRecipient(emailAddress(QStringLiteral("to@example.net")), Tag::ToTag);
        QVERIFY(screen->sendButton()->isEnabled());
        // addressCount counts To tokens only, which is 1 here even with a cc and a bcc present.
        QCOMPARE(screen->addressCount(), 1);
        myPickerTextField *to = screen->fieldView(Tag::ToTag);
        to->setFocus();
        // With the field's text empty, Backspace works on the tokens; after the second press the
        // To token is gone and Send turns off again.
        QTest::keyClick(to, Qt::Key_Backspace);
        QTest::keyClick(to, Qt::Key_Backspace);
        QCOMPARE(screen->addressCount(), 0);
        QVERIFY(!screen->sendButton()->isEnabled());
    }

    // A keyboard alone reaches and removes any recipient of a draft: Left
    // walks onto the tokens, Backspace or Delete removes the one selected.
    // The draft is then changed: Cancel asks, and saving keeps the rest.
    void keysRemoveAnyRecipientOfADraft_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("key");
        // Three fields times two keys give six rows, named by the tag's int value.
        for (const Tag tag : {Tag::ToTag, Tag::CcTag, Tag::BccTag}) {
            QTest::addRow("field %d, Backspace", int(tag)) << int(tag) << int(Qt::Key_Backspace);
            QTest::addRow("field %d, Delete", int(tag)) << int(tag) << int(Qt::Key_Delete);
        }
    }

    void keysRemoveAnyRecipientOfADraft()
    {
        QFETCH(int, tag);
        QFETCH(int, key);
        ComposeFixture f;
        composeMessageVC *first = f.open();
        for (const QString &recipient : {QStringLiteral("Ann <ann@example.net>"), QStringLiteral("Bob <bob@example.net>"),
                                         QStringLiteral("Cy <cy@example.net>")})
            first->addRecipient(emailAddress(recipient), Tag(tag));
        // For cc and bcc rows, a To recipient is added separately, so the three names are the only
        // tokens in the field under test.
        if (tag != Tag::ToTag)
            first->addRecipient(emailAddress(QStringLiteral("to@example.net")), Tag::ToTag);
        first->setSubject(QStringLiteral("Crew"));
        QVERIFY(first->saveTo(f.folder(Mailbox::Drafts)));

        // The fill callback runs before the push, so the draft is loaded before the screen first
        // shows; a freshly loaded draft is not modified.
        composeMessageVC *screen = f.open([&](composeMessageVC &s) { s.edit(f.messagesIn(Mailbox::Drafts).first()); });
        QVERIFY(!screen->isModified());
        myPickerTextField *field = screen->fieldView(Tag(tag));
        field->setFocus(Qt::TabFocusReason);
        // Starting from the empty text, two Lefts end on the middle token, Bob, at index 1.
        QTest::keyClick(field, Qt::Key_Left);
        QTest::keyClick(field, Qt::Key_Left);
        QCOMPARE(field->selectedCell(), field->cellViews().at(1));
        // The key is cast back from the int column; Backspace and Delete must act the same way on
        // a selected token.
        QTest::keyClick(field, Qt::Key(key));
        QCOMPARE(ComposeFixture::tokenLabels(field), (QStringList{"ann@example.net", "cy@example.net"}));
        QVERIFY(field->hasFocus());
        // Removing a token counts as a change, so Cancel asks before closing from here on.
        QVERIFY(screen->isModified());

        QVERIFY(screen->saveTo(f.folder(Mailbox::Drafts)));
        const Message_qPort saved = f.messagesIn(Mailbox::Drafts).first();
        const QStringList kept{"Ann|ann@example.net", "Cy|cy@example.net"};
        if (tag == Tag::ToTag)
            QCOMPARE(ComposeFixture::to(saved), kept);
        else
            QCOMPARE(ComposeFixture::copies(saved, tag == Tag::BccTag), kept);
    }

    // cc and bcc fields sit by tag, once each, before the Subject.
    void fieldsKeepTheirPlaces()
    {
        ComposeFixture f;
        composeMessageVC *screen = f.open();
        screen->addRecipient(emailAddress(QStringLiteral("b1@example.net")), Tag::BccTag);
        screen->addRecipient(emailAddress(QStringLiteral("c1@example.net")), Tag::CcTag);
        screen->addRecipient(emailAddress(QStringLiteral("b2@example.net")), Tag::BccTag);
        // bcc was given first, but the field order stays To, cc, bcc, Subject, and the second bcc
        // joins the existing bcc field.
        QCOMPARE(screen->fieldTags(), (QList<int>{Tag::ToTag, Tag::CcTag, Tag::BccTag, Tag::SubjectTag}));
        QCOMPARE(ComposeFixture::tokenLabels(screen->fieldView(Tag::BccTag)),
                 (QStringList{"b1@example.net", "b2@example.net"}));
        // Each view lies below the one before it.
        int y = -1;
        for (int tag : screen->fieldTags()) {
            QVERIFY(screen->fieldView(tag)->y() > y);
            y = screen->fieldView(tag)->y();
        }
        QVERIFY(screen->textEditor()->y() > y);
    }

    // The header spans the page from the moment the screen shows, in every
    // mode and both layouts: each field, the body and the buttons beside the
    // fields lie between the page's edges, clear of the scroll bar, and the
    // window keeps its size.
    void headerSpansThePage_data()
    {
        // Six modes over two layouts give twelve rows; "new" matches no branch in the fill
        // callback and opens a blank message.
        addLayoutAndModeRows({"new", "reply", "replyAll", "forward", "outbox", "photo"});
    }

    void headerSpansThePage()
    {
        QFETCH(int, idiom);
        QFETCH(QString, mode);
        ComposeFixture f(static_cast<Idiom>(idiom));
        QVERIFY(f.isReady());
        const QSize windowSize = f.window.size();
        // A long body, so that the page scrolls and shows its scroll bar.
        const QString longBody = QStringLiteral("Winds 20 kt, seas 2 m.\n").repeated(80);
        const Message_qPort original = f.receivedMessage(QStringLiteral("Weather for the passage north"), longBody);
        Outgoing queued;
        queued.subject = QStringLiteral("Queued");
        // A status 5 message in the Outbox is what the "outbox" mode edits.
        queued.status = 5;
        const Message_qPort outbox = f.addMessage(queued);
        composeMessageVC *screen = f.open([&](composeMessageVC &s) {
            if (mode == u"reply" || mode == u"replyAll")
                s.reply(original, mode == u"replyAll");
            else if (mode == u"forward")
                s.forward(original);
            else if (mode == u"outbox")
                s.edit(outbox);
            else if (mode == u"photo")
                s.addPhoto(QImage(QSize(64, 48), QImage::Format_RGB32));
        });
        // A short address is typed in every mode, so the To field's layout is checked with text in
        // it.
        ComposeFixture::type(screen->fieldView(Tag::ToTag), QStringLiteral("dave@x.or"));
        QCoreApplication::processEvents();

        // Laying out the header must not resize the window.
        QCOMPARE(f.window.size(), windowSize);
        auto *page = screen->findChild<QScrollArea *>(QStringLiteral("composeScroll"));
        QVERIFY(page);
        const int width = page->viewport()->width();
        // The viewport's width must be close to the window's: a margin under 40 leaves room for a
        // scroll bar but not for a header narrower than the page.
        QVERIFY(width > windowSize.width() - 40);
        for (const int tag : screen->fieldTags()) {
            myPickerTextField *field = screen->fieldView(tag);
            QCOMPARE(field->x(), 0);
            QCOMPARE(field->width(), width);
        }
        QCOMPARE(screen->textEditor()->width(), width);
        // The typed address takes less than half the field's width, so the field is not squeezed
        // by its title or buttons.
        QVERIFY(screen->fieldView(Tag::ToTag)->fontMetrics().horizontalAdvance(QStringLiteral("dave@x.or"))
                < screen->fieldView(Tag::ToTag)->width() / 2);
        QCOMPARE(ScreenGeometry::misplacedControls(&f.window), QStringList{});
        // startsWith covers both reply and replyAll; those modes and forward quote the long body,
        // so the page scroll bar must show.
        if (mode.startsWith(u"reply") || mode == u"forward")
            QVERIFY(page->verticalScrollBar()->isVisible());
        QVERIFY(Screenshots::save(&f.window, QStringLiteral("compose-") + mode, static_cast<Idiom>(idiom)));
    }

    // Recipients given before the screen is first shown (as the social
    // screens and an opened mail link do) join the one "To:" field and the
    // one "cc:" field, with their titles.
    void recipientsGivenBeforeShowingJoinTheTitledFields()
    {
        ComposeFixture f;
        QVERIFY(f.isReady());
        composeMessageVC *screen = f.open([](composeMessageVC &s) {
            // The tags are passed as the raw ints 0 and 1; recipients given before the first show
            // must still land in one To field and one cc field.
            s.addRecipient(emailAddress(QStringLiteral("ann@example.org")), 0);
            s.addRecipient(emailAddress(QStringLiteral("bob@example.org")), 1);
            s.addRecipient(emailAddress(QStringLiteral("cy@example.org")), 0);
        });
        QCOMPARE(screen->fieldTags(), (QList<int>{Tag::ToTag, Tag::CcTag, Tag::SubjectTag}));
        // A left view that is not a QLabel yields an empty title, so the comparison fails instead
        // of dereferencing null.
        const auto titleOf = [screen](int tag) {
            auto *title = qobject_cast<QLabel *>(screen->fieldView(tag)->leftView());
            return title ? title->text() : QString();
        };
        QCOMPARE(titleOf(Tag::ToTag), QStringLiteral("To:"));
        QCOMPARE(titleOf(Tag::CcTag), QStringLiteral("cc:"));
        QCOMPARE(screen->fieldView(Tag::ToTag)->cellViews().size(), 2);
        QCOMPARE(screen->fieldView(Tag::CcTag)->cellViews().size(), 1);
        QVERIFY(screen->sendButton()->isEnabled());
    }

    void longAddressSitsOnTheToRow_data()
    {
        QTest::addColumn<int>("idiom");
        QTest::newRow("phone") << int(Idiom::Phone);
        QTest::newRow("tablet") << int(Idiom::Tablet);
    }

    // One recipient with a long address: its token sits on the "To:" row
    // beside the title, as wide as its address needs or, where that is more
    // than the row holds, all the row's room up to the add-contact button
    // (the whole address on the tablet, cut only on the phone).
    void longAddressSitsOnTheToRow()
    {
        QFETCH(int, idiom);
        ComposeFixture f(static_cast<Idiom>(idiom));
        QVERIFY(f.isReady());
        const QString address = QStringLiteral("marta.oliveira-santos@marina-da-horta.example.org");
        composeMessageVC *screen = f.open([&](composeMessageVC &s) {
            s.addRecipient(emailAddress(address), 0);
        });
        myPickerTextField *to = screen->fieldView(Tag::ToTag);
        QCOMPARE(to->cellViews().size(), 1);
        myPickerViewCell *token = to->cellViews().first();
        QWidget *title = to->leftView();
        QVERIFY(title);
        // The token and the title overlap vertically, which places them on one row.
        QVERIFY2(token->y() < title->geometry().bottom() && token->geometry().bottom() > title->y(),
                 "the token is not on the title's row");
        // QRect::right() is the last pixel inside the title, so + 1 is the first pixel after it
        // and + 4 is the gap; a title ending at 39 puts the token at 44.
        QCOMPARE(token->x(), title->geometry().right() + 1 + 4);
        // The row's room ends 8 points before the button.
        const int room = to->rightView()->x() - 8 - token->x();
        // The 16 pixels beyond the text advance are the token's padding; the token is as wide as
        // that or as wide as the room, whichever is smaller.
        const int needed = QFontMetrics(token->font()).horizontalAdvance(address) + 16;
        QCOMPARE(token->width(), std::min(needed, room));
        // On the tablet the room is enough for the whole address, so the width must equal what the
        // address needs.
        if (idiom == int(Idiom::Tablet))
            QCOMPARE(token->width(), needed);
        QVERIFY(Screenshots::save(&f.window, QStringLiteral("compose-long-address"), static_cast<Idiom>(idiom)));
    }

    // The body is written in the application's text font, and the header's
    // titles and tokens are no larger than the 14 points of the other
    // screens' rows.
    void bodyAndHeaderReadAtTheAppsSizes()
    {
        ComposeFixture f;
        QVERIFY(f.isReady());
        composeMessageVC *screen = f.open([](composeMessageVC &s) { s.addRecipient(emailAddress(QStringLiteral("ann@example.org")), 0); });
        const QFont app = QApplication::font();
        const QFont body = screen->textEditor()->font();
        QCOMPARE(body.family(), app.family());
        // QFontInfo resolves the font actually used, so the body's pixel size must match the
        // application font's.
        QCOMPARE(QFontInfo(body).pixelSize(), QFontInfo(app).pixelSize());
        for (const int tag : screen->fieldTags()) {
            myPickerTextField *field = screen->fieldView(tag);
            // Fields, their titles and the token are all checked at a pixel size of 14.
            QCOMPARE(QFontInfo(field->font()).pixelSize(), 14);
            QCOMPARE(QFontInfo(field->leftView()->font()).pixelSize(), 14);
        }
        QCOMPARE(QFontInfo(screen->fieldView(Tag::ToTag)->cellViews().first()->font()).pixelSize(), 14);
    }

    // The body fills the page below the header and grows with its text: the
    // page has the one scroll bar, the body none of its own.
    void bodyGrowsWithItsText()
    {
        ComposeFixture f;
        QVERIFY(f.isReady());
        composeMessageVC *screen = f.open();
        auto *page = screen->findChild<QScrollArea *>(QStringLiteral("composeScroll"));
        QVERIFY(page);
        QPlainTextEdit *body = screen->textEditor();
        // At first the body reaches exactly to the bottom of the viewport, filling the space below
        // the header.
        QCOMPARE(body->y() + body->height(), page->viewport()->height());

        body->setFocus();
        for (int line = 0; line < 40; ++line) {
            QTest::keyClicks(body, QStringLiteral("Line %1 of the passage notes").arg(line));
            QTest::keyClick(body, Qt::Key_Return);
        }
        QCoreApplication::processEvents();
        // After 40 lines the body is at least 40 line spacings tall, so it grew instead of
        // scrolling internally.
        QVERIFY(body->height() >= 40 * body->fontMetrics().lineSpacing());
        // A maximum of 0 on the body's own scroll bar means the body never scrolls itself.
        QCOMPARE(body->verticalScrollBar()->maximum(), 0);
        QCOMPARE(body->verticalScrollBar()->value(), 0);
        QVERIFY(page->verticalScrollBar()->maximum() > 0);
        // The page follows the cursor down to the line being written.
        QVERIFY(page->verticalScrollBar()->value() > 0);
        // The cursor's center, mapped into the viewport, must be visible, which shows the page
        // scrolled to the line being written.
        const QPoint cursor = body->mapTo(page->viewport(), body->cursorRect().center());
        QVERIFY(page->viewport()->rect().contains(cursor));
    }

    // People that received mail names with placeholders ("No name specified")
    // are answered by their addresses: the tokens show the address, the packed
    // reply carries no placeholder, and a placeholder address gets no token.
    void placeholdersNeverTravel()
    {
        ComposeFixture f;
        QVERIFY(f.isReady());
        Outgoing received;
        received.subject = QStringLiteral("Anchorage");
        received.status = 1;
        // The user's own address is among the To recipients, and reply all keeps it.
        received.to = {{QStringLiteral("No name specified"), QStringLiteral("erin@x.org")},
                       {QStringLiteral("Ann Lee"), QStringLiteral("annl@quillon.example.net")}};
        // A cc whose address is itself a placeholder, "no cc address specified", must not become a
        // token.
        received.cc = {{QStringLiteral("No name specified"), QStringLiteral("finn@x.org")},
                       {QStringLiteral("No name specified"), QStringLiteral("no cc address specified")}};
        const Message_qPort message = f.addMessage(received);
        const fromAddress from = f.context().insert<fromAddress>();
        from.setName(QStringLiteral("No from name found"));
        from.setEmailAddress(QStringLiteral("dave@x.org"));
        message.setFromAddressee(from);
        message.setMailbox(f.folder(Mailbox::Inbox));
        f.context().save();

        composeMessageVC *screen = f.open([&](composeMessageVC &s) { s.reply(message, true); });
        // Reply all puts the sender first, then the To recipients in their order, and each
        // placeholder name is replaced by its address.
        QCOMPARE(ComposeFixture::tokenLabels(screen->fieldView(Tag::ToTag)),
                 (QStringList{"dave@x.org", "erin@x.org", "annl@quillon.example.net"}));
        QCOMPARE(ComposeFixture::tokenLabels(screen->fieldView(Tag::CcTag)), QStringList{"finn@x.org"});
        QVERIFY(screen->send());

        const auto mime = f.packOnlyMessage();
        QVERIFY(mime);
        QStringList to;
        for (const MimeAddress &address : mime->to())
            to << address.name.value_or(QString()) + u'|' + address.address;
        // The placeholder names are dropped in the packed header, leaving the address alone, while
        // "Ann Lee" keeps her real name.
        QCOMPARE(to, (QStringList{"|dave@x.org", "|erin@x.org", "Ann Lee|annl@quillon.example.net"}));
        QCOMPARE(mime->cc().size(), 1);
        QCOMPARE(mime->cc().first().name.value_or(QString()), QString());
        QCOMPARE(mime->cc().first().address, QStringLiteral("finn@x.org"));
    }

    // A reply goes to the people its tokens show, whatever names received
    // mail gave them, as the import stores them: a name that is another
    // address, an encoded name holding one in brackets or a line break, a
    // name with a comma, a domain stored in its international form. The To
    // and Cc headers and the envelope carry those very addresses.
    void repliesReachTheRelayAsShown_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QStringList>("to");
        QTest::addColumn<QStringList>("cc");
        QTest::addColumn<QStringList>("toTokens");
        QTest::addColumn<QStringList>("ccTokens");
        QTest::addColumn<QString>("packedTo");
        QTest::addColumn<QString>("packedCc");
        QTest::addColumn<QString>("forwardPath");

        const QString ann = QStringLiteral("ann@x.example.net");
        // A sender whose name is another address is answered at the real address only; "bob@evil"
        // must appear nowhere in the header.
        QTest::newRow("sender named by another address")
            << false << "bob@evil.example.net|" + ann << QStringList{} << QStringList{} << QStringList{ann}
            << QStringList{} << ann << "" << u'<' + ann + u'>';
        QTest::newRow("sender's encoded name holds an address in brackets")
            << false << "Bob <bob@evil.example.net>|" + ann << QStringList{} << QStringList{} << QStringList{ann}
            << QStringList{} << ann << "" << u'<' + ann + u'>';
        // Each of CR and LF in the name becomes one blank, so "Ann\r\nLee" packs as "Ann  Lee"
        // with two blanks.
        QTest::newRow("sender's encoded name holds a line break")
            << false << "Ann\r\nLee|" + ann << QStringList{} << QStringList{} << QStringList{ann}
            << QStringList{} << "Ann  Lee <" + ann + u'>' << "" << u'<' + ann + u'>';
        // The comma name is quoted in the header, the international domain travels in its ASCII
        // form "xn--bcher-kva", the placeholder name is dropped, and a lone LF becomes one blank.
        // Forward-Path lists all four addresses with no blanks between them.
        QTest::newRow("all: a comma, an international domain, a line break in a copy's name")
            << true << "Carl Boat|carl@example.org"
            << QStringList{"Lee, Cy|cy@z.example.org", QString::fromUtf8("No name specified|ann@bücher.example.de")}
            << QStringList{"Eve\nRay|eve@example.org"}
            << QStringList{"carl@example.org", "cy@z.example.org", "ann@xn--bcher-kva.example.de"}
            << QStringList{"eve@example.org"}
            << "Carl Boat <carl@example.org>, \"Lee, Cy\" <cy@z.example.org>, ann@xn--bcher-kva.example.de"
            << "Eve Ray <eve@example.org>"
            << "<carl@example.org>,<cy@z.example.org>,<ann@xn--bcher-kva.example.de>,<eve@example.org>";
    }

    void repliesReachTheRelayAsShown()
    {
        QFETCH(bool, all);
        QFETCH(QString, sender);
        QFETCH(QStringList, to);
        QFETCH(QStringList, cc);
        QFETCH(QStringList, toTokens);
        QFETCH(QStringList, ccTokens);
        QFETCH(QString, packedTo);
        QFETCH(QString, packedCc);
        QFETCH(QString, forwardPath);

        ComposeFixture f;
        const Message_qPort message = receivedFrom(f, sender, to, cc);
        QVERIFY(message.isValid());

        composeMessageVC *screen = f.open([&](composeMessageVC &s) { s.reply(message, all); });
        QCOMPARE(ComposeFixture::tokenLabels(screen->fieldView(Tag::ToTag)), toTokens);
        QCOMPARE(ComposeFixture::tokenLabels(screen->fieldView(Tag::CcTag)), ccTokens);
        QVERIFY(screen->send());

        const auto header = f.packOnlyHeader();
        QVERIFY(header);
        QCOMPARE(ComposeFixture::headerField(*header, "To"), packedTo);
        QCOMPARE(ComposeFixture::headerField(*header, "Cc"), packedCc);
        QCOMPARE(ComposeFixture::headerField(*header, "Forward-Path"), forwardPath);
        // The failure message shows the whole header for inspection.
        QVERIFY2(!header->contains("evil"), header->constData());
    }

    // Received mail can name an address the relay cannot be given; a reply
    // to it shows the token and says so at Send, instead of the Outbox
    // refusing the whole message at the next session.
    void unsendableRepliedAddressIsPointedOut_data()
    {
        QTest::addColumn<QStringList>("to");
        QTest::addColumn<QStringList>("cc");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("field");
        // An address with a non-ASCII letter before the @, and a quoted local part with a blank,
        // both count as unsendable.
        QTest::newRow("letters beyond ASCII before the @")
            << QStringList{QString::fromUtf8("No name specified|j\u00f6rg@x.example.net")} << QStringList{}
            << QString::fromUtf8("j\u00f6rg@x.example.net") << "To:";
        QTest::newRow("blank in a quoted local part")
            << QStringList{} << QStringList{"No name specified|\"john doe\"@q.example.net"}
            << "\"john doe\"@q.example.net" << "cc:";
    }

    void unsendableRepliedAddressIsPointedOut()
    {
        QFETCH(QStringList, to);
        QFETCH(QStringList, cc);
        QFETCH(QString, address);
        QFETCH(QString, field);
        ComposeFixture f;
        const Message_qPort message = receivedFrom(f, QStringLiteral("Carl Boat|carl@example.org"), to, cc);
        QVERIFY(message.isValid());

        composeMessageVC *screen = f.open([&](composeMessageVC &s) { s.reply(message, true); });
        QVERIFY(ComposeFixture::tokenLabels(screen->fieldView(Tag::ToTag)).contains(QStringLiteral("carl@example.org")));
        // send() refuses, so the message neither reaches the Outbox nor leaves the screen.
        QVERIFY(!screen->send());
        UiProbe probe(&f.window);
        QVERIFY(probe.alert());
        QCOMPARE(probe.alert()->title(), QStringLiteral("Cannot Be Sent"));
        // The alert must quote the address and name its field as "the To: field" or "the cc:
        // field".
        QVERIFY2(probe.alert()->message().contains(u'"' + address + u'"')
                     && probe.alert()->message().contains(QStringLiteral("the %1 field").arg(field)),
                 qPrintable(probe.alert()->message()));
        QVERIFY(f.messagesIn(Mailbox::Outbox).isEmpty());
        QVERIFY(f.isShowing(screen));
    }

    // Each mode saved (to Drafts) and read back from the store.
    void modesSavedAndReadBack_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QStringList>("to");
        QTest::addColumn<QStringList>("cc");
        QTest::addColumn<QStringList>("bcc");
        QTest::addColumn<QString>("savedSubject");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("title");
        // modifiedAtOnce is true for replies, because they arrive with recipients filled in, and
        // false for a forward, which starts with none.
        QTest::addColumn<bool>("modifiedAtOnce");

        const QString carl = QStringLiteral("Carl Boat|carl@example.org");
        const QStringList allTo{carl, "Ann Lee|annl@quillon.example.net", "Dora|dora@example.org"};
        const QStringList cc{"Eve Ray|eve@example.org", "finn@example.org|finn@example.org"};
        // A reply's body is three line breaks followed by the original body, "\n\n\nWinds 20 kt".
        QTest::newRow("reply") << "reply" << "Weather" << QStringList{carl} << QStringList{} << QStringList{}
                               << "Re: Weather" << "\n\n\nWinds 20 kt" << "Re: Weather" << true;
        // "Re: " is added even when the subject already starts with it, so a reply to a reply has
        // "Re: Re: Weather".
        QTest::newRow("reply to Re: adds another") << "reply" << "Re: Weather" << QStringList{carl} << QStringList{}
                                                  << QStringList{} << "Re: Re: Weather" << "\n\n\nWinds 20 kt"
                                                  << "Re: Re: Weather" << true;
        // An empty subject still gets the prefix, trailing blank included.
        QTest::newRow("reply without subject") << "reply" << "" << QStringList{carl} << QStringList{} << QStringList{}
                                               << "Re: " << "\n\n\nWinds 20 kt" << "Re: " << true;
        // Reply all lists the sender and then the original To recipients, copies the cc
        // recipients, and never the bcc. Finn is stored with his address as his name.
        QTest::newRow("reply all, never bcc") << "replyAll" << "Weather" << allTo << cc << QStringList{}
                                              << "Re: Weather" << "\n\n\nWinds 20 kt" << "Re: Weather" << true;
        // A forward's title stays the original subject while the stored subject gains "Fwd: ".
        QTest::newRow("forward") << "forward" << "Weather" << QStringList{} << QStringList{} << QStringList{}
                                 << "Fwd: Weather" << "\n\n\nWinds 20 kt" << "Weather" << false;
    }

    void modesSavedAndReadBack()
    {
        QFETCH(QString, mode);
        QFETCH(QString, subject);
        QFETCH(QStringList, to);
        QFETCH(QStringList, cc);
        QFETCH(QStringList, bcc);
        QFETCH(QString, savedSubject);
        QFETCH(QString, body);
        QFETCH(QString, title);
        QFETCH(bool, modifiedAtOnce);

        ComposeFixture f;
        const Message_qPort original = f.receivedMessage(subject, QStringLiteral("Winds 20 kt"));
        composeMessageVC *screen = f.open();
        if (mode == u"reply")
            screen->reply(original, false);
        else if (mode == u"replyAll")
            screen->reply(original, true);
        else
            screen->forward(original);
        QCOMPARE(screen->title(), title);
        QCOMPARE(screen->isModified(), modifiedAtOnce);
        // The subject shows from its start, where "Re:" or "Fwd:" stands.
        QCOMPARE(screen->fieldView(Tag::SubjectTag)->cursorPosition(), 0);
        // A forward needs a recipient before it can go.
        if (to.isEmpty())
            screen->addRecipient(emailAddress(QStringLiteral("Hal <hal@example.org>")), Tag::ToTag);
        QVERIFY(screen->saveTo(f.folder(Mailbox::Drafts)));

        const QList<Message_qPort> drafts = f.messagesIn(Mailbox::Drafts);
        QCOMPARE(drafts.size(), 1);
        const Message_qPort saved = drafts.first();
        QCOMPARE(ComposeFixture::to(saved), to.isEmpty() ? QStringList{"Hal|hal@example.org"} : to);
        QCOMPARE(ComposeFixture::copies(saved, false), cc);
        QCOMPARE(ComposeFixture::copies(saved, true), bcc);
        QCOMPARE(saved.subjectLine(), savedSubject);
        QCOMPARE(saved.messageBody(), body);
        // A message saved to Drafts is stored with status 0.
        QCOMPARE(saved.status(), 0);
        // The original is untouched.
        QCOMPARE(f.reload(original).mailbox().index(), int(Mailbox::Inbox));
        QCOMPARE(f.reload(original).subjectLine(), subject);
    }

    // Editing a draft replaces it: one message, in the target folder, with
    // its recipients as they were; names never gain quotes however often it
    // is saved.
    void editingADraftReplacesIt()
    {
        ComposeFixture f;
        composeMessageVC *first = f.open();
        first->addRecipient(emailAddress(QStringLiteral("to@example.net")), Tag::ToTag);
        first->addRecipient(emailAddress(QStringLiteral("Ann <ann@example.net>")), Tag::CcTag);
        // The quotes round "Bo Bo" must be gone when the name is stored.
        first->addRecipient(emailAddress(QStringLiteral("\"Bo Bo\" <bo@example.net>")), Tag::BccTag);
        first->setSubject(QStringLiteral("Draft"));
        first->setBody(QStringLiteral("Body"));
        QVERIFY(first->saveTo(f.folder(Mailbox::Drafts)));

        // Three rounds of opening and saving the draft unchanged must still leave exactly one
        // draft, with every field and token as it was.
        for (int round = 0; round < 3; ++round) {
            const QList<Message_qPort> drafts = f.messagesIn(Mailbox::Drafts);
            QCOMPARE(drafts.size(), 1);
            composeMessageVC *screen = f.open([&](composeMessageVC &s) { s.edit(drafts.first()); });
            QCOMPARE(screen->fieldTags(), (QList<int>{Tag::ToTag, Tag::CcTag, Tag::BccTag, Tag::SubjectTag}));
            QCOMPARE(ComposeFixture::tokenLabels(screen->fieldView(Tag::CcTag)), QStringList{"ann@example.net"});
            QCOMPARE(ComposeFixture::tokenLabels(screen->fieldView(Tag::BccTag)), QStringList{"bo@example.net"});
            QCOMPARE(screen->textEditor()->toPlainText(), QStringLiteral("Body"));
            QVERIFY(!screen->isModified());
            QVERIFY(screen->saveTo(f.folder(Mailbox::Drafts)));
        }
        const QList<Message_qPort> drafts = f.messagesIn(Mailbox::Drafts);
        QCOMPARE(drafts.size(), 1);
        QCOMPARE(ComposeFixture::copies(drafts.first(), false), QStringList{"Ann|ann@example.net"});
        QCOMPARE(ComposeFixture::copies(drafts.first(), true), QStringList{"Bo Bo|bo@example.net"});
        // A bare address is stored with the address repeated as its name.
        QCOMPARE(ComposeFixture::to(drafts.first()), QStringList{"to@example.net|to@example.net"});

        // Sent on from the draft: it leaves Drafts and is in the Outbox alone.
        composeMessageVC *screen = f.open([&](composeMessageVC &s) { s.edit(drafts.first()); });
        // Sending from an edited draft moves it: Drafts empties and the Outbox holds the one
        // message.
        QVERIFY(screen->send());
        QCOMPARE(f.messagesIn(Mailbox::Drafts).size(), 0);
        QCOMPARE(f.messagesIn(Mailbox::Outbox).size(), 1);

        // Recipients reach the MIME message without quotes around their names.
        const auto mime = f.packOnlyMessage();
        QVERIFY(mime && mime->cc().size() == 1);
        QCOMPARE(mime->cc().first().name.value_or(QString()), QStringLiteral("Ann"));
    }

    // Copies once stored with their names in quotes lose them when edited.
    void oldQuotedNamesAreUnquoted()
    {
        ComposeFixture f;
        Outgoing old;
        old.subject = QStringLiteral("Old");
        // One name is wrapped in two layers of quotes, and the other is a quoted copy of its own
        // address.
        old.cc = {{QStringLiteral("\"\"Ann\"\""), QStringLiteral("ann@example.net")},
                  {QStringLiteral("\"bo@example.net\""), QStringLiteral("bo@example.net")}};
        const Message_qPort message = f.addMessage(old);
        message.setMailbox(f.folder(Mailbox::Drafts));
        f.context().save();
        composeMessageVC *screen = f.open([&](composeMessageVC &s) { s.edit(message); });
        QCOMPARE(ComposeFixture::tokenLabels(screen->fieldView(Tag::CcTag)),
                 (QStringList{"ann@example.net", "bo@example.net"}));
        QVERIFY(screen->saveTo(f.folder(Mailbox::Drafts)));
        // Every layer of quotes is stripped; the name that was only the address is stored as the
        // bare address.
        QCOMPARE(ComposeFixture::copies(f.messagesIn(Mailbox::Drafts).first(), false),
                 (QStringList{"Ann|ann@example.net", "bo@example.net|bo@example.net"}));
    }

    // A message already packed (8) or held back (7) opens read only and can
    // be neither saved nor sent again.
    void packedMessagesOpenReadOnly_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("packed") << 8 << true;
        QTest::newRow("held back") << 7 << true;
        QTest::newRow("queued") << 5 << false;
    }

    void packedMessagesOpenReadOnly()
    {
        QFETCH(int, status);
        QFETCH(bool, readOnly);

        ComposeFixture f;
        Outgoing queued;
        queued.subject = QStringLiteral("Going");
        queued.status = status;
        // Only the packed row carries a fileNum, 3; the others have -1.
        queued.fileNum = status == 8 ? 3 : -1;
        const Message_qPort message = f.addMessage(queued);
        composeMessageVC *screen = f.open([&](composeMessageVC &s) {
            // The Outbox is set as the folder before edit(), which gives the button its "Save"
            // title.
            s.setFolderIndex(Mailbox::Outbox);
            s.edit(message);
        });
        QCOMPARE(screen->sendButton()->title(), QStringLiteral("Save"));
        QCOMPARE(screen->isReadOnly(), readOnly);
        QCOMPARE(screen->sendButton()->isEnabled(), !readOnly);
        QCOMPARE(screen->findChild<QWidget *>(QStringLiteral("readOnlyNotice"))->isVisible(), readOnly);
        // The queued row saves; both read-only rows refuse.
        QCOMPARE(screen->send(), !readOnly);
        const QList<Message_qPort> outbox = f.messagesIn(Mailbox::Outbox);
        QCOMPARE(outbox.size(), 1);
        // The Outbox still holds one message either way; a queued edit stores a message with a new
        // id in place of the old one, while a read-only one is left as it was.
        QCOMPARE(outbox.first().id() == message.id(), readOnly);
        if (readOnly) {
            QCOMPARE(outbox.first().status(), status);
            // Nothing can change, so Cancel closes without asking.
            screen->cancelButton()->trigger();
            QVERIFY(!UiProbe(&f.window).actionSheet());
            QVERIFY(!f.isShowing(screen));
        }
    }

    // A valid address still being typed is kept at Send.
    void typedAddressIsKeptAtSend_data()
    {
        QTest::addColumn<int>("tag");
        QTest::newRow("to") << 0;
        QTest::newRow("cc") << 1;
        QTest::newRow("bcc") << 2;
    }

    void typedAddressIsKeptAtSend()
    {
        QFETCH(int, tag);
        ComposeFixture f;
        composeMessageVC *screen = f.open();
        screen->addRecipient(emailAddress(QStringLiteral("first@example.net")), Tag::ToTag);
        // A cc or bcc field is created by adding a recipient and then emptied, so the typed
        // address goes into an existing, empty field.
        if (tag != Tag::ToTag) {
            screen->addRecipient(emailAddress(QStringLiteral("x@example.net")), tag);
            screen->fieldView(tag)->removeAllCells();
        }
        // The address is typed without a separator, so it is still plain text when Send is
        // triggered.
        ComposeFixture::type(screen->fieldView(tag), QStringLiteral("typed@example.net"));
        screen->sendButton()->trigger();
        const QList<Message_qPort> outbox = f.messagesIn(Mailbox::Outbox);
        QCOMPARE(outbox.size(), 1);
        const QString entry = QStringLiteral("typed@example.net|typed@example.net");
        const QStringList listed = tag == Tag::ToTag ? ComposeFixture::to(outbox.first())
                                                     : ComposeFixture::copies(outbox.first(), tag == Tag::BccTag);
        QVERIFY2(listed.contains(entry), qPrintable(listed.join(u',')));
    }

    // Every address of a list typed or pasted into a recipient field reaches
    // the stored message and the packed one, whatever mix of named and bare
    // addresses it holds; text that is no address stops Send with an alert
    // that names it, and stays in the field to be mended.
    void typedListsReachTheMessage_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("left");

        const QString marta = QStringLiteral("Marta Ilha <marta@marina.example.net>");
        const QString crew = QStringLiteral("crew1@boat.example.net");
        const QString martaStored = QStringLiteral("Marta Ilha|marta@marina.example.net");
        const QString crewStored = QStringLiteral("crew1@boat.example.net|crew1@boat.example.net");
        // Three fields times five cases give fifteen rows, named by the field.
        for (const int tag : {int(Tag::ToTag), int(Tag::CcTag), int(Tag::BccTag)}) {
            const char *field = tag == Tag::ToTag ? "to" : tag == Tag::CcTag ? "cc" : "bcc";
            QTest::addRow("%s: named then bare", field) << tag << marta + ", " + crew << QStringList{martaStored, crewStored} << "";
            QTest::addRow("%s: bare then named", field) << tag << crew + ", " + marta << QStringList{crewStored, martaStored} << "";
            QTest::addRow("%s: two named", field)
                << tag << marta + ",Piet Kral <piet@boat.example.net>"
                << QStringList{martaStored, "Piet Kral|piet@boat.example.net"} << "";
            // The quoted comma belongs to the name and does not split the list.
            QTest::addRow("%s: quoted comma in a name", field)
                << tag << "\"Ilha, Marta\" <marta@marina.example.net>, " + crew
                << QStringList{"Ilha, Marta|marta@marina.example.net", crewStored} << "";
            // The part that is no address stays as text, and only crew1 is stored.
            QTest::addRow("%s: one of them no address", field)
                << tag << crew + ", marta at the marina" << QStringList{crewStored} << "marta at the marina";
        }
    }

    void typedListsReachTheMessage()
    {
        QFETCH(int, tag);
        QFETCH(QString, typed);
        QFETCH(QStringList, stored);
        QFETCH(QString, left);

        // Typed key by key and sent at once, and pasted whole.
        for (const bool paste : {false, true}) {
            // Each pass builds its own fixture, so the typed pass cannot leave state behind for
            // the pasted one.
            ComposeFixture f;
            QVERIFY(QTest::qWaitForWindowActive(&f.window));
            composeMessageVC *screen = f.open();
            const QString other = QStringLiteral("skipper@boat.example.net");
            // Other fields are filled with skipper first. Cc and bcc rows get a To recipient, and
            // every row gets a token in one copy field other than its own. The field under test is
            // then emptied, ready for typing.
            if (tag != Tag::ToTag)
                screen->addRecipient(emailAddress(other), Tag::ToTag);
            screen->addRecipient(emailAddress(other), tag == Tag::BccTag ? Tag::CcTag : Tag::BccTag);
            if (tag != Tag::ToTag)
                screen->addRecipient(emailAddress(other), tag);
            myPickerTextField *field = screen->fieldView(tag);
            field->removeAllCells();
            field->setFocus();
            if (paste) {
                // Pasted, then left for the next field as a user would.
                QGuiApplication::clipboard()->setText(typed);
                // The paste arrives as Ctrl+V, and the Tab that follows leaves the field so the
                // pasted text is read.
                QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
                QTest::keyClick(field, Qt::Key_Tab);
                QVERIFY(!field->hasFocus());
            } else {
                QTest::keyClicks(field, typed);
            }
            // For cc and bcc rows, To already holds skipper, so Send must be enabled whatever was
            // typed.
            if (tag != Tag::ToTag)
                QVERIFY(screen->sendButton()->isEnabled());
            screen->sendButton()->trigger();

            const QList<Message_qPort> outbox = f.messagesIn(Mailbox::Outbox);
            if (!left.isEmpty()) {
                UiProbe probe(&f.window);
                QVERIFY2(probe.alert(), paste ? "pasted" : "typed");
                QCOMPARE(probe.alert()->title(), QStringLiteral("Not a Mail Address"));
                QVERIFY2(probe.alert()->message().contains(left), qPrintable(probe.alert()->message()));
                QVERIFY(outbox.isEmpty());
                QVERIFY(f.isShowing(screen));
                // The text that is no address stays in the field, trimmed of blanks, so it can be
                // mended.
                QCOMPARE(field->typedText().trimmed(), left);
                QVERIFY(probe.pressAlertButton(QStringLiteral("Ok")));
                QVERIFY(field->hasFocus());
                // After the alert's Ok, focus returns to the field, and the valid addresses have
                // still been made into tokens.
                QCOMPARE(ComposeFixture::tokenLabels(field).size(), stored.size());
                continue;
            }
            QCOMPARE(outbox.size(), 1);
            const QStringList listed = tag == Tag::ToTag ? ComposeFixture::to(outbox.first())
                                                         : ComposeFixture::copies(outbox.first(), tag == Tag::BccTag);
            QCOMPARE(listed, stored);

            const auto mime = f.packOnlyMessage();
            QVERIFY(mime);
            const auto packed = tag == Tag::ToTag ? mime->to() : tag == Tag::CcTag ? mime->cc() : mime->bcc();
            QStringList addresses;
            for (const auto &entry : packed)
                addresses << entry.name.value_or(entry.address) + u'|' + entry.address;
            QCOMPARE(addresses, stored);
        }
    }

    // What the user sees in a token is what is stored and what the relay is
    // given: the To header and the envelope (Forward-Path) name the same
    // addresses, and a name never carries another address along. Typed key by
    // key, a blank after an address already makes it a token; pasted, the text
    // is read whole when the field is left. Text that is not an address is
    // pointed out and nothing is saved.
    void recipientTextsReachTheRelayAsShown_data()
    {
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("tokens");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("packedTo");
        QTest::addColumn<QString>("forwardPath");
        QTest::addColumn<QString>("notAnAddress");

        const QString ann = QStringLiteral("ann@x.example.net");
        const QString annStored = ann + u'|' + ann;
        const QString bucher = QString::fromUtf8("ann@bücher.example.de");
        const QString bucherAscii = QStringLiteral("ann@xn--bcher-kva.example.de");
        // Each pass adds five cases and four malformed addresses, nine rows, for both typing and
        // pasting; with seven single rows that makes 25.
        for (const bool paste : {false, true}) {
            const char *how = paste ? "pasted" : "typed";
            // A quoted name that is itself an address is dropped, and only the address in brackets
            // is kept.
            QTest::addRow("%s: quoted name that is an address", how)
                << paste << "\"ann@old.example.org\" <ann@new.example.org>" << QStringList{"ann@new.example.org"}
                << QStringList{"ann@new.example.org|ann@new.example.org"} << "ann@new.example.org"
                << "<ann@new.example.org>" << "";
            QTest::addRow("%s: named", how) << paste << "Ann Lee <" + ann + u'>' << QStringList{ann}
                                            << QStringList{"Ann Lee|" + ann} << "Ann Lee <" + ann + u'>'
                                            << u'<' + ann + u'>' << "";
            // A semicolon separates like a comma; the packed To joins the addresses with ", ".
            QTest::addRow("%s: semicolon", how)
                << paste << ann + "; bob@y.example.com" << QStringList{ann, "bob@y.example.com"}
                << QStringList{annStored, "bob@y.example.com|bob@y.example.com"} << ann + ", bob@y.example.com"
                << u'<' + ann + ">,<bob@y.example.com>" << "";
            QTest::addRow("%s: apostrophe", how)
                << paste << "o'brien@x.example.ie" << QStringList{"o'brien@x.example.ie"}
                << QStringList{"o'brien@x.example.ie|o'brien@x.example.ie"} << "o'brien@x.example.ie"
                << "<o'brien@x.example.ie>" << "";
            QTest::addRow("%s: international domain", how)
                << paste << bucher << QStringList{bucherAscii} << QStringList{bucherAscii + u'|' + bucherAscii}
                << bucherAscii << u'<' + bucherAscii + u'>' << "";
            // A leading or trailing dot in the local part, a double dot, and a domain label
            // starting with a hyphen all make no token, and the alert names the text.
            for (const char *malformed : {".ann@x.example.net", "ann.@x.example.net", "ann@x..example.net",
                                          "ann@-x.example.net"})
                QTest::addRow("%s: malformed %s", how, malformed)
                    << paste << QString::fromLatin1(malformed) << QStringList{} << QStringList{} << "" << ""
                    << QString::fromLatin1(malformed);
        }
        // Key by key, the blank after bob's address already makes a token, so the bracketed
        // address becomes a second recipient.
        QTest::newRow("typed: unquoted name that is an address")
            << false << "bob@y.example.com <" + ann + u'>' << QStringList{"bob@y.example.com", ann}
            << QStringList{"bob@y.example.com|bob@y.example.com", annStored} << "bob@y.example.com, " + ann
            << "<bob@y.example.com>,<" + ann + u'>' << "";
        // Pasted whole, the same text is one malformed entry: no token is made, and the alert
        // quotes all of it.
        QTest::newRow("pasted: unquoted name that is an address")
            << true << "bob@y.example.com <" + ann + u'>' << QStringList{} << QStringList{} << "" << ""
            << "bob@y.example.com <" + ann + u'>';
        QTest::newRow("pasted: one address a line")
            << true << ann + "\nbob@y.example.com\r\ncy@z.example.org\n"
            << QStringList{ann, "bob@y.example.com", "cy@z.example.org"}
            << QStringList{annStored, "bob@y.example.com|bob@y.example.com", "cy@z.example.org|cy@z.example.org"}
            << ann + ", bob@y.example.com, cy@z.example.org"
            << u'<' + ann + ">,<bob@y.example.com>,<cy@z.example.org>" << "";
        // Pasted, a comment in parentheses becomes the recipient's name.
        QTest::newRow("pasted: comment as name")
            << true << ann + " (Ann Lee)" << QStringList{ann} << QStringList{"Ann Lee|" + ann}
            << "Ann Lee <" + ann + u'>' << u'<' + ann + u'>' << "";
        // Typed, the blank after the address makes its token first, so "(Ann Lee)" is left as text
        // that is no address.
        QTest::newRow("typed: comment after the address")
            << false << ann + " (Ann Lee)" << QStringList{ann} << QStringList{} << "" << "" << "(Ann Lee)";
        // A line break inside a quoted name does not add a header: the name is dropped and only
        // ann is stored and packed.
        QTest::newRow("pasted: header line in a quoted name")
            << true << "\"Ann\r\nBcc: eve@evil.example.net\" <" + ann + u'>' << QStringList{ann}
            << QStringList{annStored} << ann << u'<' + ann + u'>' << "";
        QTest::newRow("pasted: header line after an unquoted name")
            << true << "Ann\r\nBcc: eve@evil.example.net <" + ann + u'>' << QStringList{} << QStringList{} << ""
            << "" << "Bcc: eve@evil.example.net";
    }

    void recipientTextsReachTheRelayAsShown()
    {
        QFETCH(bool, paste);
        QFETCH(QString, text);
        QFETCH(QStringList, tokens);
        QFETCH(QStringList, stored);
        QFETCH(QString, packedTo);
        QFETCH(QString, forwardPath);
        QFETCH(QString, notAnAddress);

        ComposeFixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        composeMessageVC *screen = f.open();
        myPickerTextField *to = screen->fieldView(Tag::ToTag);
        to->setFocus();
        if (paste) {
            QGuiApplication::clipboard()->setText(text);
            QTest::keyClick(to, Qt::Key_V, Qt::ControlModifier);
        } else {
            // Key by key; a letter beyond ASCII comes as the keyboard sends it, as text.
            for (const QChar c : text) {
                // ASCII characters go as key clicks; any other character is sent as a key event
                // that carries the text.
                if (c.unicode() < 0x80)
                    QTest::keyClick(to, c.toLatin1());
                else
                    QTest::sendKeyEvent(QTest::Click, to, Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
        }
        // Left for the next field, as a user would.
        QTest::keyClick(to, Qt::Key_Tab);
        // Tab must move focus out of To, which is what reads any text still in the field.
        QVERIFY(!to->hasFocus());
        QCOMPARE(ComposeFixture::tokenLabels(to), tokens);
        // With no tokens, send() is called directly, so the check does not depend on the button's
        // state; it must return false.
        if (!tokens.isEmpty())
            screen->sendButton()->trigger();
        else
            QVERIFY(!screen->send());

        const QList<Message_qPort> outbox = f.messagesIn(Mailbox::Outbox);
        if (!notAnAddress.isEmpty()) {
            UiProbe probe(&f.window);
            QVERIFY(probe.alert());
            QCOMPARE(probe.alert()->title(), QStringLiteral("Not a Mail Address"));
            QVERIFY2(probe.alert()->message().contains(notAnAddress), qPrintable(probe.alert()->message()));
            // The alert must also name the To: field the text is in.
            QVERIFY2(probe.alert()->message().contains(QStringLiteral("To:")), qPrintable(probe.alert()->message()));
            QVERIFY(outbox.isEmpty());
            QVERIFY(f.isShowing(screen));
            QCOMPARE(ComposeFixture::tokenLabels(to), tokens);
            return;
        }
        QCOMPARE(outbox.size(), 1);
        QCOMPARE(ComposeFixture::to(outbox.first()), stored);

        const auto header = f.packOnlyHeader();
        QVERIFY(header);
        QCOMPARE(ComposeFixture::headerField(*header, "To"), packedTo);
        QCOMPARE(ComposeFixture::headerField(*header, "Forward-Path"), forwardPath);
        // Neither "eve@" nor "Bcc" may appear anywhere in the written header.
        QVERIFY2(!header->contains("eve@") && !header->contains("Bcc"), header->constData());
    }

    // Cancel: unchanged closes at once; changed asks, and each answer does
    // what it says.
    void cancelChoices_data()
    {
        QTest::addColumn<bool>("change");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("drafts");
        // Each row gives whether the subject was changed, which answer to press, whether the
        // screen closes, and how many drafts result.
        QTest::newRow("unchanged closes") << false << "" << true << 0;
        QTest::newRow("save draft") << true << "Exit, Save Draft" << true << 1;
        QTest::newRow("exit") << true << "Exit" << true << 0;
        QTest::newRow("continue editing") << true << "Continue Editing" << false << 0;
    }

    void cancelChoices()
    {
        QFETCH(bool, change);
        QFETCH(QString, answer);
        QFETCH(bool, closed);
        QFETCH(int, drafts);

        ComposeFixture f;
        composeMessageVC *screen = f.open();
        if (change)
            ComposeFixture::type(screen->fieldView(Tag::SubjectTag), QStringLiteral("Half written"));
        screen->setFocus(); // ends the field's editing
        QVERIFY(!screen->fieldView(Tag::SubjectTag)->hasFocus());
        screen->cancelButton()->trigger();
        UiProbe probe(&f.window);
        if (change) {
            QVERIFY(probe.actionSheet());
            QCOMPARE(probe.actionSheet()->title(), QStringLiteral("What do you want to do?"));
            QCOMPARE(probe.actionSheetButtonTitles(),
                     (QStringList{"Exit, Save Draft", "Exit", "Continue Editing"}));
            // Only rows with a change get the action sheet, so the answer is pressed only there.
            QVERIFY(probe.pressActionSheetButton(answer));
        } else {
            QVERIFY(!probe.actionSheet());
        }
        QCOMPARE(!f.isShowing(screen), closed);
        QCOMPARE(f.messagesIn(Mailbox::Drafts).size(), drafts);
        if (drafts)
            QCOMPARE(f.messagesIn(Mailbox::Drafts).first().subjectLine(), QStringLiteral("Half written"));
        // Every answer, including saving a draft, leaves the store context with nothing pending.
        QVERIFY(!f.context().hasChanges());
    }

    // A draft keeps what was typed into a recipient field but is not an
    // address: reopened, the field shows it again beside the tokens, as often
    // as the draft is saved, and it still cannot be sent.
    void draftKeepsTextThatIsNoAddress_data()
    {
        QTest::addColumn<int>("tag");
        QTest::newRow("to") << int(Tag::ToTag);
        QTest::newRow("cc") << int(Tag::CcTag);
        QTest::newRow("bcc") << int(Tag::BccTag);
    }

    void draftKeepsTextThatIsNoAddress()
    {
        QFETCH(int, tag);
        const QString crew = QStringLiteral("crew1@boat.example.net");
        const QString marta = QStringLiteral("marta at marina");

        ComposeFixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        composeMessageVC *screen = f.open();
        if (tag != Tag::ToTag) {
            screen->addRecipient(emailAddress(QStringLiteral("skipper@boat.example.net")), Tag::ToTag);
            screen->addRecipient(emailAddress(QStringLiteral("x@example.net")), tag);
            screen->fieldView(tag)->removeAllCells();
        }
        myPickerTextField *field = screen->fieldView(tag);
        // The comma turns crew1 into a token, and "marta at marina" stays as text that is no
        // address.
        ComposeFixture::type(field, crew + QStringLiteral(", ") + marta);
        // Dismiss, Cancel, "Exit, Save Draft".
        QCOMPARE(screen->leftBarButtonItem()->title(), QStringLiteral("Dismiss"));
        screen->leftBarButtonItem()->trigger();
        QCOMPARE(screen->leftBarButtonItem()->title(), QStringLiteral("Cancel"));
        screen->cancelButton()->trigger();
        UiProbe probe(&f.window);
        QVERIFY(probe.pressActionSheetButton(QStringLiteral("Exit, Save Draft")));
        QVERIFY(!f.isShowing(screen));

        // Round 0 saves the reopened draft unchanged; round 1 tries to send it and must be refused
        // with the alert.
        for (int round = 0; round < 2; ++round) {
            const QList<Message_qPort> drafts = f.messagesIn(Mailbox::Drafts);
            QCOMPARE(drafts.size(), 1);
            composeMessageVC *reopened = f.open([&](composeMessageVC &s) { s.edit(drafts.first()); });
            myPickerTextField *again = reopened->fieldView(tag);
            QVERIFY(again);
            QCOMPARE(ComposeFixture::tokenLabels(again), QStringList{crew});
            QCOMPARE(again->typedText(), marta);
            // Reloading the kept text counts as no change.
            QVERIFY(!reopened->isModified());
            if (round == 0) {
                QVERIFY(reopened->saveTo(f.folder(Mailbox::Drafts)));
                continue;
            }
            // Sent from the draft: the text is pointed out, and nothing leaves.
            QVERIFY(!reopened->send());
            QVERIFY(probe.alert());
            QCOMPARE(probe.alert()->title(), QStringLiteral("Not a Mail Address"));
            QVERIFY2(probe.alert()->message().contains(marta), qPrintable(probe.alert()->message()));
            QVERIFY(f.messagesIn(Mailbox::Outbox).isEmpty());
        }
    }

    // A recipient typed or pasted is a change at once, before its field is
    // left: a quit while it is still being typed keeps it in a draft.
    void typedRecipientIsAChangeAtOnce_data()
    {
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("typed without a comma") << false << "ann@x.example.net"
                                               << QStringList{"ann@x.example.net|ann@x.example.net"};
        QTest::newRow("pasted, one a line") << true << "ann@x.example.net\nbob@y.example.com"
                                            << QStringList{"ann@x.example.net|ann@x.example.net",
                                                           "bob@y.example.com|bob@y.example.com"};
    }

    void typedRecipientIsAChangeAtOnce()
    {
        QFETCH(bool, paste);
        QFETCH(QString, text);
        QFETCH(QStringList, kept);

        ComposeFixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        composeMessageVC *screen = f.open();
        myPickerTextField *to = screen->fieldView(Tag::ToTag);
        to->setFocus();
        if (paste) {
            QGuiApplication::clipboard()->setText(text);
            QTest::keyClick(to, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(to, text);
        }
        // Focus is still in the field, so the text has not been tokenized by leaving it; it
        // already counts as a change.
        QVERIFY(to->hasFocus());
        QVERIFY(screen->isModified());
        // keepAsDraft must store the typed text as recipients: one address without a comma, or
        // each pasted line.
        screen->keepAsDraft();
        const QList<Message_qPort> drafts = f.messagesIn(Mailbox::Drafts);
        QCOMPARE(drafts.size(), 1);
        QCOMPARE(ComposeFixture::to(drafts.first()), kept);
    }

    // The keyboard's way through a new message: it starts in "To:", Tab goes on
    // from the body instead of typing a tab, and Escape, also while typing,
    // asks what to do with the half-written message rather than dropping it.
    void keyboardThroughANewMessage()
    {
        ComposeFixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        composeMessageVC *screen = f.open();
        // A new message opens with focus in To.
        QVERIFY(screen->fieldView(Tag::ToTag)->hasFocus());

        QPlainTextEdit *body = screen->textEditor();
        body->setFocus();
        QTest::keyClicks(body, QStringLiteral("Half written"));
        // Tab in the body inserts no tab character and moves focus away.
        QTest::keyClick(body, Qt::Key_Tab);
        QCOMPARE(body->toPlainText(), QStringLiteral("Half written"));
        QVERIFY(!body->hasFocus());

        body->setFocus();
        // Escape from the body brings up the same question as Cancel, instead of closing the
        // screen.
        QTest::keyClick(body, Qt::Key_Escape);
        UiProbe probe(&f.window);
        QVERIFY(probe.actionSheet());
        QCOMPARE(probe.actionSheet()->title(), QStringLiteral("What do you want to do?"));
        QVERIFY(probe.pressActionSheetButton(QStringLiteral("Continue Editing")));
        QVERIFY(f.isShowing(screen));
        QCOMPARE(body->toPlainText(), QStringLiteral("Half written"));
    }

    // A reply opens in the body, above the quoted text, and a new message in
    // "To:"; every stop of the screen's Tab cycle has a name a screen reader
    // can say.
    void focusStartsWhereTheTypingStarts_data()
    {
        // Three modes over two layouts give six rows; "new" matches neither branch and opens a
        // blank message.
        addLayoutAndModeRows({"new", "reply", "forward"});
    }

    void focusStartsWhereTheTypingStarts()
    {
        QFETCH(int, idiom);
        QFETCH(QString, mode);
        ComposeFixture f(static_cast<Idiom>(idiom));
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        const Message_qPort original = f.receivedMessage(QStringLiteral("Weather"), QStringLiteral("Gale at noon."));
        composeMessageVC *screen = f.open([&](composeMessageVC &s) {
            if (mode == u"reply")
                s.reply(original, false);
            else if (mode == u"forward")
                s.forward(original);
        });
        QWidget *start = mode == u"reply" ? static_cast<QWidget *>(screen->textEditor())
                                          : static_cast<QWidget *>(screen->fieldView(Tag::ToTag));
        // Focus is polled, since it may settle after the push returns.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), start, 30000);
        // A reply's cursor at position 0 places the typing above the quoted text.
        if (mode == u"reply")
            QCOMPARE(screen->textEditor()->textCursor().position(), 0);

        QStringList names;
        // Twelve Tabs go past the fields and into the bar, and every widget reached must expose a
        // non-empty accessible name.
        for (int step = 0; step < 12; ++step) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            QAccessibleInterface *stop = QAccessible::queryAccessibleInterface(focus);
            const QString name = stop ? stop->text(QAccessible::Name) : QString();
            QVERIFY2(!name.trimmed().isEmpty(),
                     qPrintable(QStringLiteral("unnamed stop %1 after %2").arg(focus->metaObject()->className(), names.join(u','))));
            names << name;
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        // The send button is in the cycle only when enabled; a new message with no To token leaves
        // it disabled, so its name is not required then.
        if (screen->sendButton()->isEnabled())
            QVERIFY2(names.contains(screen->sendButton()->title()), qPrintable(names.join(u',')));
    }

    // Tab goes down the screen as it is laid out, To, cc and bcc where they
    // show, Subject, then the body, and from the body leaves the screen (for
    // the bar): the same for a draft reopened with its recipients as for a
    // new message.
    void tabFollowsTheFieldsDownThePage_data()
    {
        addLayoutAndModeRows({"new", "draft", "draft with copies", "reply", "forward", "new, file attached"});
    }

    void tabFollowsTheFieldsDownThePage()
    {
        QFETCH(int, idiom);
        QFETCH(QString, mode);
        ComposeFixture f(static_cast<Idiom>(idiom));
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        const Message_qPort original = f.receivedMessage(QStringLiteral("Weather"), QStringLiteral("Gale at noon."));
        if (mode.startsWith(u"draft")) {
            composeMessageVC *writing = f.open();
            writing->addRecipient(emailAddress(QStringLiteral("Bob Stone <bob@example.net>")), Tag::ToTag);
            if (mode == u"draft with copies") {
                writing->addRecipient(emailAddress(QStringLiteral("ann@example.net")), Tag::CcTag);
                writing->addRecipient(emailAddress(QStringLiteral("gus@example.net")), Tag::BccTag);
            }
            writing->setSubject(QStringLiteral("Crew change"));
            writing->setBody(QStringLiteral("Marta joins on Friday."));
            QVERIFY(writing->saveTo(f.folder(Mailbox::Drafts)));
            // saveTo pops the writing screen, and the next one is opened only after that has
            // happened.
            QVERIFY(QTest::qWaitFor([&] { return f.navigation->topViewController() != writing; }, 30000));
        }
        const QList<Message_qPort> drafts = f.messagesIn(Mailbox::Drafts);
        composeMessageVC *screen = f.open([&](composeMessageVC &s) {
            if (mode.startsWith(u"draft"))
                s.edit(drafts.value(0));
            else if (mode == u"reply")
                s.reply(original, false);
            else if (mode == u"forward")
                s.forward(original);
        });
        if (mode == u"new, file attached") {
            // Attached while the screen shows: its Remove button is made last of all.
            QFile file(f.documents() + QStringLiteral("/chart.pdf"));
            // The file is written with a small non-empty content and closed before being attached.
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("%PDF-1.4\n") > 0);
            file.close();
            QVERIFY(screen->didSelectDocument(file.fileName()));
        }

        QStringList expected;
        for (const int tag : screen->fieldTags()) {
            // The attachment row is left out of the expected order; only the recipient and subject
            // fields and the body are compared.
            if (tag != Tag::AttachmentTag)
                expected << screen->fieldView(tag)->objectName();
        }
        expected << screen->textEditor()->objectName();
        // Round the window from To: through the screen's stops, out to the
        // bar from the body, and not back into the screen before To.
        QWidget *to = screen->fieldView(Tag::ToTag);
        to->setFocus(Qt::TabFocusReason);
        QStringList reached{to->objectName()};
        QWidget *lastOnScreen = to;
        bool left = false;
        // Up to 30 Tabs are pressed, stopping when focus returns to To; once focus has left the
        // screen, reaching any widget inside it again fails the test.
        for (int step = 0; step < 30; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            if (focus == to)
                break;
            if (!screen->isAncestorOf(focus)) {
                left = true;
                continue;
            }
            QVERIFY2(!left, qPrintable(QStringLiteral("Tab came back to %1 after leaving the screen from %2")
                                           .arg(focus->objectName(), lastOnScreen->objectName())));
            lastOnScreen = focus;
            // Only picker fields and the body are recorded, so buttons beside the fields do not
            // disturb the expected order.
            if (qobject_cast<myPickerTextField *>(focus) || focus == screen->textEditor())
                reached << focus->objectName();
        }
        QVERIFY(left);
        QCOMPARE(reached, expected);
        // The body must be the last stop on the screen before focus leaves for the bar.
        QCOMPARE(lastOnScreen, static_cast<QWidget *>(screen->textEditor()));
    }

    // A subject longer than its field on the phone shows its beginning and
    // "…" where it is cut, never half a letter at the field's edge; while
    // it is edited the field shows it whole, to move through.
    void longSubjectIsShortenedWithAnEllipsis_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("reply") << "reply" << "Re: ";
        QTest::newRow("forward") << "forward" << "Fwd: ";
    }

    void longSubjectIsShortenedWithAnEllipsis()
    {
        QFETCH(QString, mode);
        QFETCH(QString, prefix);
        ComposeFixture f(Idiom::Phone);
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        const QString subjectLine = QStringLiteral("Weather for the passage north to the outer islands");
        const Message_qPort original = f.receivedMessage(subjectLine, QStringLiteral("Gale at noon."));
        composeMessageVC *screen = f.open([&](composeMessageVC &s) {
            if (mode == u"reply")
                s.reply(original, false);
            else
                s.forward(original);
        });
        myPickerTextField *subject = screen->fieldView(Tag::SubjectTag);
        // The field's text holds the whole prefixed subject; only what is drawn is shortened.
        QCOMPARE(subject->text(), prefix + subjectLine);
        QVERIFY(!subject->hasFocus());
        const QString shown = subject->shownText();
        // U+2026 is the ellipsis character; the shown text keeps its start, so "Re: " or "Fwd: "
        // and the first word remain visible.
        QVERIFY2(shown.endsWith(QChar(0x2026)) && shown.startsWith(prefix + QStringLiteral("Weather")), qPrintable(shown));
        // The drawn text ends at the left margin plus the width of the shown text, which must fall
        // before the right view starts.
        const int right = subject->textMargins().left() + subject->fontMetrics().horizontalAdvance(shown);
        QVERIFY(right < subject->rightView()->x());
        QVERIFY(Screenshots::save(&f.window, QStringLiteral("compose-long-subject-") + mode, Idiom::Phone));

        subject->setFocus(Qt::TabFocusReason);
        // Once focused, the field shows the subject uncut.
        QCOMPARE(subject->shownText(), subject->text());
    }

    // Dismiss, pressed once by a screen reader, ends the editing.
    void dismissPressedByAScreenReader()
    {
        ComposeFixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        composeMessageVC *screen = f.open();
        myPickerTextField *subject = screen->fieldView(Tag::SubjectTag);
        subject->setFocus();
        QCOMPARE(screen->leftBarButtonItem()->title(), QStringLiteral("Dismiss"));
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(screen->leftBarButtonItem()->widget());
        QVERIFY(button && button->actionInterface());
        // The accessibility press action stands for a screen reader's press; a single press must
        // end editing without asking anything.
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY_WITH_TIMEOUT(!subject->hasFocus(), 30000);
        QCOMPARE(screen->leftBarButtonItem()->title(), QStringLiteral("Cancel"));
        QVERIFY(f.isShowing(screen));
    }

    // The question after Cancel opens on "Continue Editing", and Return
    // takes that: never the choice that throws the text away.
    void cancelQuestionKeepsTheTextOnReturn()
    {
        ComposeFixture f;
        composeMessageVC *screen = f.open();
        ComposeFixture::type(screen->fieldView(Tag::SubjectTag), QStringLiteral("Draft I want to keep"));
        screen->setFocus();
        screen->cancelButton()->trigger();
        UiProbe probe(&f.window);
        ActionSheet *sheet = probe.actionSheet();
        QVERIFY(sheet);
        QCOMPARE(probe.actionSheetButtonTitles(), (QStringList{"Exit, Save Draft", "Exit", "Continue Editing"}));
        // The sheet's default button is "Continue Editing", and focus is waited for until it
        // reaches that button.
        QCOMPARE(sheet->buttonTitle(sheet->defaultButtonIndex()), QStringLiteral("Continue Editing"));
        QPushButton *safe = sheet->button(sheet->defaultButtonIndex());
        QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() == safe; }, 30000));

        // Return goes to the focused default button, so it closes the sheet and keeps the text,
        // with no draft saved.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!probe.actionSheet());
        QVERIFY(f.isShowing(screen));
        QCOMPARE(screen->fieldView(Tag::SubjectTag)->text(), QStringLiteral("Draft I want to keep"));
        QVERIFY(f.messagesIn(Mailbox::Drafts).isEmpty());
        // Still changed: the next Cancel asks again.
        screen->cancelButton()->trigger();
        QVERIFY(probe.actionSheet());
    }

    // While a field is being edited Cancel only ends the editing, pressed
    // as an action or clicked (the click takes the keyboard as the button
    // goes down: the button it comes up on is still Dismiss, not Cancel).
    void cancelWhileEditingEndsEditing_data()
    {
        QTest::addColumn<bool>("click");
        QTest::newRow("action") << false;
        QTest::newRow("click") << true;
    }

    void cancelWhileEditingEndsEditing()
    {
        QFETCH(bool, click);
        ComposeFixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        composeMessageVC *screen = f.open();
        myPickerTextField *subject = screen->fieldView(Tag::SubjectTag);
        subject->setFocus();
        QVERIFY(subject->hasFocus());
        QTest::keyClicks(subject, QStringLiteral("Fuel"));
        QCOMPARE(screen->leftBarButtonItem()->title(), QStringLiteral("Dismiss"));
        // A mouse click takes focus from the field as the button goes down, and the trigger path
        // ends editing directly; both must leave no action sheet and turn the title to "Cancel".
        if (click)
            QTest::mouseClick(screen->leftBarButtonItem()->widget(), Qt::LeftButton);
        else
            screen->leftBarButtonItem()->trigger();
        QVERIFY(!UiProbe(&f.window).actionSheet());
        QVERIFY(!subject->hasFocus());
        QCOMPARE(screen->leftBarButtonItem()->title(), QStringLiteral("Cancel"));
        QVERIFY(f.isShowing(screen));
    }

    // A contact's name goes beside the address as a typed name does: never
    // one that is another address (a contact whose full name is an old
    // address), always on one line; the token, the stored recipient and the
    // packed header agree.
    void recipientFromThePersonPicker_data()
    {
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("lastName");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("packedTo");
        QTest::newRow("named") << "Ivy" << "Lund" << "ivy@example.org" << "Ivy Lund|ivy@example.org"
                               << "Ivy Lund <ivy@example.org>";
        // A full name that is itself an address is dropped, and the recipient is stored and packed
        // as the bare address.
        QTest::newRow("full name that is an old address")
            << "ivy@old.example.org" << "" << "ivy@example.org" << "ivy@example.org|ivy@example.org"
            << "ivy@example.org";
        // The control character becomes a blank, which together with the blank that joins first
        // and last names gives "Ivy  Lund".
        QTest::newRow("name holding a control character")
            << "Ivy\x01" << "Lund" << "ivy@example.org" << "Ivy  Lund|ivy@example.org" << "Ivy  Lund <ivy@example.org>";
    }

    void recipientFromThePersonPicker()
    {
        QFETCH(QString, firstName);
        QFETCH(QString, lastName);
        QFETCH(QString, address);
        QFETCH(QString, stored);
        QFETCH(QString, packedTo);
        ComposeFixture f;
        // The picker returns this person with the chosen address on its next call, and calls
        // counts how often the screen asked.
        f.personPicker->next = PersonPicker::Choice{{firstName, lastName, {address}}, address};
        composeMessageVC *screen = f.open();
        QVERIFY(UiProbe(&f.window).pressButton(QStringLiteral("Add Contact")));
        QCOMPARE(f.personPicker->calls, 1);
        // The token shows the address the mail goes to; the name goes with it.
        QCOMPARE(ComposeFixture::tokenLabels(screen->fieldView(Tag::ToTag)), QStringList{address});
        QVERIFY(screen->isModified());
        QVERIFY(screen->send());
        QCOMPARE(ComposeFixture::to(f.messagesIn(Mailbox::Outbox).first()), QStringList{stored});
        const auto header = f.packOnlyHeader();
        QVERIFY(header);
        QCOMPARE(ComposeFixture::headerField(*header, "To"), packedTo);
    }

    // The delegate hears of every save.
    void delegateIsToldAfterSaving()
    {
        // The recorder counts updateTable calls, so the slot can check the delegate is told
        // exactly once per save.
        struct Recorder : myMessageControllerDelegate
        {
            int updates = 0;
            void updateTable() override { ++updates; }
        } recorder;
        ComposeFixture f;
        composeMessageVC *screen = f.open();
        screen->setComposeDelegate(&recorder);
        screen->addRecipient(emailAddress(QStringLiteral("to@example.net")), Tag::ToTag);
        QSignalSpy saved(screen, &composeMessageVC::saved);
        QVERIFY(screen->send());
        // One send gives one delegate update and one saved signal.
        QCOMPARE(recorder.updates, 1);
        QCOMPARE(saved.count(), 1);
    }

    // Filled without ever being shown, as the social posting does.
    void worksWithoutBeingShown()
    {
        ComposeFixture f;
        // The screen is built on the stack and never pushed or shown.
        composeMessageVC screen(f.services());
        screen.addRecipient(emailAddress(QStringLiteral("mailbot@example.net")), Tag::ToTag);
        screen.setSubject(QStringLiteral("ignored"));
        // The override subject replaces the one set just before.
        screen.setOverrideSubject(QStringLiteral("post"));
        screen.setBody(QStringLiteral("Hello"));
        QVERIFY(screen.send());
        const Message_qPort sent = f.messagesIn(Mailbox::Outbox).first();
        QCOMPARE(sent.subjectLine(), QStringLiteral("post"));
        QCOMPARE(sent.messageBody(), QStringLiteral("Hello"));
    }

    // Saving happens in a unit of its own: unsaved changes elsewhere in the
    // store stay unsaved, and a rollback of them keeps the saved message.
    void savingLeavesOtherChangesAlone()
    {
        ComposeFixture f;
        const Mailbox trash = f.folder(Mailbox::Trash);
        // The Trash rename is left unsaved in the shared context before the send.
        trash.setName(QStringLiteral("Bin (unsaved)"));
        composeMessageVC *screen = f.open();
        screen->addRecipient(emailAddress(QStringLiteral("to@example.net")), Tag::ToTag);
        QVERIFY(screen->send());
        // Send must save only its own message, so the rename is still pending afterwards.
        QVERIFY(f.context().hasChanges());
        f.context().rollback();
        QCOMPARE(f.folder(Mailbox::Trash).name(), QStringLiteral("Trash"));
        // The rollback undoes the rename but keeps the sent message in the Outbox.
        QCOMPARE(f.messagesIn(Mailbox::Outbox).size(), 1);
    }
};

QTEST_MAIN(ComposeTest)
#include "tst_compose.moc"
