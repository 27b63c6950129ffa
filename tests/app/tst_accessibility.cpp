/*
 * Runs an accessibility audit over five screens reached from the home screen, once in the phone
 * layout and once in the tablet layout. The data function pairs each layout with an Open callback
 * that navigates from a freshly launched app. The test stores an account before launch, then
 * launches in the chosen layout and calls the callback. It then waits for the window to be exposed
 * and fails with the audit's findings, joined one per line.
 */
#include "screens/settings/fetchedServersVC.h"
#include "screens/settings/remoteFetchControlVC.h"
#include "screens/settings/remoteServerVC.h"
#include "support/AccessibilityAudit.h"
#include "support/LaunchedApp.h"
#include "support/SettingsScreens.h"
#include "ui/TableView.h"

#include <QTest>

#include <functional>

namespace {

// Opens a screen as a person would and returns whether it shows.
using Open = std::function<bool(LaunchedApp &)>;

// Opens the account screen and taps one row of its table. Returns false when the screen did not
// open or the tap failed, so a broken path fails the QVERIFY on open instead of auditing whatever
// screen happens to show.
bool openAccountRow(LaunchedApp &app, const IndexPath &row)
{
    accountConfigView *account = app.openAccountScreen();
    return account && app.probe().tapRow(account->table(), row);
}

} // namespace

// Both types travel through QTest data columns, which need them declared as metatypes.
Q_DECLARE_METATYPE(Open)
Q_DECLARE_METATYPE(Idiom)

// Screens a person opens from the home screen, walked as a screen reader and a
// keyboard meet them, in both layouts.
class AccessibilityTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void screensReadWellAndTabInOrder_data()
    {
        QTest::addColumn<Idiom>("idiom");
        QTest::addColumn<Open>("open");
        // Row {1, 0} of the account table leads to the remote mailboxes list and row {1, 1} to the
        // fetch options. Add Remote Server is reached by pressing Add on that list. The home entry
        // navigates nowhere and just returns true.
        const QList<std::pair<QString, Open>> screens{
            {"home", [](LaunchedApp &) { return true; }},
            {"Registration", [](LaunchedApp &app) { return app.openAccountScreen() != nullptr; }},
            {"remote mailboxes", [](LaunchedApp &app) { return openAccountRow(app, {1, 0}); }},
            {"Add Remote Server",
             [](LaunchedApp &app) {
                 return openAccountRow(app, {1, 0}) && app.probe().pressButton(QStringLiteral("Add"));
             }},
            {"remote fetch options", [](LaunchedApp &app) { return openAccountRow(app, {1, 1}); }},
        };
        for (Idiom idiom : {Idiom::Phone, Idiom::Tablet}) {
            for (const auto &[name, open] : screens) {
                // Each row name gets its layout as a prefix, e.g. "tablet: remote fetch options",
                // so all ten rows have distinct names.
                const QString row = (idiom == Idiom::Phone ? QStringLiteral("phone: ") : QStringLiteral("tablet: "))
                                    + name;
                QTest::newRow(qPrintable(row)) << idiom << open;
            }
        }
    }

    void screensReadWellAndTabInOrder()
    {
        QFETCH(Idiom, idiom);
        QFETCH(Open, open);
        LaunchedApp app;
        // Stored before launch, so the app starts with an existing account for the account screens
        // to show.
        app.earlierAccount(QStringLiteral("Ann Sailor"), QStringLiteral("ann"), QStringLiteral("secret"));
        app.launch(idiom);
        QVERIFY(open(app));
        // The audit reads the window only once it is exposed, so it checks widgets that have been
        // laid out and shown.
        QVERIFY(QTest::qWaitForWindowExposed(app.delegate->window()));
        const QStringList found = AccessibilityAudit::findings(app.delegate->window());
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }
};

QTEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
