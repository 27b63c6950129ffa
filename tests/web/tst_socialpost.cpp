// The post screen: its limits and counter, the two kinds of post as the
// Outbox messages they become, the photo (replaced, refused, cancelled), and
// a tweet and a Facebook post with a photo carried by a whole mail session
// to the fake relay.

#include "compose/ComposeFixture.h"
#include "fakes/TestPictures.h"
#include "mail/SentPostRedaction.h"
#include "formats/Bzip2.h"
#include "formats/MimeMessage.h"
#include "screens/web/SocialAccount.h"
#include "screens/web/SocialMediaEntryVC.h"
#include "screens/web/SocialMediaTopLevelVC.h"
#include "support/MailSessionHarness.h"
#include "support/Screenshots.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"

#include <QApplication>
#include <QDirIterator>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Tests the social media post screen by driving it through a compose fixture and checking the
// Outbox messages, alerts, action sheets and Application Support folders it leaves behind.
// PostFixture builds each screen from one SocialPostServices bundle of the fixture's store, fake
// image picker, defaults and a secret store kept in a temporary folder, then pushes it onto the
// fixture's navigation. Every test sets only the defaults and secrets it needs before opening a
// screen, because the screen reads them when OK or a service row is pressed. postsReachTheRelay
// alone runs a whole mail session through MailSessionHarness and checks the bundle the fake relay
// received, the Sent Mail copies and the store's files. sentCopyLosesOnlyATweetsTokens tests
// SentPostRedaction directly, without any screen.
const QString kDomain = QStringLiteral("quillon.example.net");

// A post screen on the compose fixture's store, pushed and shown.
struct PostFixture : ComposeFixture
{
    // Members are built in declaration order, so m_secretsDir exists before secrets asks it for a
    // file path; moving secrets above m_secretsDir would hand it the path of a folder not yet
    // made.
    explicit PostFixture(Idiom idiom = Idiom::Phone)
        : ComposeFixture(idiom)
        , secrets(nullptr, m_secretsDir.filePath(QStringLiteral("secrets")))
    {
        // Tweets are addressed to mailbot@ this domain, so each fixture starts with a known one;
        // tests that need another domain, or none, overwrite it.
        defaults.set(QStringLiteral("domain"), kDomain);
    }

    // Builds a fresh bundle on each call from the fixture's current members, so a screen sees
    // whatever defaults and secrets the test set before opening it.
    SocialPostServices postServices() { return {mailStore, imagePicker, defaults, secrets, isTablet}; }

    // A screen counts as shown only while it is the top of the navigation stack; tests use this to
    // see that OK or Discard Post took it away, or that a refusal kept it.
    bool showsPost(SocialMediaEntryVC *screen) const { return navigation->topViewController() == screen; }

    SocialMediaEntryVC *openPost(SocialMediaEntryVC::Mode mode)
    {
        // The screen is pushed without animation and events are then processed once, so its view
        // is loaded and on screen before the caller types into it or clicks.
        auto *screen = new SocialMediaEntryVC(postServices(), mode);
        navigation->pushViewController(screen, false);
        QCoreApplication::processEvents();
        return screen;
    }

    // The folders directly under Application Support (attachment folders are
    // UUID-named ones there).
    QStringList supportFolders() const
    {
        // Only the directory names are compared, sorted by name, so two calls can be compared with
        // QCOMPARE to show that no folder was added or left behind.
        return QDir(support()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir m_secretsDir;
    SecretStore secrets;
};

void typeInto(SocialMediaEntryVC *screen, const QString &text)
{
    // Key clicks go to the widget passed in, but focus is set first so the text view behaves as it
    // would for a user, with the limit checked at each key.
    screen->textView()->setFocus();
    QTest::keyClicks(screen->textView(), text);
}

void paste(SocialMediaEntryVC *screen, const QString &text)
{
    // Inserts the whole string in one edit rather than key by key; rows marked pasted use this
    // path, where text that would cross the limit is refused whole.
    screen->textView()->insertPlainText(text);
}

} // namespace

// Slots ending in _data fill the table that QTest runs the slot of the same name once per row
// with.
class tst_SocialPost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void limitsAndCounter_data();
    void limitsAndCounter();
    void okNeedsTextOrPhoto();
    void keyboardWalksAWrittenPost();
    void tweetIsQueuedForTheRobot();
    void tweetWithoutTokensIsNotQueued();
    void postToNoAddressIsNotQueued_data();
    void postToNoAddressIsNotQueued();
    void wallPostSubjectIsOneLine();
    void secondPhotoReplacesTheFirst();
    void cancelledPostLeavesNothing();
    void leavingAWrittenPostAsks_data();
    void leavingAWrittenPostAsks();
    void leavingAnEmptyPostAsksNothing();
    void photoThatCannotBeEncodedIsRefused();
    void serviceListNeedsSetUp_data();
    void serviceListNeedsSetUp();
    void postsReachTheRelay();
    void sentCopyLosesOnlyATweetsTokens_data();
    void sentCopyLosesOnlyATweetsTokens();
    void screenshots_data();
    void screenshots();
};

