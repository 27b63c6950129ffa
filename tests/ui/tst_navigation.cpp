#include "support/UiProbe.h"
#include "ui/BarButtonItem.h"
#include "ui/MainWindow.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/ViewController.h"
#include "ui/WebView.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A screen that writes each hook it gets into a shared log.
class LoggingScreen : public ViewController
{
public:
    LoggingScreen(const QString &name, QStringList *log)
        : m_name(name)
        , m_log(log)
    {
        setTitle(name);
    }

    void viewDidLoad() override { note(QStringLiteral("didLoad")); }
    void viewWillAppear(bool) override { note(QStringLiteral("willAppear")); }
    void viewDidAppear(bool) override { note(QStringLiteral("didAppear")); }
    void viewWillDisappear(bool) override
    {
        note(isMovingFromParent() ? QStringLiteral("willDisappear(leaving)") : QStringLiteral("willDisappear"));
    }
    void viewDidDisappear(bool) override { note(QStringLiteral("didDisappear")); }

private:
    void note(const QString &hook) { m_log->append(m_name + QLatin1Char(' ') + hook); }

    QString m_name;
    QStringList *m_log;
};

} // namespace

class NavigationTest : public QObject
{
    Q_OBJECT

private:
    QStringList log;
    MainWindow *window = nullptr;
    NavigationController *nav = nullptr;

    void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

private Q_SLOTS:
    void init()
    {
        log.clear();
        window = new MainWindow(Idiom::Phone);
        nav = new NavigationController(new LoggingScreen(QStringLiteral("Home"), &log));
        window->setRootViewController(nav);
        window->show();
    }

    void cleanup()
    {
        delete window;
        window = nullptr;
        flushDeletes();
    }

    void showingTheWindowLoadsAndShowsTheRoot()
    {
        QCOMPARE(log, (QStringList{"Home didLoad", "Home willAppear", "Home didAppear"}));
    }

    void pushAndPopRunHooksInOrderAndDeleteThePopped()
    {
        log.clear();
        QPointer<ViewController> settings = new LoggingScreen(QStringLiteral("Settings"), &log);
        QVERIFY(nav->pushViewController(settings, true));
        QCOMPARE(log, (QStringList{"Settings didLoad", "Home willDisappear", "Settings willAppear",
                                   "Home didDisappear", "Settings didAppear"}));
        QCOMPARE(settings->navigationController(), nav);
        QVERIFY(!nav->pushViewController(settings, true));

        log.clear();
        QVERIFY(nav->popViewController(true));
        QCOMPARE(log, (QStringList{"Settings willDisappear(leaving)", "Home willAppear", "Settings didDisappear",
                                   "Home didAppear"}));
        QVERIFY(!nav->popViewController(true));
        QVERIFY(settings);
        flushDeletes();
        QVERIFY(settings.isNull());
    }

    void popToRootSkipsHooksOfScreensInBetween()
    {
        nav->pushViewController(new LoggingScreen(QStringLiteral("A"), &log), false);
        nav->pushViewController(new LoggingScreen(QStringLiteral("B"), &log), false);
        log.clear();
        QVERIFY(nav->popToRootViewController(false));
        QCOMPARE(log, (QStringList{"B willDisappear(leaving)", "Home willAppear", "B didDisappear",
                                   "Home didAppear"}));
        QCOMPARE(nav->viewControllers().size(), 1);
    }

    void presentAndDismissRunCompletionAfterTheTransition()
    {
        auto *account = new LoggingScreen(QStringLiteral("Registration"), &log);
        auto *modal = new NavigationController(account);
        log.clear();
        QVERIFY(nav->presentViewController(modal, true, [&] { log << QStringLiteral("presented"); }));
        QCOMPARE(log, (QStringList{"Home willDisappear", "Registration didLoad", "Registration willAppear",
                                   "Home didDisappear", "Registration didAppear", "presented"}));
        QCOMPARE(account->presentingViewController(), nav);
        QCOMPARE(nav->presentedViewController(), modal);
        QCOMPARE(nav->visibleViewController(), modal);
        QVERIFY(!nav->presentViewController(new ViewController, false));

        // The account screen dismisses itself; its completion still sees it alive.
        QPointer<ViewController> alive = account;
        log.clear();
        account->dismissViewController(true, [&] {
            log << QStringLiteral("dismissed");
            QVERIFY(alive);
            QVERIFY(!alive->presentingViewController());
        });
        QCOMPARE(log, (QStringList{"Registration willDisappear", "Home willAppear", "Registration didDisappear",
                                   "Home didAppear", "dismissed"}));
        QVERIFY(!nav->presentedViewController());
        flushDeletes();
        QVERIFY(alive.isNull());
    }

