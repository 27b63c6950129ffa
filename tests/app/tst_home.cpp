/*
 * Drives the launched app's home screen under combinations of a stored account, a connection
 * profile index, a review flag and an installed companion app. It checks which entries appear:
 * rows of homeTable on a phone, visible grid buttons on a tablet. start() seeds the account and
 * defaults through an earlier run, launches, and cancels a first-run account screen. The helpers
 * then read row texts, footer labels or button titles for comparison. Other tests cover live
 * changes to defaults, the Voice hand-off, errors for missing social accounts, grid geometry,
 * keyboard activation, footer insets and popover dismissal.
 */
#include "app/AppDelegate_iPhone.h"
#include "app/homeViewController.h"
#include "app/myPopoverController.h"
#include "screens/web/SocialAccount.h"
#include "support/FakeUrlOpener.h"
#include "support/LaunchedApp.h"
#include "ui/AlertView.h"
#include "ui/MainWindow.h"
#include "ui/NavigationController.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QTest>

namespace {

// The scheme the fake opener reports as installed; it is set only when Conditions::voice is true,
// and that is what brings up the Voice entry.
const QString companionScheme = QStringLiteral("com.varovidudodovur.orvanephone");

// Inputs to start(). account stores one before launch. profileIndex is written as
// connectionSettings.settings.index. review sets AppleTestUser to "1". voice installs the
// companion scheme.
struct Conditions
{
    bool account = false;
    int profileIndex = 0;
    bool review = false;
    bool voice = false;
};

// Starts the program under the conditions; a first run's account screen is
// cancelled, as a person without an account would.
AppDelegate_iPhone &start(LaunchedApp &app, Idiom idiom, const Conditions &conditions)
{
    // The opener is replaced by a fake that knows the companion scheme only when voice is set;
    // otherwise the environment's own opener stays.
    if (conditions.voice)
        app.env.urlOpener = std::make_shared<FakeUrlOpener>(QSet<QString>{companionScheme});
    app.earlierRun([&](AppDelegate_iPhone &earlier) {
        if (conditions.account) {
            AccountSetup::createAccount(earlier.mailStore(), QStringLiteral("Ann Sailor"), QStringLiteral("ann"),
                                        QStringLiteral("secret"));
            earlier.mocSave();
        }
        // Written on every run, so profile index 0 is stored explicitly and never left absent.
        earlier.defaults().set(QStringLiteral("connectionSettings"),
                               QVariantMap{{QStringLiteral("name"), QStringLiteral("Profile")},
                                           {QStringLiteral("settings"),
                                            QVariantMap{{QStringLiteral("index"), conditions.profileIndex}}}});
        if (conditions.review)
            earlier.defaults().set(QStringLiteral("AppleTestUser"), QStringLiteral("1"));
    });
    AppDelegate_iPhone &delegate = app.launch(idiom);
    // With no account the launch may show the account screen. Ok dismisses its alert and Cancel
    // closes the screen, leaving home as a user without an account sees it. With an account, no
    // wait is made.
    if (!conditions.account && app.waitForAccountScreen()) {
        app.probe().pressAlertButton(QStringLiteral("Ok"));
        app.probe().pressButton(QStringLiteral("Cancel"));
    }
    return delegate;
}

QStringList rowTexts(LaunchedApp &app, int section)
{
    const UiProbe probe = app.probe();
    TableView *table = probe.tableView(QStringLiteral("homeTable"));
    QStringList texts;
    // A missing table gives an empty list, which the tablet comparisons rely on, instead of a null
    // dereference.
    for (int row = 0; table && row < table->numberOfRows(section); ++row)
        texts << probe.cellText(table, {section, row});
    return texts;
}

QString footerText(LaunchedApp &app, int section)
{
    TableView *table = app.probe().tableView(QStringLiteral("homeTable"));
    // Any missing step, whether the table, the footer or the label, yields an empty string.
    QWidget *footer = table ? table->footerView(section) : nullptr;
    QLabel *label = footer ? footer->findChild<QLabel *>() : nullptr;
    return label ? label->text() : QString();
}

QStringList visibleButtons(AppDelegate_iPhone &delegate)
{
    auto *home = qobject_cast<homeViewController *>(delegate.homeViewController());
    QStringList titles;
    // Walks the entries from Mail to Twitter by their numeric values and keeps only visible
    // buttons, so the list follows the enum's order.
    for (int tag = homeViewController::Mail; tag <= homeViewController::Twitter; ++tag) {
        QAbstractButton *button = home->button(homeViewController::Entry(tag));
        if (button && button->isVisible())
            titles << button->text();
    }
    return titles;
}

// A screen in a popover that wants to hear of its dismissal.
class CommanderScreen : public ViewController, public PopoverCommander
{
public:
    // Counted outside, so it can be read after the popover deleted the screen.
    explicit CommanderScreen(int *dismissals) : m_dismissals(dismissals) {}
    void didDismissPopover() override { ++*m_dismissals; }

private:
    int *m_dismissals;
};

} // namespace