void tst_SocialPost::limitsAndCounter_data()
{
    // Mode is an int so rows can hold 0 for a tweet and 1 for a wall post; the test casts it back
    // to SocialMediaEntryVC::Mode.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("counter");

    const QString full140(140, u'a');
    const QString full255(255, u'b');
    // Each row gives the text already present, what is then typed or pasted, and the text and
    // counter expected afterwards.
    QTest::newRow("tweet, first letter") << 0 << "" << "h" << false << "h" << "1/140";
    // 139 letters plus typed "xy": the x makes 140 and is kept, the y would make 141 and is
    // dropped, so the counter reads 140/140.
    QTest::newRow("tweet, 141st refused") << 0 << QString(139, u'a') << "xy" << false << QString(139, u'a') + "x"
                                          << "140/140";
    // At exactly 140 letters a Return is still accepted into the text, and the counter still reads
    // 140/140 afterwards.
    QTest::newRow("tweet, return at the limit") << 0 << full140 << "\n" << false << full140 + "\n" << "140/140";
    // Pasting 41 letters onto 100 would give 141, over 140, so the whole paste is refused rather
    // than cut to 40 and the text stays at 100/140.
    QTest::newRow("tweet, paste past the limit") << 0 << QString(100, u'a') << QString(41, u'c') << true
                                                 << QString(100, u'a') << "100/140";
    QTest::newRow("wall, paste to the limit") << 1 << "" << full255 << true << full255 << "255/255";
    // One letter plus 255 pasted would give 256, over the wall limit of 255, so the paste is
    // refused and the counter stays at 1/255.
    QTest::newRow("wall, paste past the limit") << 1 << "x" << full255 << true << "x" << "1/255";
}

void tst_SocialPost::limitsAndCounter()
{
    QFETCH(int, mode);
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(bool, pasted);
    QFETCH(QString, after);
    QFETCH(QString, counter);

    PostFixture f;
    SocialMediaEntryVC *screen = f.openPost(SocialMediaEntryVC::Mode(mode));
    // Before any text the counter shows zero over the mode's own limit, read from the screen
    // rather than written out.
    QCOMPARE(screen->counter()->text(), QStringLiteral("0/%1").arg(screen->limit()));
    paste(screen, before);
    // Moves the cursor past the text already there so typed or pasted text is appended at the end.
    screen->textView()->moveCursor(QTextCursor::End);
    if (pasted)
        paste(screen, typed);
    else if (typed == "\n")
        QTest::keyClick(screen->textView(), Qt::Key_Return);
    else
        typeInto(screen, typed);
    QCOMPARE(screen->textView()->toPlainText(), after);
    QCOMPARE(screen->counter()->text(), counter);
}

void tst_SocialPost::okNeedsTextOrPhoto()
{
    PostFixture f;
    SocialMediaEntryVC *screen = f.openPost(SocialMediaEntryVC::Facebook);
    // OK starts disabled, becomes enabled with one letter, turns off again when the text is
    // cleared, and a photo alone is enough to enable it.
    QVERIFY(!screen->okButton()->isEnabled());
    typeInto(screen, "a");
    QVERIFY(screen->okButton()->isEnabled());
    screen->textView()->clear();
    QVERIFY(!screen->okButton()->isEnabled());
    f.imagePicker->next.picture = TestPictures::gradient({300, 200});
    screen->clickPicture();
    QVERIFY(screen->okButton()->isEnabled());
}

