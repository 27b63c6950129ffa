/*
 * Tests the help screen, which shows bundled HTML pages in a web view and keeps a stack of the
 * pages read on top of the index. openFromHome reaches it through a home button or, when the home
 * screen has none, by tapping row {1, 1} of the home table; it returns null if neither works.
 * linksOf reads href values straight from the page files, so the crawl checks links as they are
 * written rather than as they are rendered. The tests cover following links, the back stack,
 * leaving through the navigation bar or Alt+Left, missing pages and refused links.
 */
#include "app/homeViewController.h"
#include "screens/settings/helpVC.h"
#include "support/LaunchedApp.h"
#include "support/Screenshots.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/Toolbar.h"
#include "ui/WebView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {

// The links of a help page as written.
QStringList linksOf(const QString &path)
{
    // A file that cannot be opened gives no links, and the crawl then fails and names that page.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString html = QString::fromUtf8(file.readAll());
    QStringList links;
    // Captures what lies between the double quotes after href=; single-quoted values are not
    // matched.
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    for (auto match = href.globalMatch(html); match.hasNext();)
        links << match.next().captured(1);
    return links;
}

} // namespace

// Idiom has to be a declared metatype before it can serve as a QTest data column.
Q_DECLARE_METATYPE(Idiom)

class HelpTest : public QObject
{
    Q_OBJECT

    static helpVC *openFromHome(LaunchedApp &app)
    {
        auto *home = qobject_cast<homeViewController *>(app.delegate->homeViewController());
        // Some home layouts have no Help button, so the home table row is the fallback.
        if (QAbstractButton *button = home->button(homeViewController::Help)) {
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            TableView *table = app.probe().tableView(QStringLiteral("homeTable"));
            if (!table || !app.probe().tapRow(table, {1, 1}))
                return nullptr;
        }
        // qobject_cast yields null if the top view controller is not the help screen.
        return qobject_cast<helpVC *>(app.delegate->navigationController()->topViewController());
    }

private Q_SLOTS:
    void everyLinkOpensAPageThatExists()
    {
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        AppDelegate_iPhone &delegate = app.launch();
        helpVC *help = openFromHome(app);
        QVERIFY(help);
        QCOMPARE(help->currentPage(), QStringLiteral("index.html"));
        QVERIFY(help->currentPageExists());
        QVERIFY(!help->backButton()->isEnabled());
        QVERIFY(help->helpView()->toPlainText().contains(QLatin1String("Quillon Help")));
        QVERIFY(Screenshots::save(delegate.window(), QStringLiteral("help"), Idiom::Phone));

        // Every page reachable from the index, and every link on each.
        QStringList toVisit{QStringLiteral("index.html")};
        QStringList visited;
        // A breadth-first walk from the index; the visited check stops loops between pages that
        // link to each other.
        while (!toVisit.isEmpty()) {
            const QString page = toVisit.takeFirst();
            if (visited.contains(page))
                continue;
            visited << page;
            const QStringList links = linksOf(delegate.bundle().pathForResource(page));
            QVERIFY2(!links.isEmpty(), qPrintable(page));
            for (const QString &link : links) {
                QVERIFY2(link.startsWith(QLatin1String("help://")), qPrintable(link));
                // Each link is followed from the index, so Back being enabled shows that the
                // target page was pushed.
                help->showIndex();
                help->helpView()->activateLink(link);
                const QString target = link.mid(7);
                QCOMPARE(help->currentPage(), target);
                QVERIFY2(help->currentPageExists(), qPrintable(page + " -> " + link));
                QVERIFY(help->backButton()->isEnabled());
                toVisit << target;
            }
        }
        // The walk must have reached at least five distinct pages.
        QVERIFY(visited.size() >= 5);
    }

    // From the index or any page, the navigation bar leads back home; the
    // pages' own history sits below them.
    void helpLeadsBackHome_data()
    {
        QTest::addColumn<Idiom>("idiom");
        QTest::addColumn<QString>("link");
        QTest::newRow("phone, index") << Idiom::Phone << QString();
        QTest::newRow("phone, a page") << Idiom::Phone << "help://mail.html";
        QTest::newRow("tablet, index") << Idiom::Tablet << QString();
        QTest::newRow("tablet, a page") << Idiom::Tablet << "help://mail.html";
    }

    void helpLeadsBackHome()
    {
        QFETCH(Idiom, idiom);
        QFETCH(QString, link);
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        AppDelegate_iPhone &delegate = app.launch(idiom);
        helpVC *help = openFromHome(app);
        QVERIFY(help);
        if (!link.isEmpty())
            help->helpView()->activateLink(link);
        NavigationBar *bar = delegate.navigationController()->navigationBar();
        QVERIFY(bar->backButton()->isVisible());
        QCOMPARE(bar->backButton()->accessibleName(), QStringLiteral("Back to Quillon"));
        QVERIFY(delegate.navigationController()->toolbar()->isVisible());
        // Back is enabled only when a page beyond the index was opened.
        QCOMPARE(help->backButton()->isEnabled(), !link.isEmpty());
        QTest::mouseClick(bar->backButton(), Qt::LeftButton);
        QCOMPARE(delegate.navigationController()->topViewController(), delegate.homeViewController());
        // The toolbar belongs to help and is hidden again on the home screen.
        QVERIFY(!delegate.navigationController()->toolbar()->isVisible());
    }