// Idiom is used as a data column type and must be declared as a metatype.
Q_DECLARE_METATYPE(Idiom)

class HomeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void entriesFollowTheConditions_data()
    {
        QTest::addColumn<Idiom>("idiom");
        QTest::addColumn<bool>("account");
        QTest::addColumn<int>("profileIndex");
        QTest::addColumn<bool>("review");
        QTest::addColumn<bool>("voice");
        QTest::addColumn<QStringList>("offered");

        // The phone's first section in the base case; the rows below append their extra entries in
        // the order the screen shows them.
        const QStringList mail{"Mail", "Web", "Send Photo", "Social Media", "Weather"};
        // With no account the first section is empty, whatever the profile and companion settings.
        QTest::newRow("phone, no account") << Idiom::Phone << false << 2 << false << true << QStringList();
        QTest::newRow("phone, account, profile 0") << Idiom::Phone << true << 0 << false << false << mail;
        // Profile index 3 adds Connection control, as index 2 does in
        // entriesFollowChangedDefaults; index 0 does not.
        QTest::newRow("phone, account, device profile")
            << Idiom::Phone << true << 3 << false << false << mail + QStringList{"Connection control"};
        // Review mode hides Connection control even with profile 3.
        QTest::newRow("phone, device profile in review mode") << Idiom::Phone << true << 3 << true << false << mail;
        QTest::newRow("phone, companion only") << Idiom::Phone << true << 0 << false << true << mail + QStringList{"Voice"};
        QTest::newRow("phone, device profile and companion")
            << Idiom::Phone << true << 3 << false << true << mail + QStringList{"Connection control", "Voice"};

        // Voice only with the companion application, as on a phone.
        const QStringList grid{"Mail", "Web", "Send Photo", "Facebook", "Weather"};
        // In the tablet grid, Voice follows Weather, then come Settings and Help, then Connection
        // control, then Twitter.
        const QStringList rest{"Settings", "Quillon Help"};
        // Unlike the phone, a tablet without an account still shows its buttons.
        QTest::newRow("tablet, no account, device profile")
            << Idiom::Tablet << false << 3 << false << false << grid + rest + QStringList{"Connection control", "Twitter"};
        QTest::newRow("tablet, account, profile 0")
            << Idiom::Tablet << true << 0 << false << true << grid + QStringList{"Voice"} + rest + QStringList{"Twitter"};
        QTest::newRow("tablet, device profile")
            << Idiom::Tablet << true << 3 << false << false << grid + rest + QStringList{"Connection control", "Twitter"};
        QTest::newRow("tablet, device profile in review mode")
            << Idiom::Tablet << true << 3 << true << false << grid + rest + QStringList{"Twitter"};
    }

    void entriesFollowTheConditions()
    {
        QFETCH(Idiom, idiom);
        QFETCH(bool, account);
        QFETCH(int, profileIndex);
        QFETCH(bool, review);
        QFETCH(bool, voice);
        QFETCH(QStringList, offered);

        LaunchedApp app;
        AppDelegate_iPhone &delegate = start(app, idiom, {account, profileIndex, review, voice});
        // Nothing may remain presented over home, including when start() had to cancel an account
        // screen.
        QVERIFY(!delegate.navigationController()->presentedViewController());
        if (idiom == Idiom::Tablet) {
            // The tablet has no homeTable; its entries are buttons and are compared by their
            // visible titles.
            QVERIFY(!app.probe().tableView(QStringLiteral("homeTable")));
            QCOMPARE(visibleButtons(delegate), offered);
            return;
        }
        QCOMPARE(rowTexts(app, 0), offered);
        QCOMPARE(rowTexts(app, 1), (QStringList{"Settings", "Quillon Help"}));
        QCOMPARE(footerText(app, 0), account ? QStringLiteral("Using account for Ann Sailor")
                                             : QStringLiteral("User information is not configured"));
        // Version and build number come from compile-time macros, so this footer needs no update
        // per release.
        QCOMPARE(footerText(app, 1), QStringLiteral("Version %1 build %2").arg(QUILLON_VERSION, QUILLON_BUILD_NUMBER));
        TableView *table = app.probe().tableView(QStringLiteral("homeTable"));
        // The Settings row carries a disclosure indicator.
        QCOMPARE(app.probe().cell(table, {1, 0})->accessoryType(), TableViewCell::AccessoryType::DisclosureIndicator);
    }

    void entriesFollowChangedDefaults()
    {
        LaunchedApp app;
        AppDelegate_iPhone &delegate = start(app, Idiom::Phone, {true, 0, false, false});
        // Five rows: the base entries, without Connection control or Voice.
        QCOMPARE(rowTexts(app, 0).size(), 5);
        // A relay session or the connection screens write defaults while the
        // home screen shows.
        delegate.defaults().set(QStringLiteral("connectionSettings"),
                                QVariantMap{{QStringLiteral("settings"), QVariantMap{{QStringLiteral("index"), 2}}}});
        // Index 2 adds Connection control as the sixth row. The check retries for up to 30 s
        // because the screen catches up with the changed defaults after a delay.
        QTRY_COMPARE_WITH_TIMEOUT(rowTexts(app, 0).value(5), QStringLiteral("Connection control"), 30000);
        delegate.defaults().set(QStringLiteral("AppleTestUser"), QStringLiteral("1"));
        // Review mode removes the entry again, leaving five rows.
        QTRY_COMPARE_WITH_TIMEOUT(rowTexts(app, 0).size(), 5, 30000);
    }

    void voiceHandsOverToTheCompanion()
    {
        LaunchedApp app;
        AppDelegate_iPhone &delegate = start(app, Idiom::Phone, {true, 0, false, true});
        auto opener = std::static_pointer_cast<FakeUrlOpener>(app.env.urlOpener);
        TableView *table = app.probe().tableView(QStringLiteral("homeTable"));
        // Row 5 is Voice, directly after the five base rows, because profile 0 adds no Connection
        // control.
        QVERIFY(app.probe().tapRow(table, {0, 5}));
        QCOMPARE(opener->opened, QList<QUrl>{QUrl(QStringLiteral("com.varovidudodovur.OrvanePhone://"))});
        // The tap opens the companion URL but leaves no row selected.
        QVERIFY(!table->indexPathForSelectedRow());
        Q_UNUSED(delegate);
    }

    // Without the companion application the Voice button could only fail
    // where the user cannot see why: it is not offered, as on a phone.
    void tabletVoiceButtonOnlyWithTheCompanion_data()
    {
        QTest::addColumn<bool>("companion");
        QTest::newRow("companion installed") << true;
        QTest::newRow("companion missing") << false;
    }

    void tabletVoiceButtonOnlyWithTheCompanion()
    {
        QFETCH(bool, companion);
        LaunchedApp app;
        start(app, Idiom::Tablet, {true, 0, false, companion});
        auto opener = std::static_pointer_cast<FakeUrlOpener>(app.env.urlOpener);
        // The press must succeed exactly when the companion is installed. Without it, no URL may
        // be opened.
        QCOMPARE(app.probe().pressButton(QStringLiteral("Voice")), companion);
        const QList<QUrl> opened{QUrl(QStringLiteral("com.varovidudodovur.OrvanePhone://"))};
        QCOMPARE(opener->opened, companion ? opened : QList<QUrl>());
    }

    void socialButtonsNeedTheirAccounts_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("error");
        const QString facebook = QStringLiteral("Please first set up your Facebook email in Social Media settings.");
        const QString twitter = QStringLiteral("Please first set up your Twitter account in Social Media settings.");
        // Both an absent value and an empty string count as no Facebook account.
        QTest::newRow("facebook, no email") << "Facebook" << "fb_email" << QVariant() << facebook;
        QTest::newRow("facebook, empty email") << "Facebook" << "fb_email" << QVariant(QString()) << facebook;
        QTest::newRow("facebook, email") << "Facebook" << "fb_email" << QVariant("ann@example.net") << QString();
        QTest::newRow("twitter, not connected") << "Twitter" << "twitter_connect" << QVariant(false) << twitter;
        // The flag alone, without the tokens in the secret store, is no account.
        QTest::newRow("twitter, tokens lost") << "Twitter" << "twitter_connect" << QVariant(true) << twitter;
        // This row goes through connectTwitter, which also stores the token and a secret. The
        // other rows set a single default.
        QTest::newRow("twitter, connected") << "Twitter" << "twitter_oauth_token" << QVariant("AT") << QString();
    }

    void socialButtonsNeedTheirAccounts()
    {
        QFETCH(QString, button);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QString, error);
        LaunchedApp app;
        AppDelegate_iPhone &delegate = start(app, Idiom::Tablet, {true, 0, false, false});
        // The key column doubles as a switch: the Twitter-token row connects an account, and every
        // other row writes its value under its key.
        if (key == QLatin1String("twitter_oauth_token"))
            QVERIFY(SocialAccount::connectTwitter(delegate.defaults(), delegate.secretStore(), value.toString(), "ATS"));
        else
            delegate.defaults().set(key, value);
        QVERIFY(app.probe().pressButton(button));
        // An empty expected error means the button must work without raising an alert.
        if (error.isEmpty()) {
            QVERIFY(!app.probe().alert());
            return;
        }
        // Both the title and the exact message are checked, so each service names its own missing
        // setting.
        QCOMPARE(app.probe().alert()->title(), QStringLiteral("Error"));
        QCOMPARE(app.probe().alert()->message(), error);
        QVERIFY(app.probe().pressAlertButton(QStringLiteral("Ok")));
    }

    // The offered buttons fill an even grid: whole rows, columns that line
    // up, nothing outside the window or over another button.
    void tabletButtonsFitTheWindow_data()
    {
        QTest::addColumn<int>("profileIndex");
        QTest::addColumn<bool>("voice");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        // Profile 3 without voice gives nine buttons: the five grid entries, Settings, Help,
        // Connection control and Twitter, in 3 columns and 3 rows. Profile 0 drops Connection
        // control, leaving eight with a short last row. Adding voice gives all ten in 4 columns by
        // 3 rows, with two in the last row.
        QTest::newRow("nine buttons") << 3 << false << 3 << 3;
        QTest::newRow("eight buttons") << 0 << false << 3 << 3;
        QTest::newRow("all ten") << 3 << true << 4 << 3;
    }

    void tabletButtonsFitTheWindow()
    {
        QFETCH(int, profileIndex);
        QFETCH(bool, voice);
        QFETCH(int, columns);
        QFETCH(int, rows);
        LaunchedApp app;
        AppDelegate_iPhone &delegate = start(app, Idiom::Tablet, {true, profileIndex, false, voice});
        auto *home = qobject_cast<homeViewController *>(delegate.homeViewController());
        QList<QRect> frames;
        QSet<int> xs;
        QSet<int> ys;
        for (int tag = homeViewController::Mail; tag <= homeViewController::Twitter; ++tag) {
            QAbstractButton *button = home->button(homeViewController::Entry(tag));
            // Hidden buttons are skipped, so their geometry counts neither for overlap nor for
            // columns and rows.
            if (!button->isVisible())
                continue;
            const QRect frame = button->geometry();
            // Each frame must lie inside home and clear every button seen before it, so each pair
            // is checked once.
            QVERIFY2(home->rect().contains(frame), qPrintable(button->text()));
            for (const QRect &other : frames)
                QVERIFY2(!other.intersects(frame), qPrintable(button->text()));
            frames << frame;
            // Distinct centre x and y values count the columns and rows of the grid.
            xs << frame.center().x();
            ys << frame.center().y();
        }
        QCOMPARE(xs.size(), columns);
        QCOMPARE(ys.size(), rows);
        // Every row but the last is full.
        QVERIFY(frames.size() > (rows - 1) * columns);
        // The columns share the width evenly.
        const int width = delegate.window()->width();
        const QRect settings = home->button(homeViewController::Settings)->geometry();
        // Settings is expected in the first column, its centre at half a column's width; e.g. a
        // width of 768 with 3 columns puts it at 768 / 6 = 128.
        QCOMPARE(settings.x() + settings.width() / 2, width / (2 * columns));
        const QLabel *logo = home->findChild<QLabel *>(QStringLiteral("logoImageView"));
        QVERIFY(logo->isVisible());
        // The logo must sit above the Settings button and be centred horizontally in home.
        QVERIFY(logo->geometry().bottom() < home->button(homeViewController::Settings)->y());
        QCOMPARE(logo->x() + logo->width() / 2, home->width() / 2);
    }

    // Return on a focused home button opens its screen, as Space and a tap do.
    void returnPressesAHomeButton_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("key");
        QTest::newRow("Settings, Return") << int(homeViewController::Settings) << int(Qt::Key_Return);
        QTest::newRow("Help, Return") << int(homeViewController::Help) << int(Qt::Key_Return);
        QTest::newRow("Help, Enter") << int(homeViewController::Help) << int(Qt::Key_Enter);
    }

    void returnPressesAHomeButton()
    {
        QFETCH(int, entry);
        QFETCH(int, key);
        LaunchedApp app;
        AppDelegate_iPhone &delegate = start(app, Idiom::Tablet, {true, 0, false, false});
        // The window must be active for focus and key events to reach the button.
        QVERIFY(QTest::qWaitForWindowActive(delegate.window()));
        auto *home = qobject_cast<homeViewController *>(delegate.homeViewController());
        QAbstractButton *button = home->button(homeViewController::Entry(entry));
        QVERIFY(button && button->isVisible());
        button->setFocus(Qt::TabFocusReason);
        QVERIFY(button->hasFocus());
        // Enter is sent with KeypadModifier, as the keypad key arrives; Return is sent without
        // modifiers.
        QTest::keyClick(button, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        // Success is judged by another screen now on top of home's navigation stack.
        QVERIFY(home->navigationController()->topViewController() != home);
    }

    // The footers span the table and keep its rows' inset, whatever the width.
    void footersLineUpWithTheRows()
    {
        LaunchedApp app;
        AppDelegate_iPhone &delegate = start(app, Idiom::Phone, {true, 0, false, false});
        // Two widths show that the footer layout follows the table rather than a fixed size.
        for (int width : {320, 600}) {
            delegate.window()->resize(width, 568);
            // Lets the resize be laid out before anything is measured.
            QCoreApplication::processEvents();
            TableView *table = app.probe().tableView(QStringLiteral("homeTable"));
            for (int section : {0, 1}) {
                QWidget *footer = table->footerView(section);
                QVERIFY(footer);
                const QLabel *label = footer->findChild<QLabel *>(QStringLiteral("footerLabel"));
                QCOMPARE(footer->width(), table->viewport()->width());
                // A 15 px inset on each side; QRect::right() is the last pixel inside the
                // rectangle, hence the - 1.
                QCOMPARE(label->x(), 15);
                QCOMPARE(footer->width() - label->geometry().right() - 1, 15);
                // The label's text must fit its width without being cut.
                QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
            }
        }
    }

    // Only a dismissal by the user reaches the commander, and only for the
    // popover that is current.
    void popoverTellsItsCommanderOfTheUsersDismissal()
    {
        LaunchedApp app;
        AppDelegate_iPhone &delegate = start(app, Idiom::Tablet, {true, 0, false, false});
        QWidget *anchor = delegate.window();

        int first = 0;
        auto *firstScreen = new CommanderScreen(&first);
        QPointer<myPopoverController> firstPopover =
            delegate.presentPopover(firstScreen, firstScreen, QRect(100, 100, 10, 10), anchor);
        // pop() gives the delegate's current popover, here the one just presented.
        QCOMPARE(delegate.pop(), firstPopover.data());
        // The popover's content size here is 320 by 480.
        QCOMPARE(firstPopover->contentSize(), QSize(320, 480));
        // A tap outside counts as the user's dismissal: the commander hears it once and the
        // delegate no longer holds the popover.
        QVERIFY(app.probe().tapOutsidePopover());
        QCOMPARE(first, 1);
        QVERIFY(!delegate.pop());

        int closed = 0;
        auto *closedScreen = new CommanderScreen(&closed);
        delegate.presentPopover(closedScreen, closedScreen, QRect(100, 100, 10, 10), anchor);
        // Closing from code clears the popover without telling its commander.
        delegate.closePopover();
        QVERIFY(!delegate.pop());
        QVERIFY(!app.probe().popover());
        // Flushing deferred deletes lets any call made while the popover is deleted run before the
        // count is read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(closed, 0);

        // A popover replaced by a newer one is no longer the delegate's.
        int older = 0;
        int newer = 0;
        auto *olderScreen = new CommanderScreen(&older);
        auto *newerScreen = new CommanderScreen(&newer);
        delegate.presentPopover(olderScreen, olderScreen, QRect(100, 100, 10, 10), anchor);
        // The second presentation replaces the first as the delegate's popover.
        delegate.presentPopover(newerScreen, newerScreen, QRect(600, 100, 10, 10), anchor);
        QVERIFY(app.probe().tapOutsidePopover());
        // The tap dismisses only the newer popover and tells only its commander.
        QCOMPARE(newer, 1);
        // The next tap finds no popover set: the delegate logs this warning, and the older
        // commander is not called.
        QTest::ignoreMessage(QtWarningMsg, "attempted to dismiss popover when no popover is set");
        QVERIFY(app.probe().tapOutsidePopover());
        QCOMPARE(older, 0);
    }

    void commanderGoneBeforeTheDismissal()
    {
        LaunchedApp app;
        AppDelegate_iPhone &delegate = start(app, Idiom::Tablet, {true, 0, false, false});
        int dismissals = 0;
        auto *commander = new CommanderScreen(&dismissals);
        // Content and commander are separate objects here, so deleting the commander leaves the
        // popover showing.
        delegate.presentPopover(new ViewController, commander, QRect(100, 100, 10, 10), delegate.window());
        delete commander;
        QVERIFY(app.probe().tapOutsidePopover());
        // The dismissal still clears the delegate's popover, but no call reaches the deleted
        // commander.
        QVERIFY(!delegate.pop());
        QCOMPARE(dismissals, 0);
        // Nothing to point at: no popover, and the one held stays.
        auto *held = new CommanderScreen(&dismissals);
        myPopoverController *current = delegate.presentPopover(held, held, QRect(100, 100, 10, 10), delegate.window());
        // With no commander and no anchor, presenting returns null and the delegate keeps the
        // popover it already has.
        QVERIFY(!delegate.presentPopover(new ViewController, nullptr, QRect(), nullptr));
        QCOMPARE(delegate.pop(), current);
    }

    void screenshots()
    {
        // One grab per layout is written under the test output folder, with an account, the device
        // profile and the companion, which give the largest set of entries in these tests.
        const QString folder = QStringLiteral(QUILLON_TEST_OUTPUT_DIR) + QStringLiteral("/screens");
        QVERIFY(QDir().mkpath(folder));
        for (Idiom idiom : {Idiom::Phone, Idiom::Tablet}) {
            LaunchedApp app;
            AppDelegate_iPhone &delegate = start(app, idiom, {true, 3, false, true});
            // Pending layout and paint events run before the grab, so the image shows the finished
            // screen.
            QCoreApplication::processEvents();
            const QImage image = delegate.window()->grab().toImage();
            QVERIFY(!image.isNull());
            QVERIFY(image.save(folder + (idiom == Idiom::Phone ? QStringLiteral("/home-phone.png")
                                                                : QStringLiteral("/home-tablet.png"))));
        }
    }
};

QTEST_MAIN(HomeTest)
#include "tst_home.moc"