// Tab leaves the text as written for the buttons, in the order they are
// read: Add Photo, then Cancel on the left, then OK on the right.
void tst_SocialPost::keyboardWalksAWrittenPost()
{
    PostFixture f;
    // Focus and Tab need the window to be active; without this wait, focusWidget() can be null and
    // the key clicks go nowhere.
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    SocialMediaEntryVC *screen = f.openPost(SocialMediaEntryVC::Facebook);
    typeInto(screen, "Fair winds");
    QStringList reached;
    // Three Tabs starting from the text view; the object name of each widget that gets focus is
    // recorded in order.
    for (int press = 0; press < 3; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget()->objectName();
    }
    // Tab must move focus and not be typed into the post, so the text is unchanged.
    QCOMPARE(screen->textView()->toPlainText(), QStringLiteral("Fair winds"));
    QCOMPARE(reached, (QStringList{"attachPicture", "cancelButton", "okButton"}));
}

void tst_SocialPost::tweetIsQueuedForTheRobot()
{
    PostFixture f;
    // Stores the token and secret that the tweet body must carry; the test stops at once if
    // connecting fails.
    QVERIFY(SocialAccount::connectTwitter(f.defaults, f.secrets, "AT", "ATS"));
    SocialMediaEntryVC *screen = f.openPost(SocialMediaEntryVC::Twitter);
    // A tweet offers no photo, so its Add Photo button is hidden.
    QVERIFY(!screen->attachPictureButton()->isVisible());
    QCOMPARE(screen->instructions()->text(), QStringLiteral("Type or paste text to tweet into space below"));
    typeInto(screen, "hello");
    screen->clickOK();

    const QList<Message_qPort> outbox = f.messagesIn(Mailbox::Outbox);
    QCOMPARE(outbox.size(), 1);
    // Status 5 is what the screen sets on a queued post; the test only pins the value.
    QCOMPARE(outbox[0].status(), 5);
    QCOMPARE(outbox[0].subjectLine(), QStringLiteral("Twitter"));
    // The body holds the token and secret lines, a post: line, then the text the user typed and a
    // trailing newline.
    QCOMPARE(outbox[0].messageBody(), QStringLiteral("token: AT\nsecret: ATS\npost:\nhello\n"));
    QCOMPARE(ComposeFixture::to(outbox[0]), QStringList{"mailbot@" + kDomain + "|mailbot@" + kDomain});
    // The screen leaves asynchronously after OK, so the test polls for up to 30 seconds before
    // looking for the alert.
    QTRY_VERIFY_WITH_TIMEOUT(!f.showsPost(screen), 30000);
    // Nothing has gone yet, and the user is told where the post waits.
    UiProbe probe(&f.window);
    QVERIFY(probe.alert());
    QCOMPARE(probe.alert()->message(),
             QStringLiteral("The post is in the Outbox and goes with the next Send/Receive Mail."));
}

void tst_SocialPost::tweetWithoutTokensIsNotQueued()
{
    PostFixture f;
    // Sets only the connected flag and stores no tokens, so the screen has to check for the tokens
    // themselves and not trust the flag.
    f.defaults.set(SocialAccount::twitterConnectKey, true); // tokens lost
    SocialMediaEntryVC *screen = f.openPost(SocialMediaEntryVC::Twitter);
    typeInto(screen, "hello");
    screen->clickOK();
    // Nothing is queued, the screen explains why, and the post stays on screen with its text.
    QVERIFY(f.messagesIn(Mailbox::Outbox).isEmpty());
    UiProbe probe(&f.window);
    QTRY_VERIFY_WITH_TIMEOUT(probe.alert(), 30000);
    QCOMPARE(probe.alert()->message(),
             QStringLiteral("Please first set up your Twitter account in Social Media settings."));
    QVERIFY(f.showsPost(screen));
}

// A post whose recipient is not one mail address would be told queued and
// reach no one: it is refused, says which address, and stays on screen.
void tst_SocialPost::postToNoAddressIsNotQueued_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("wallAddress");
    QTest::addColumn<QString>("said");
    // Each row gives the domain, the wall address and the opening words the Not Sent alert must
    // use.
    QTest::newRow("wall address in words") << int(SocialMediaEntryVC::Facebook) << kDomain
                                           << "wall at post.example.net"
                                           << "\"wall at post.example.net\" is not a mail address";
    QTest::newRow("wall address without a domain") << int(SocialMediaEntryVC::Facebook) << kDomain << "wall@post"
                                                   << "\"wall@post\" is not a mail address";
    // Two addresses in one field are refused as well, even though each would pass alone.
    QTest::newRow("two wall addresses") << int(SocialMediaEntryVC::Facebook) << kDomain
                                        << "a@post.example.net, b@post.example.net"
                                        << "\"a@post.example.net, b@post.example.net\" is not a mail address";
    // The user never typed the robot's address: the words name what is missing.
    QTest::newRow("tweet without a mail domain") << int(SocialMediaEntryVC::Twitter) << "" << ""
                                                 << "No mail domain is set for this account";
}