    // A, B, A leaves the stack A, B; Back shows A, then the index.
    void backReturnsThroughTheStack()
    {
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        app.launch();
        helpVC *help = openFromHome(app);
        QVERIFY(help);
        WebView *view = help->helpView();
        view->activateLink(QStringLiteral("help://mail.html"));
        view->activateLink(QStringLiteral("help://settings.html"));
        view->activateLink(QStringLiteral("help://mail.html"));
        // After the third link the current page is mail.html while settings.html is the top entry,
        // so the first Back removes settings.html and shows mail.html again.
        QCOMPARE(help->pages(), (QStringList{"mail.html", "settings.html"}));
        QCOMPARE(help->currentPage(), QStringLiteral("mail.html"));

        QVERIFY(app.probe().pressButton("Back"));
        QCOMPARE(help->pages(), QStringList{"mail.html"});
        QCOMPARE(help->currentPage(), QStringLiteral("mail.html"));
        QVERIFY(help->backButton()->isEnabled());
        QVERIFY(app.probe().pressButton("Back"));
        QVERIFY(help->pages().isEmpty());
        QCOMPARE(help->currentPage(), QStringLiteral("index.html"));
        QVERIFY(!help->backButton()->isEnabled());

        // Index empties the stack.
        view->activateLink(QStringLiteral("help://link.html"));
        // Index clears the whole stack, whatever was opened.
        QVERIFY(app.probe().pressButton("Index"));
        QVERIFY(help->pages().isEmpty());
        QCOMPARE(help->currentPage(), QStringLiteral("index.html"));
    }

    // Alt+Left steps back through the pages read, then leaves help.
    void altLeftGoesBackAPageBeforeLeaving()
    {
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        AppDelegate_iPhone &delegate = app.launch();
        helpVC *help = openFromHome(app);
        QVERIFY(help);
        // The window has to be active for the key clicks to reach the web view.
        QApplication::setActiveWindow(delegate.window());
        QVERIFY(QTest::qWaitForWindowActive(delegate.window()));
        help->helpView()->activateLink(QStringLiteral("help://mail.html"));
        help->helpView()->setFocus();
        // The first Alt+Left returns to the index while help stays on top; the second leaves help.
        QTest::keyClick(help->helpView(), Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(help->currentPage(), QStringLiteral("index.html"));
        QCOMPARE(delegate.navigationController()->topViewController(), help);
        QTest::keyClick(help->helpView(), Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(delegate.navigationController()->topViewController(), delegate.homeViewController());
    }

    // A page that is not there stays on the stack as the current page; Back
    // leads past it. Names that could reach other files are never opened.
    void aMissingPageIsSaidAndPassedBack_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("no such page") << "help://nowhere.html";
        // A path into another folder and a file that is not a page are treated like a page that
        // does not exist.
        QTest::newRow("another folder") << "help://../registration.plist";
        QTest::newRow("not a page") << "help://registration.plist";
    }

    void aMissingPageIsSaidAndPassedBack()
    {
        QFETCH(QString, link);
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        AppDelegate_iPhone &delegate = app.launch(Idiom::Tablet);
        helpVC *help = openFromHome(app);
        QVERIFY(help);
        help->helpView()->activateLink(QStringLiteral("help://mail.html"));
        help->helpView()->activateLink(link);
        QVERIFY(!help->currentPageExists());
        QCOMPARE(help->helpView()->toPlainText(), QStringLiteral("This help page is missing."));
        // The missing page counts as an entry, so the stack holds mail.html and it.
        QCOMPARE(help->pages().size(), 2);
        QVERIFY(app.probe().pressButton("Back"));
        QCOMPARE(help->currentPage(), QStringLiteral("mail.html"));
        QVERIFY(help->currentPageExists());
        QVERIFY(Screenshots::save(delegate.window(), QStringLiteral("help"), Idiom::Tablet));
    }

    // Links to anywhere else are not followed.
    void otherLinksAreRefused()
    {
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        app.launch();
        helpVC *help = openFromHome(app);
        QVERIFY(help);
        help->helpView()->activateLink(QStringLiteral("http://example.com/mail.html"));
        help->helpView()->activateLink(QStringLiteral("mail.html"));
        QCOMPARE(help->currentPage(), QStringLiteral("index.html"));
        QVERIFY(help->pages().isEmpty());
    }
};

QTEST_MAIN(HelpTest)
#include "tst_help.moc"