    void dismissingALowerScreenTakesThoseAboveIt()
    {
        auto *first = new LoggingScreen(QStringLiteral("First"), &log);
        auto *second = new LoggingScreen(QStringLiteral("Second"), &log);
        nav->presentViewController(first, false);
        first->presentViewController(second, false);
        QCOMPARE(nav->visibleViewController(), second);
        log.clear();
        nav->dismissViewController(false, [&] { log << QStringLiteral("done"); });
        QCOMPARE(log, (QStringList{"Second willDisappear", "Home willAppear", "Second didDisappear",
                                   "Home didAppear", "done"}));
        QCOMPARE(nav->visibleViewController(), nav->topViewController());
    }

    void barShowsTopScreensItemsAndBackButton()
    {
        auto *compose = new ViewController;
        compose->setTitle(QStringLiteral("New Message"));
        auto *send = new BarButtonItem(QStringLiteral("Send"));
        send->setEnabled(false);
        compose->setRightBarButtonItem(send);
        nav->pushViewController(compose, false);

        NavigationBar *bar = nav->navigationBar();
        QCOMPARE(bar->title(), QStringLiteral("New Message"));
        QVERIFY(bar->backButton()->isVisible());
        QVERIFY(bar->backButton()->text().contains(QStringLiteral("Home")));
        QVERIFY(!bar->rightButton()->isEnabled());
        QVERIFY(!UiProbe(window).pressButton(QStringLiteral("Send")));

        int sent = 0;
        connect(send, &BarButtonItem::triggered, this, [&] { ++sent; });
        send->setEnabled(true);
        QVERIFY(UiProbe(window).pressButton(QStringLiteral("Send")));
        QCOMPARE(sent, 1);

        compose->setHidesBackButton(true);
        QVERIFY(!bar->backButton()->isVisible());
        compose->setHidesBackButton(false);
        bar->backButton()->click();
        QCOMPARE(nav->topViewController()->title(), QStringLiteral("Home"));
        QVERIFY(!bar->backButton()->isVisible());
    }

    // The keys a desktop user goes back with do what the back button does, and
    // only where there is one; a field being typed in does not keep them.
    void backKeysPopWhereABackButtonShows_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("leftItem");
        // The control that has the focus: "", "field" or "page".
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("pops");
        const int none = Qt::NoModifier;
        const int alt = Qt::AltModifier;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << none << false << "" << true;
        QTest::newRow("Alt+Left") << int(Qt::Key_Left) << alt << false << "" << true;
        QTest::newRow("Escape while typing") << int(Qt::Key_Escape) << none << false << "field" << true;
        QTest::newRow("Alt+Left while typing") << int(Qt::Key_Left) << alt << false << "field" << true;
        QTest::newRow("plain Left moves in the field") << int(Qt::Key_Left) << none << false << "field" << false;
        QTest::newRow("Alt+Left while reading a page") << int(Qt::Key_Left) << alt << false << "page" << true;
        QTest::newRow("Escape while reading a page") << int(Qt::Key_Escape) << none << false << "page" << true;
        QTest::newRow("a left bar button replaces the back button")
            << int(Qt::Key_Escape) << none << true << "" << false;
    }

    void backKeysPopWhereABackButtonShows()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, leftItem);
        QFETCH(QString, focus);
        QFETCH(bool, pops);
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));

        // Root first: nothing to go back to, and nothing happens.
        QTest::keyClick(window->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(nav->viewControllers().size(), 1);

        auto *pushed = new ViewController;
        pushed->setTitle(QStringLiteral("Connection"));
        auto *layout = new QVBoxLayout(pushed);
        auto *field = new QLineEdit(QStringLiteral("110"), pushed);
        auto *page = new WebView(pushed);
        page->setPage(QStringLiteral("<p>Forecast</p>"));
        layout->addWidget(field);
        layout->addWidget(page);
        if (leftItem)
            pushed->setLeftBarButtonItem(new BarButtonItem(QStringLiteral("Cancel")));
        QVERIFY(nav->pushViewController(pushed, false));
        if (focus == QLatin1String("field"))
            field->setFocus();
        else if (focus == QLatin1String("page"))
            page->setFocus();
        QVERIFY(QApplication::focusWidget());

        QTest::keyClick(window->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(nav->topViewController() != pushed, pops);
    }

    void editButtonTogglesEditing()
    {
        ViewController *home = nav->topViewController();
        home->setRightBarButtonItem(home->editButtonItem());
        QVERIFY(UiProbe(window).pressButton(QStringLiteral("Edit")));
        QVERIFY(home->isEditing());
        QCOMPARE(home->editButtonItem()->title(), QStringLiteral("Done"));
        QVERIFY(UiProbe(window).pressButton(QStringLiteral("Done")));
        QVERIFY(!home->isEditing());
    }
};

QTEST_MAIN(NavigationTest)
#include "tst_navigation.moc"