void tst_SocialPost::postToNoAddressIsNotQueued()
{
    QFETCH(int, mode);
    QFETCH(QString, domain);
    QFETCH(QString, wallAddress);
    QFETCH(QString, said);
    PostFixture f;
    // Overwrites the fixture's domain; the tweet row sets it empty, the wall rows keep kDomain.
    f.defaults.set(QStringLiteral("domain"), domain);
    f.defaults.set(SocialAccount::facebookEmailKey, wallAddress);
    // Twitter is connected in every row, so the tweet row can fail only because no mail domain is
    // set.
    QVERIFY(SocialAccount::connectTwitter(f.defaults, f.secrets, "AT", "ATS"));
    SocialMediaEntryVC *screen = f.openPost(SocialMediaEntryVC::Mode(mode));
    typeInto(screen, "Anchored off the reef");
    screen->clickOK();
    QVERIFY(f.messagesIn(Mailbox::Outbox).isEmpty());
    UiProbe probe(&f.window);
    QTRY_VERIFY_WITH_TIMEOUT(probe.alert(), 30000);
    QCOMPARE(probe.alert()->title(), QStringLiteral("Not Sent"));
    // Only the start of the message is checked, and the full message is printed if the check
    // fails.
    QVERIFY2(probe.alert()->message().startsWith(said), qPrintable(probe.alert()->message()));
    QVERIFY(f.showsPost(screen));
    // The refused post keeps its text, so the user can correct the setting and press OK again.
    QCOMPARE(screen->textView()->toPlainText(), QStringLiteral("Anchored off the reef"));
}

void tst_SocialPost::wallPostSubjectIsOneLine()
{
    PostFixture f;
    f.defaults.set(SocialAccount::facebookEmailKey, QStringLiteral("wall.77@post.example.net"));
    SocialMediaEntryVC *screen = f.openPost(SocialMediaEntryVC::Facebook);
    QCOMPARE(screen->instructions()->text(), QStringLiteral("Type or paste wall text into space below"));
    // Both a plain newline and a CRLF appear, and a line that looks like a mail header follows
    // them.
    paste(screen, "Calm seas\nall day\r\nBcc: x@example.org");
    screen->clickOK();
    const QList<Message_qPort> outbox = f.messagesIn(Mailbox::Outbox);
    QCOMPARE(outbox.size(), 1);
    // Each line break becomes one space, so the subject stays on one line and the Bcc: text stays
    // inside the subject.
    QCOMPARE(outbox[0].subjectLine(), QStringLiteral("Calm seas all day Bcc: x@example.org"));
    // A wall post carries its text in the subject and leaves the body empty.
    QCOMPARE(outbox[0].messageBody(), QString());
    QCOMPARE(ComposeFixture::to(outbox[0]),
             QStringList{"wall.77@post.example.net|wall.77@post.example.net"});
    // No copy recipient is added, so the Bcc: text in the post reaches no address.
    QVERIFY(ComposeFixture::copies(outbox[0], true).isEmpty());
}

void tst_SocialPost::secondPhotoReplacesTheFirst()
{
    PostFixture f;
    f.defaults.set(SocialAccount::facebookEmailKey, QStringLiteral("wall@post.example.net"));
    const QStringList foldersBefore = f.supportFolders();
    SocialMediaEntryVC *screen = f.openPost(SocialMediaEntryVC::Facebook);
    f.imagePicker->next.picture = TestPictures::gradient({600, 400});
    screen->clickPicture();
    f.imagePicker->next.picture = TestPictures::gradient({200, 300});
    screen->clickPicture();
    // Nothing is written before OK.
    QCOMPARE(f.supportFolders(), foldersBefore);
    typeInto(screen, "two photos");
    screen->clickOK();

    const QList<Message_qPort> outbox = f.messagesIn(Mailbox::Outbox);
    QCOMPARE(outbox.size(), 1);
    // Only one attachment is kept, and it is the second picture, 200 by 300, not the first one at
    // 600 by 400.
    QCOMPARE(ComposeFixture::attachmentNames(outbox[0]), QStringList{"image1.jpg"});
    const QString path = outbox[0].theAttachmentFolder().filePath() + QStringLiteral("/image1.jpg");
    QCOMPARE(QImage(path).size(), QSize(200, 300));
    // OK adds exactly one folder, which holds the queued post's attachment.
    QCOMPARE(f.supportFolders().size(), foldersBefore.size() + 1);
}

void tst_SocialPost::cancelledPostLeavesNothing()
{
    PostFixture f;
    f.defaults.set(SocialAccount::facebookEmailKey, QStringLiteral("wall@post.example.net"));
    const QStringList foldersBefore = f.supportFolders();
    SocialMediaEntryVC *screen = f.openPost(SocialMediaEntryVC::Facebook);
    f.imagePicker->next.picture = TestPictures::gradient({600, 400});
    screen->clickPicture();
    typeInto(screen, "never mind");
    screen->clickCancel();
    // Cancel on a written post opens the action sheet, and Discard Post is the answer that throws
    // the post away.
    QVERIFY(UiProbe(&f.window).pressActionSheetButton(QStringLiteral("Discard Post")));
    QTRY_VERIFY_WITH_TIMEOUT(!f.showsPost(screen), 30000);
    // The picture chosen before Cancel leaves no folder behind and nothing is queued.
    QCOMPARE(f.supportFolders(), foldersBefore);
    QVERIFY(f.messagesIn(Mailbox::Outbox).isEmpty());
}

// Every way off a written post asks first, and Return keeps the post: the
// answer that throws it away is never the default.
void tst_SocialPost::leavingAWrittenPostAsks_data()
{
    QTest::addColumn<int>("mode");
    // A key list holds plain keys; a negative entry means that key pressed with Alt, and an empty
    // list means clicking the Cancel button with the mouse.
    QTest::addColumn<QList<int>>("keys");
    const QList<int> tabTabReturn{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return};
    QTest::newRow("tweet, Escape") << 0 << QList<int>{Qt::Key_Escape};
    QTest::newRow("wall, Escape") << 1 << QList<int>{Qt::Key_Escape};
    QTest::newRow("tweet, Alt+Left") << 0 << QList<int>{-Qt::Key_Left};
    // From the text view, two Tabs land on Cancel, the order keyboardWalksAWrittenPost checks, and
    // Return then presses it.
    QTest::newRow("wall, Tab Tab Return onto Cancel") << 1 << tabTabReturn;
    QTest::newRow("tweet, Cancel pressed") << 0 << QList<int>{};
}

void tst_SocialPost::leavingAWrittenPostAsks()
{
    QFETCH(int, mode);
    QFETCH(QList<int>, keys);

    PostFixture f;
    f.defaults.set(SocialAccount::facebookEmailKey, QStringLiteral("wall@post.example.net"));
    QVERIFY(SocialAccount::connectTwitter(f.defaults, f.secrets, "AT", "ATS"));
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    SocialMediaEntryVC *screen = f.openPost(SocialMediaEntryVC::Mode(mode));
    typeInto(screen, "Anchored off the reef");
    const UiProbe probe(&f.window);
    // The same way off the screen is used twice, so that both answers of the sheet get tested.
    const auto leave = [&] {
        if (keys.isEmpty()) {
            QTest::mouseClick(probe.button(QStringLiteral("Cancel")), Qt::LeftButton);
            return;
        }
        for (int key : keys) {
            // A negative entry is negated back to a key and sent with Alt, so -Qt::Key_Left means
            // Alt+Left.
            if (key < 0)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key(-key), Qt::AltModifier);
            else
                QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        }
    };

    leave();
    ActionSheet *sheet = probe.actionSheet();
    QVERIFY(sheet);
    QCOMPARE(probe.actionSheetButtonTitles(), (QStringList{"Discard Post", "Continue Editing"}));
    // The default button is Continue Editing, so the Return sent next keeps the post.
    QCOMPARE(sheet->buttonTitle(sheet->defaultButtonIndex()), QStringLiteral("Continue Editing"));
    QVERIFY(f.showsPost(screen));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!probe.actionSheet(), 30000);
    QVERIFY(f.showsPost(screen));
    QCOMPARE(screen->textView()->toPlainText(), QStringLiteral("Anchored off the reef"));

    // Asked again, the other answer throws the post away and queues nothing.
    screen->textView()->setFocus();
    leave();
    QVERIFY(probe.pressActionSheetButton(QStringLiteral("Discard Post")));
    QTRY_VERIFY_WITH_TIMEOUT(!f.showsPost(screen), 30000);
    QVERIFY(f.messagesIn(Mailbox::Outbox).isEmpty());
}

void tst_SocialPost::leavingAnEmptyPostAsksNothing()
{
    PostFixture f;
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    SocialMediaEntryVC *screen = f.openPost(SocialMediaEntryVC::Twitter);
    // With no text, Escape leaves at once and no action sheet appears.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!f.showsPost(screen), 30000);
    QVERIFY(!UiProbe(&f.window).actionSheet());
}

void tst_SocialPost::photoThatCannotBeEncodedIsRefused()
{
    PostFixture f;
    f.defaults.set(SocialAccount::facebookEmailKey, QStringLiteral("wall@post.example.net"));
    SocialMediaEntryVC *screen = f.openPost(SocialMediaEntryVC::Facebook);
    // A null QImage gives the screen a picture it cannot encode.
    f.imagePicker->next.picture = QImage(); // a picture with no pixels
    screen->clickPicture();
    UiProbe probe(&f.window);
    QTRY_VERIFY_WITH_TIMEOUT(probe.alert(), 30000);
    QCOMPARE(probe.alert()->title(), QStringLiteral("Cannot Attach"));
    // The refused photo is not kept, so OK stays disabled and clicking it anyway queues nothing.
    QVERIFY(!screen->hasPicture());
    // A post of only that photo cannot be sent.
    QVERIFY(!screen->okButton()->isEnabled());
    screen->clickOK();
    QVERIFY(f.messagesIn(Mailbox::Outbox).isEmpty());
}

void tst_SocialPost::serviceListNeedsSetUp_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("setUp");
    QTest::addColumn<QString>("alert");
    // Each row gives the list row to tap, whether the services are set up, and the alert text
    // expected, empty when a post screen should open.
    QTest::newRow("Facebook, no address") << 0 << false
                                          << "Please first set up your Facebook email in Social Media settings.";
    QTest::newRow("Facebook") << 0 << true << "";
    QTest::newRow("Twitter, not connected") << 1 << false
                                            << "Please first set up your Twitter account in Social Media settings.";
    QTest::newRow("Twitter") << 1 << true << "";
}

void tst_SocialPost::serviceListNeedsSetUp()
{
    QFETCH(int, row);
    QFETCH(bool, setUp);
    QFETCH(QString, alert);
    PostFixture f;
    // Without setup the Facebook address is empty and Twitter is never connected, so both rows
    // lack what they need.
    f.defaults.set(SocialAccount::facebookEmailKey, setUp ? QStringLiteral("wall@post.example.net") : QString());
    if (setUp)
        QVERIFY(SocialAccount::connectTwitter(f.defaults, f.secrets, "AT", "ATS"));
    auto *list = new SocialMediaTopLevelVC(f.postServices());
    f.navigation->pushViewController(list, false);
    QCoreApplication::processEvents();
    UiProbe probe(&f.window);
    // Facebook is listed first and Twitter second; the second value of the index pair picks the
    // row that the row column taps.
    QCOMPARE(probe.cellText(probe.tableView("socialTable"), {0, 0}), QStringLiteral("Facebook"));
    QCOMPARE(probe.cellText(probe.tableView("socialTable"), {0, 1}), QStringLiteral("Twitter"));
    QVERIFY(probe.tapRow(probe.tableView("socialTable"), {0, row}));
    if (!alert.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(probe.alert(), 30000);
        QCOMPARE(probe.alert()->title(), QStringLiteral("Error"));
        QCOMPARE(probe.alert()->message(), alert);
        // After the Error alert the list stays on top, so no post screen was pushed.
        QCOMPARE(f.navigation->topViewController(), list);
        return;
    }
    auto *post = qobject_cast<SocialMediaEntryVC *>(f.navigation->topViewController());
    QVERIFY(post);
    // Tapping a row opens a post screen whose mode matches it: row 0 Facebook, row 1 Twitter.
    QCOMPARE(int(post->mode()), row == 0 ? int(SocialMediaEntryVC::Facebook) : int(SocialMediaEntryVC::Twitter));
}

void tst_SocialPost::postsReachTheRelay()
{
    MailSessionHarness h;
    QVERIFY(h.isReady());
    // Defaults and secrets come from the harness's delegate, so the session and the screens share
    // the same settings and store.
    UserDefaults &defaults = h.delegate->defaults();
    SecretStore &secrets = h.delegate->secretStore();
    // Distinct enough to be searched for in the store's files.
    const QString token = QStringLiteral("AT-tok-7c1e94b2d3");
    const QString secret = QStringLiteral("ATS-sec-5d80f3a6e1");
    QVERIFY(SocialAccount::connectTwitter(defaults, secrets, token, secret));
    defaults.set(SocialAccount::facebookEmailKey, QStringLiteral("wall.77@post.example.net"));
    // With resampling on and image_pixels at 1024, the 3000 by 2000 picture should reach the relay
    // 1024 wide.
    defaults.set(QStringLiteral("resample_images"), true);
    defaults.set(QStringLiteral("image_pixels"), 1024);
    defaults.set(QStringLiteral("image_quality"), 60);
    // The domain is read from the harness's defaults rather than set, and the tweet's address is
    // checked against it.
    const QString domain = defaults.string(QStringLiteral("domain"));

    auto picker = std::make_shared<FakeImagePicker>();
    picker->next.picture = TestPictures::gradient({3000, 2000});
    const SocialPostServices services{h.delegate->mailStore(), picker, defaults, secrets, false};

    // These screens are built on the stack and never pushed; loadViewIfNeeded creates their
    // widgets so text can be set and buttons clicked.
    SocialMediaEntryVC tweet(services, SocialMediaEntryVC::Twitter);
    tweet.loadViewIfNeeded();
    tweet.textView()->setPlainText(QStringLiteral("hello"));
    tweet.clickOK();
    SocialMediaEntryVC wall(services, SocialMediaEntryVC::Facebook);
    wall.loadViewIfNeeded();
    wall.textView()->setPlainText(QStringLiteral("Landfall at dawn"));
    wall.clickPicture();
    wall.clickOK();
    // Both posts are queued in the Outbox before the session starts.
    QCOMPARE(h.folder(Mailbox::Outbox).size(), 2);

    QString log;
    // The session log is printed only if the session fails.
    QVERIFY2(h.runSession(&log), qPrintable(log));
    const QList<QByteArray> uploads = h.relayAccount().uploads;
    // Both messages go up in a single upload, which is decompressed with bzip2 before its records
    // are split apart.
    QCOMPARE(uploads.size(), 1);
    const Bzip2::DataResult plain = Bzip2::decompress(uploads[0]);
    const auto records = FakeRelay::outboundRecords(plain.data);
    QVERIFY(records);
    QCOMPARE(records->size(), 2);

    QTemporaryDir dir;
    bool sawTweet = false;
    bool sawWall = false;
    for (int i = 0; i < records->size(); ++i) {
        // Each record's raw bytes are written to an .eml file, because MimeMessage loads from a
        // path.
        const QString path = dir.filePath(QStringLiteral("m%1.eml").arg(i));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(records->at(i).second);
        file.close();
        MimeMessage message;
        QVERIFY(message.load(path));
        QCOMPARE(message.to().size(), 1);
        if (message.subject() == QStringLiteral("Twitter")) {
            sawTweet = true;
            QCOMPARE(message.to().value(0).address, "mailbot@" + domain);
            QString body = message.textBody().value_or(QString());
            // Line endings on the wire are CRLF; they are turned into plain newlines so the body
            // compares with the text the screen built.
            body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            QCOMPARE(body, QStringLiteral("token: %1\nsecret: %2\npost:\nhello\n").arg(token, secret));
            QVERIFY(message.attachments().isEmpty());
        } else {
            sawWall = true;
            QCOMPARE(message.subject().value_or(QString()), QStringLiteral("Landfall at dawn"));
            QCOMPARE(message.to().value(0).address, QStringLiteral("wall.77@post.example.net"));
            QCOMPARE(message.attachments().size(), 1);
            const QString folder = dir.filePath(QStringLiteral("parts%1").arg(i));
            QVERIFY(message.saveAttachments(folder));
            const QImage photo(folder + QStringLiteral("/image1.jpg"));
            QCOMPARE(photo.width(), 1024);
            // 2000 × 1024 / 3000 ≈ 682.7, so a height of 682, 683 or 684 is accepted, allowing for
            // rounding.
            QVERIFY(qAbs(photo.height() - 683) <= 1);
        }
    }
    QVERIFY(sawTweet && sawWall);

    // Once the relay took the bundle, the kept copy of the tweet has no token.
    QTRY_COMPARE_WITH_TIMEOUT(h.folder(Mailbox::SentMail).size(), 2, 30000);
    QStringList sentBodies;
    for (const Message_qPort &message : h.folder(Mailbox::SentMail))
        sentBodies << message.messageBody();
    // In the kept tweet the token and secret values read "(removed)" while the post text stays,
    // and all bodies are printed if the check fails.
    QVERIFY2(sentBodies.contains(QStringLiteral("token: (removed)\nsecret: (removed)\npost:\nhello\n")),
             qPrintable(sentBodies.join(u'|')));
    // Nor does any older copy in the store's files: its log and free space.
    const QString store = h.env.applicationSupport() + QStringLiteral("/qPort.sqlite");
    QVERIFY(QFile::exists(store));
    // The store and its -wal file are both searched; a file that cannot be opened is skipped.
    for (const QString &file : {store, store + QStringLiteral("-wal")}) {
        QFile bytes(file);
        if (!bytes.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = bytes.readAll();
        // The search index keeps the text folded to lower case.
        for (const QString &value : {token, secret, token.toLower(), secret.toLower()}) {
            QVERIFY2(!content.contains(value.toUtf8()), qPrintable(file + u' ' + value));
            // Checks for the value as raw UTF-16 in the machine's byte order as well as UTF-8,
            // since text can be stored in either encoding.
            QVERIFY2(!content.contains(QByteArray(reinterpret_cast<const char *>(value.utf16()), value.size() * 2)),
                     qPrintable(file + u' ' + value));
        }
    }
}

void tst_SocialPost::sentCopyLosesOnlyATweetsTokens_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("kept");
    // The post text itself holds a "token: x" line, so the redaction must change only the lines
    // before post:.
    const QString tweet = SocialMediaEntryVC::twitterBody("AT", "ATS", "a\ntoken: x");
    QTest::newRow("tweet") << "Twitter" << tweet << "token: (removed)\nsecret: (removed)\npost:\na\ntoken: x\n";
    // A body whose token and secret already read "(removed)" comes back unchanged.
    QTest::newRow("tweet already kept") << "Twitter" << "token: (removed)\nsecret: (removed)\npost:\na\n"
                                        << "token: (removed)\nsecret: (removed)\npost:\na\n";
    // The subject must be exactly Twitter, so a reply with Re: keeps its tokens.
    QTest::newRow("other subject") << "Re: Twitter" << tweet << tweet;
    // A Twitter subject whose body is not in the tweet form is left untouched.
    QTest::newRow("mail about tokens") << "Twitter" << "token: see below\nthanks" << "token: see below\nthanks";
}

void tst_SocialPost::sentCopyLosesOnlyATweetsTokens()
{
    QFETCH(QString, subject);
    QFETCH(QString, body);
    QFETCH(QString, kept);
    // When no redacted body comes back, the original stands, so an unchanged row expects its own
    // body.
    QCOMPARE(SentPostRedaction::redactedBody(subject, body).value_or(body), kept);
}

void tst_SocialPost::screenshots_data()
{
    // The same sequence is captured for phone and tablet layouts.
    QTest::addColumn<Idiom>("idiom");
    QTest::newRow("phone") << Idiom::Phone;
    QTest::newRow("tablet") << Idiom::Tablet;
}

void tst_SocialPost::screenshots()
{
    QFETCH(Idiom, idiom);
    PostFixture f(idiom);
    SocialMediaEntryVC *tweet = f.openPost(SocialMediaEntryVC::Twitter);
    typeInto(tweet, "Passing the cape, all well aboard.");
    // A short wait lets the window repaint before each capture.
    QTest::qWait(50);
    QVERIFY(Screenshots::save(&f.window, QStringLiteral("social-post-twitter"), idiom));
    tweet->clickCancel();
    QTest::qWait(50);
    QVERIFY(Screenshots::save(&f.window, QStringLiteral("social-post-cancel-question"), idiom));
    // Discarding empties the stack again, so the wall screen that follows is pushed on a clean
    // navigation.
    QVERIFY(UiProbe(&f.window).pressActionSheetButton(QStringLiteral("Discard Post")));
    QTest::qWait(50);
    SocialMediaEntryVC *wall = f.openPost(SocialMediaEntryVC::Facebook);
    typeInto(wall, "Landfall at dawn.");
    f.imagePicker->next.picture = TestPictures::gradient({600, 400});
    wall->clickPicture();
    QTest::qWait(50);
    QVERIFY(Screenshots::save(&f.window, QStringLiteral("social-post-facebook"), idiom));
    auto *list = new SocialMediaTopLevelVC(f.postServices());
    f.navigation->pushViewController(list, false);
    QTest::qWait(50);
    QVERIFY(Screenshots::save(&f.window, QStringLiteral("social-media-list"), idiom));
}

// QTEST_MAIN supplies main() and runs each private slot as a test; the .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(tst_SocialPost)
#include "tst_socialpost.moc"
