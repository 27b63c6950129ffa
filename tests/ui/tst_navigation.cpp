/*
 * Tests for the navigation stack: a NavigationController inside a MainWindow pushes, pops,
 * presents and dismisses ViewControllers, runs their appearance hooks, and keeps its NavigationBar
 * showing the top screen's title and items. init builds a fresh phone-idiom window whose root is a
 * LoggingScreen named Home. cleanup deletes that window and then sends the pending deferred
 * deletes, since popped and dismissed screens stay alive until then. LoggingScreen writes each
 * hook into the test's log, so order checks compare plain string lists. Later cases check the
 * keyboard: back keys, Escape, Return and Enter, and where the focus goes when a screen closes.
 */
#include "support/ScreenGeometry.h"
#include "support/UiProbe.h"
#include "ui/BarButtonItem.h"
#include "ui/ElidingLabel.h"
#include "ui/MainWindow.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TableViewController.h"
#include "ui/ViewController.h"
#include "ui/WebView.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A screen that writes each hook it gets into a shared log.
class LoggingScreen : public ViewController
{
public:
    // The log is not owned; it must outlive the screen, which holds for the test's member list.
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
        // Popping a screen logs "(leaving)"; a screen that is only covered, or that is dismissed,
        // logs the plain hook, as the expected lists below show.
        note(isMovingFromParent() ? QStringLiteral("willDisappear(leaving)") : QStringLiteral("willDisappear"));
    }
    void viewDidDisappear(bool) override { note(QStringLiteral("didDisappear")); }

private:
    // Entries read "<name> <hook>", for example "Home willAppear".
    void note(const QString &hook) { m_log->append(m_name + QLatin1Char(' ') + hook); }

    QString m_name;
    QStringList *m_log;
};

// A list of named rows in reusable cells that reads its rows again each time
// it appears, as the mail lists do; a chosen row opens a screen, the Delete
// key deletes a row.
class ListScreen : public TableViewController
{
public:
    QStringList names{"Inbox", "Drafts", "Outbox", "Sent Mail", "Trash", "Crew"};
    QStringList deleted;

    // Reloading on every appearance hands the cells out again when coming back from an opened row,
    // which the focus-return case depends on.
    void viewWillAppear(bool) override { tableView()->reloadData(); }
    int numberOfRowsInSection(TableView *, int) override { return int(names.size()); }
    TableViewCell *cellForRow(TableView *table, const IndexPath &path) override
    {
        // Cells share the "row" identifier; a new one is made only when none is free to reuse.
        TableViewCell *cell = table->dequeueReusableCell(QStringLiteral("row"));
        if (!cell)
            cell = new TableViewCell(TableViewCell::Style::Default, QStringLiteral("row"));
        // QStringList::value gives an empty string for a row out of range.
        cell->textLabel()->setText(names.value(path.row));
        return cell;
    }
    // The opened screen carries a Reply button so it has a control that can take the focus.
    void didSelectRow(TableView *, const IndexPath &path) override
    {
        auto *opened = new ViewController;
        opened->setTitle(names.value(path.row));
        auto *layout = new QVBoxLayout(opened);
        layout->addWidget(new QPushButton(QStringLiteral("Reply"), opened));
        navigationController()->pushViewController(opened, false);
    }
    bool canEditRow(TableView *, const IndexPath &) override { return true; }
    void commitEditingStyle(TableView *table, TableViewCell::EditingStyle, const IndexPath &path) override
    {
        // The name leaves the model before deleteRows, so numberOfRowsInSection already returns
        // the smaller count when the row goes.
        deleted << names.takeAt(path.row);
        table->deleteRows({path}, false);
    }
};

// The title of the row the focus is on, or "" when it is on no row.
QString focusedRow()
{
    // Walks up from the focus widget, so focus on a child of a cell also counts for that cell.
    for (QWidget *widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        if (auto *cell = qobject_cast<TableViewCell *>(widget))
            return cell->title();
    }
    return QString();
}

} // namespace

class NavigationTest : public QObject
{
    Q_OBJECT

private:
    // Shared by every LoggingScreen of the running case and cleared in init.
    QStringList log;
    MainWindow *window = nullptr;
    NavigationController *nav = nullptr;

    // Sends only the deferred-delete events posted so far, which runs pending deleteLater calls
    // without entering the event loop.
    void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

private Q_SLOTS:
    void init()
    {
        log.clear();
        // Each case starts from a new phone-idiom window with Home as the only screen; showing it
        // runs Home's first hooks.
        window = new MainWindow(Idiom::Phone);
        nav = new NavigationController(new LoggingScreen(QStringLiteral("Home"), &log));
        window->setRootViewController(nav);
        window->show();
    }

    void cleanup()
    {
        // The window goes first, then the flush removes screens still queued for deletion, so
        // those deletions do not run during the next case.
        delete window;
        window = nullptr;
        flushDeletes();
    }

    void showingTheWindowLoadsAndShowsTheRoot()
    {
        // Loading comes before the first willAppear, and didAppear after it.
        QCOMPARE(log, (QStringList{"Home didLoad", "Home willAppear", "Home didAppear"}));
    }

    void pushAndPopRunHooksInOrderAndDeleteThePopped()
    {
        log.clear();
        QPointer<ViewController> settings = new LoggingScreen(QStringLiteral("Settings"), &log);
        QVERIFY(nav->pushViewController(settings, true));
        // The new screen loads before any other hook; then the old screen's will-hook precedes the
        // new one's, and each did-hook follows its own will-hook.
        QCOMPARE(log, (QStringList{"Settings didLoad", "Home willDisappear", "Settings willAppear",
                                   "Home didDisappear", "Settings didAppear"}));
        QCOMPARE(settings->navigationController(), nav);
        // A screen already on the stack cannot be pushed again.
        QVERIFY(!nav->pushViewController(settings, true));

        log.clear();
        QVERIFY(nav->popViewController(true));
        // Popping mirrors pushing, and Home runs willAppear again without loading a second time.
        QCOMPARE(log, (QStringList{"Settings willDisappear(leaving)", "Home willAppear", "Settings didDisappear",
                                   "Home didAppear"}));
        // At the root there is nothing left to pop.
        QVERIFY(!nav->popViewController(true));
        // The popped screen is still alive here; only the flush deletes it, and the QPointer then
        // turns null.
        QVERIFY(settings);
        flushDeletes();
        QVERIFY(settings.isNull());
    }

    void popToRootSkipsHooksOfScreensInBetween()
    {
        nav->pushViewController(new LoggingScreen(QStringLiteral("A"), &log), false);
        nav->pushViewController(new LoggingScreen(QStringLiteral("B"), &log), false);
        log.clear();
        // Two screens stand above the root; A, between B and Home, gets no hook at all.
        QVERIFY(nav->popToRootViewController(false));
        QCOMPARE(log, (QStringList{"B willDisappear(leaving)", "Home willAppear", "B didDisappear",
                                   "Home didAppear"}));
        QCOMPARE(nav->viewControllers().size(), 1);
    }

    void presentAndDismissRunCompletionAfterTheTransition()
    {
        auto *account = new LoggingScreen(QStringLiteral("Registration"), &log);
        // The presented controller is a second NavigationController wrapping the screen; the
        // screen's hooks still reach the log.
        auto *modal = new NavigationController(account);
        log.clear();
        // The completion runs last, after the presented screen's didAppear.
        QVERIFY(nav->presentViewController(modal, true, [&] { log << QStringLiteral("presented"); }));
        QCOMPARE(log, (QStringList{"Home willDisappear", "Registration didLoad", "Registration willAppear",
                                   "Home didDisappear", "Registration didAppear", "presented"}));
        // The screen inside the modal stack names nav as its presenter even though nav presented
        // the wrapper.
        QCOMPARE(account->presentingViewController(), nav);
        QCOMPARE(nav->presentedViewController(), modal);
        QCOMPARE(nav->visibleViewController(), modal);
        // While something is presented from nav, a second present returns false.
        QVERIFY(!nav->presentViewController(new ViewController, false));

        // The account screen dismisses itself; its completion still sees it alive.
        QPointer<ViewController> alive = account;
        log.clear();
        // The account screen asks for dismissal though nav presented its wrapper; the wrapper goes
        // and Home's hooks run.
        account->dismissViewController(true, [&] {
            log << QStringLiteral("dismissed");
            QVERIFY(alive);
            QVERIFY(!alive->presentingViewController());
        });
        QCOMPARE(log, (QStringList{"Registration willDisappear", "Home willAppear", "Registration didDisappear",
                                   "Home didAppear", "dismissed"}));
        QVERIFY(!nav->presentedViewController());
        flushDeletes();
        // The dismissed screen is deleted only once the deferred deletes are flushed.
        QVERIFY(alive.isNull());
    }

    void dismissingALowerScreenTakesThoseAboveIt()
    {
        auto *first = new LoggingScreen(QStringLiteral("First"), &log);
        auto *second = new LoggingScreen(QStringLiteral("Second"), &log);
        // First is presented from nav and Second from First, so two layers stand above Home.
        nav->presentViewController(first, false);
        first->presentViewController(second, false);
        QCOMPARE(nav->visibleViewController(), second);
        log.clear();
        // Dismissing from nav takes both layers; only the top one and Home get hooks, and First
        // gets none.
        nav->dismissViewController(false, [&] { log << QStringLiteral("done"); });
        QCOMPARE(log, (QStringList{"Second willDisappear", "Home willAppear", "Second didDisappear",
                                   "Home didAppear", "done"}));
        // With nothing presented, the visible screen is again the stack's top.
        QCOMPARE(nav->visibleViewController(), nav->topViewController());
    }

    void barShowsTopScreensItemsAndBackButton()
    {
        auto *compose = new ViewController;
        compose->setTitle(QStringLiteral("New Message"));
        auto *send = new BarButtonItem(QStringLiteral("Send"));
        // Starts disabled, to check that a disabled item cannot be pressed from the bar.
        send->setEnabled(false);
        compose->setRightBarButtonItem(send);
        nav->pushViewController(compose, false);

        NavigationBar *bar = nav->navigationBar();
        QCOMPARE(bar->title(), QStringLiteral("New Message"));
        QVERIFY(bar->backButton()->isVisible());
        // The back button names the screen below.
        QVERIFY(bar->backButton()->text().contains(QStringLiteral("Home")));
        QVERIFY(!bar->rightButton()->isEnabled());
        // UiProbe's press reports false when the button cannot be pressed.
        QVERIFY(!UiProbe(window).pressButton(QStringLiteral("Send")));

        int sent = 0;
        // this as context drops the connection when the test object goes; sent is captured by
        // reference and read right after.
        connect(send, &BarButtonItem::triggered, this, [&] { ++sent; });
        send->setEnabled(true);
        QVERIFY(UiProbe(window).pressButton(QStringLiteral("Send")));
        QCOMPARE(sent, 1);

        compose->setHidesBackButton(true);
        QVERIFY(!bar->backButton()->isVisible());
        compose->setHidesBackButton(false);
        bar->backButton()->click();
        QCOMPARE(nav->topViewController()->title(), QStringLiteral("Home"));
        // At the root there is no back button.
        QVERIFY(!bar->backButton()->isVisible());
    }

    // The title sits in the middle of the bar whatever the items beside it,
    // as long as the bar has the room.
    void titleSitsInTheMiddleOfTheBar_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("right");
        QTest::newRow("phone, no right item") << 320 << QString();
        QTest::newRow("tablet, no right item") << 1024 << QString();
        QTest::newRow("tablet, a short right item") << 1024 << QStringLiteral("Edit");
    }

    void titleSitsInTheMiddleOfTheBar()
    {
        QFETCH(int, width);
        QFETCH(QString, right);
        window->resize(width, 600);
        auto *details = new ViewController;
        details->setTitle(QStringLiteral("Big Mail"));
        // The right item takes room on one side of the title; the centring has to hold anyway.
        if (!right.isEmpty())
            details->setRightBarButtonItem(new BarButtonItem(right, details));
        nav->pushViewController(details, false);
        NavigationBar *bar = nav->navigationBar();
        auto *title = bar->findChild<ElidingLabel *>(QStringLiteral("navigationTitle"));
        QVERIFY(title);
        // The bar settles in the event loop, as the sides are weighed.
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(title->geometry().center().x() - bar->width() / 2) <= 2,
                                  qPrintable(QStringLiteral("%1 in %2").arg(title->geometry().center().x()).arg(bar->width())),
                                  30000);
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
        // Columns hold plain ints, turned back into Qt::Key and modifier flags when the key is
        // sent.
        const int none = Qt::NoModifier;
        const int alt = Qt::AltModifier;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << none << false << "" << true;
        QTest::newRow("Alt+Left") << int(Qt::Key_Left) << alt << false << "" << true;
        QTest::newRow("Escape while typing") << int(Qt::Key_Escape) << none << false << "field" << true;
        QTest::newRow("Alt+Left while typing") << int(Qt::Key_Left) << alt << false << "field" << true;
        // Plain Left belongs to the field's cursor, while Escape and Alt+Left still pop from a
        // field.
        QTest::newRow("plain Left moves in the field") << int(Qt::Key_Left) << none << false << "field" << false;
        QTest::newRow("Alt+Left while reading a page") << int(Qt::Key_Left) << alt << false << "page" << true;
        QTest::newRow("Escape while reading a page") << int(Qt::Key_Escape) << none << false << "page" << true;
        // A left bar item takes the back button's place, so the back keys do not pop.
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
        // Keys sent to the window handle go through normal delivery to the focus widget, which
        // needs the window active.
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));

        // Root first: nothing to go back to, and nothing happens.
        QTest::keyClick(window->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(nav->viewControllers().size(), 1);

        auto *pushed = new ViewController;
        pushed->setTitle(QStringLiteral("Connection"));
        auto *layout = new QVBoxLayout(pushed);
        // The field holds text so plain Left has somewhere to move the cursor.
        auto *field = new QLineEdit(QStringLiteral("110"), pushed);
        auto *page = new WebView(pushed);
        page->setPage(QStringLiteral("<p>Forecast</p>"));
        layout->addWidget(field);
        layout->addWidget(page);
        if (leftItem)
            pushed->setLeftBarButtonItem(new BarButtonItem(QStringLiteral("Cancel")));
        QVERIFY(nav->pushViewController(pushed, false));
        // With focus "", the focus stays wherever the push put it, and some widget must still have
        // it.
        if (focus == QLatin1String("field"))
            field->setFocus();
        else if (focus == QLatin1String("page"))
            page->setFocus();
        QVERIFY(QApplication::focusWidget());

        QTest::keyClick(window->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // A pop is judged by the pushed screen no longer being on top.
        QCOMPARE(nav->topViewController() != pushed, pops);
    }

    // Where a screen shows its own way out (Cancel, Done) in place of Back,
    // Escape presses it, wherever the focus is; a disabled one is not pressed.
    void escapePressesTheItemInPlaceOfBack_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("in a field") << "field" << true;
        QTest::newRow("on a bar button") << "bar" << true;
        QTest::newRow("disabled") << "field" << false;
    }

    void escapePressesTheItemInPlaceOfBack()
    {
        QFETCH(QString, focus);
        QFETCH(bool, enabled);
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto *pushed = new ViewController;
        pushed->setTitle(QStringLiteral("Registration"));
        auto *field = new QLineEdit(pushed);
        (new QVBoxLayout(pushed))->addWidget(field);
        auto *cancel = new BarButtonItem(QStringLiteral("Cancel"));
        // Disabled in one row, where Escape must press nothing.
        cancel->setEnabled(enabled);
        int presses = 0;
        connect(cancel, &BarButtonItem::triggered, this, [&presses] { ++presses; });
        pushed->setLeftBarButtonItem(cancel);
        auto *save = new BarButtonItem(QStringLiteral("Save"));
        pushed->setRightBarButtonItem(save);
        QVERIFY(nav->pushViewController(pushed, false));
        // With the focus on Save, Escape still presses Cancel rather than the focused button.
        if (focus == QLatin1String("bar"))
            save->widget()->setFocus();
        else
            field->setFocus();
        // Sent straight to the focus widget rather than through the window.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(presses, enabled ? 1 : 0);
        // Escape presses Cancel but does not itself pop; the connected slot only counts.
        QCOMPARE(nav->topViewController(), pushed);
    }

    // Return presses the button that has the focus, on a screen, in the
    // navigation bar or in the toolbar, as Space does; not a disabled one.
    void returnPressesTheFocusedButton_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("enabled");
        // Each row names where the button lives, the key, and whether it is enabled.
        QTest::newRow("screen") << "screen" << int(Qt::Key_Return) << true;
        QTest::newRow("bar") << "bar" << int(Qt::Key_Return) << true;
        QTest::newRow("toolbar, Enter") << "toolbar" << int(Qt::Key_Enter) << true;
        QTest::newRow("disabled") << "screen" << int(Qt::Key_Return) << false;
        QTest::newRow("tool button") << "tool" << int(Qt::Key_Return) << true;
        QTest::newRow("tool button, Enter") << "tool" << int(Qt::Key_Enter) << true;
        QTest::newRow("button inside a text field") << "field" << int(Qt::Key_Return) << true;
    }

    void returnPressesTheFocusedButton()
    {
        QFETCH(QString, place);
        QFETCH(int, key);
        QFETCH(bool, enabled);
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        ViewController *home = nav->topViewController();
        int presses = 0;
        QWidget *button = nullptr;
        if (place == QLatin1String("screen")) {
            auto *save = new QPushButton(QStringLiteral("Save"), home);
            save->setEnabled(enabled);
            connect(save, &QPushButton::clicked, this, [&presses] { ++presses; });
            save->show();
            button = save;
        } else if (place == QLatin1String("tool") || place == QLatin1String("field")) {
            // A tool button, alone or inside a text field that would take
            // Return as its own (and move the focus on) if the key got there.
            QWidget *holder = home;
            if (place == QLatin1String("field")) {
                auto *field = new QLineEdit(home);
                // Reaching the field adds 100, so a Return that got through to it shows as 100 or
                // 101 rather than 1.
                connect(field, &QLineEdit::returnPressed, this, [&presses] { presses += 100; });
                field->show();
                holder = field;
            }
            auto *attach = new QToolButton(holder);
            attach->setText(QStringLiteral("Attach"));
            attach->setFocusPolicy(Qt::StrongFocus);
            attach->setEnabled(enabled);
            connect(attach, &QToolButton::clicked, this, [&presses] { ++presses; });
            attach->show();
            button = attach;
        } else {
            // The bar row puts its item on the right of the navigation bar; the toolbar row puts
            // it among Home's toolbar items.
            auto *item = new BarButtonItem(place == QLatin1String("bar") ? "Done" : "Trash", home);
            item->setEnabled(enabled);
            connect(item, &BarButtonItem::triggered, this, [&presses] { ++presses; });
            if (place == QLatin1String("bar"))
                home->setRightBarButtonItem(item);
            else
                home->setToolbarItems({item});
            // The item's widget is the button actually shown, and the one that takes the focus.
            button = item->widget();
        }
        QVERIFY(button);
        button->setFocus();
        // Enter is sent with the keypad modifier, as the numeric keypad sends it.
        QTest::keyClick(button, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCOMPARE(presses, enabled ? 1 : 0);
    }

    // Letters typed while a field's side button has the focus stop at the
    // button: they never land in the field behind it. Space is the button's.
    void typingOnAButtonInsideAFieldStaysOutOfTheField()
    {
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        ViewController *home = nav->topViewController();
        auto *field = new QLineEdit(home);
        field->show();
        auto *add = new QToolButton(field);
        add->setText(QStringLiteral("+"));
        add->setFocusPolicy(Qt::StrongFocus);
        int presses = 0;
        connect(add, &QToolButton::clicked, this, [&presses] { ++presses; });
        add->show();
        add->setFocus();
        // Letters and a comma, none of which may reach the field or click the button.
        QTest::keyClicks(add, QStringLiteral("ann,"));
        QCOMPARE(field->text(), QString());
        QCOMPARE(presses, 0);
        // The typing does not move the focus off the button either.
        QVERIFY(add->hasFocus());
        QTest::keyClick(add, Qt::Key_Space);
        QCOMPARE(presses, 1);
        QCOMPARE(field->text(), QString());
        delete field;
    }

    // A screen with pages of its own steps back through them on the back keys
    // before the keys leave it.
    void backKeysStepBackInsideAScreenFirst()
    {
        class PagedScreen : public ViewController
        {
        public:
            int pagesLeft = 1;

        protected:
            // Takes one page per call while any are left: with one page, the first Alt+Left
            // consumes it, leaving 0, and the second finds none and returns false, so the stack
            // pops.
            bool stepBack() override { return pagesLeft > 0 && pagesLeft-- > 0; }
        };
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto *paged = new PagedScreen;
        paged->setTitle(QStringLiteral("Help"));
        QVERIFY(nav->pushViewController(paged, false));
        // The back button has the focus, yet the screen's own page is stepped back through first.
        nav->navigationBar()->backButton()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(paged->pagesLeft, 0);
        QCOMPARE(nav->topViewController(), paged);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
        QVERIFY(nav->topViewController() != paged);
    }

    // Coming back from a screen a row opened puts the focus on that row, even
    // though the list reloaded and handed its cells out anew, so a key pressed
    // next acts on the row the user left.
    void goingBackFocusesTheRowThatWasOpened_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("backKey");
        // Six rows, one per name in ListScreen, each with Escape and with the Back key: twelve
        // rows in all.
        for (int row = 0; row < 6; ++row) {
            QTest::addRow("row %d, Escape", row) << row << int(Qt::Key_Escape);
            QTest::addRow("row %d, Back", row) << row << int(Qt::Key_Back);
        }
    }

    void goingBackFocusesTheRowThatWasOpened()
    {
        QFETCH(int, row);
        QFETCH(int, backKey);
        auto *list = new ListScreen;
        QVERIFY(nav->pushViewController(list, false));
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        const QString name = list->names.value(row);
        TableViewCell *cell = list->tableView()->cellForRow({0, row});
        QVERIFY(cell);
        // Tab focus reason, as if the user had tabbed to the row.
        cell->setFocus(Qt::TabFocusReason);
        // Return on the focused row selects it, which pushes the screen titled after it.
        QTest::keyClick(window->windowHandle(), Qt::Key_Return);
        QCOMPARE(nav->topViewController()->title(), name);

        QTest::keyClick(window->windowHandle(), Qt::Key(backKey));
        QCOMPARE(nav->topViewController(), static_cast<ViewController *>(list));
        // The row is matched by title, not by cell, since reloading hands the cells out again.
        QCOMPARE(focusedRow(), name);
        // Delete acts on the focused row, so the deleted name shows which row had the focus.
        QTest::keyClick(window->windowHandle(), Qt::Key_Delete);
        QCOMPARE(list->deleted, QStringList{name});
    }

    // Closing a screen gives the keyboard back to the control that opened it,
    // or to the screen's first control when that one is gone, so Escape and
    // Tab work at once. Closed from its bar button (its Send), the keyboard
    // does not stay on the button the screen below puts in the same place.
    void closingAScreenGivesTheFocusBack_data()
    {
        QTest::addColumn<bool>("presented");
        QTest::addColumn<bool>("openerGoes");
        QTest::addColumn<bool>("fromBar");
        // Eight rows: pushed or presented, with or without the opener deleted, closed from the
        // screen or from its Send bar button.
        for (const bool fromBar : {false, true}) {
            const char *closed = fromBar ? ", closed from the bar" : "";
            QTest::addRow("pushed%s", closed) << false << false << fromBar;
            QTest::addRow("presented%s", closed) << true << false << fromBar;
            QTest::addRow("pushed, opener gone%s", closed) << false << true << fromBar;
            QTest::addRow("presented, opener gone%s", closed) << true << true << fromBar;
        }
    }

    void closingAScreenGivesTheFocusBack()
    {
        QFETCH(bool, presented);
        QFETCH(bool, openerGoes);
        QFETCH(bool, fromBar);
        auto *screen = new ViewController;
        screen->setTitle(QStringLiteral("Settings"));
        // An Edit item on the right of the bar, where the editor puts Send.
        screen->setRightBarButtonItem(new BarButtonItem(QStringLiteral("Edit")));
        auto *layout = new QVBoxLayout(screen);
        auto *first = new QPushButton(QStringLiteral("Account"), screen);
        auto *opener = new QPushButton(QStringLiteral("Inbound Size"), screen);
        layout->addWidget(first);
        layout->addWidget(opener);
        QVERIFY(nav->pushViewController(screen, false));
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        // The opener has the focus when the editor opens, so it is the control to get it back.
        opener->setFocus(Qt::TabFocusReason);

        auto *editor = new ViewController;
        auto *editorLayout = new QVBoxLayout(editor);
        auto *done = new QPushButton(QStringLiteral("Done"), editor);
        editorLayout->addWidget(done);
        editor->setRightBarButtonItem(new BarButtonItem(QStringLiteral("Send")));
        // Presented, the editor sits in its own NavigationController with its own bar.
        if (presented)
            QVERIFY(screen->presentViewController(new NavigationController(editor), false));
        else
            QVERIFY(nav->pushViewController(editor, false));
        if (fromBar) {
            QWidget *send = editor->rightBarButtonItem()->widget();
            // Send must be shown to take the focus.
            QVERIFY(send && send->isVisible());
            send->setFocus(Qt::TabFocusReason);
            QCOMPARE(QApplication::focusWidget(), send);
        } else {
            done->setFocus(Qt::TabFocusReason);
        }
        // Deleted while the editor covers it, so closing has to fall back to the first control,
        // Account.
        if (openerGoes)
            delete opener;

        if (presented)
            editor->dismissViewController(false);
        else
            QVERIFY(nav->popViewController(false));
        QWidget *expected = openerGoes ? first : opener;
        QCOMPARE(QApplication::focusWidget(), expected);
        // The back keys reach the screen at once.
        QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
        // Escape pops Settings, leaving Home on top.
        QCOMPARE(nav->topViewController(), nav->viewControllers().first());
    }

    void editButtonTogglesEditing()
    {
        ViewController *home = nav->topViewController();
        // The edit item flips its own title between Edit and Done with the editing state.
        home->setRightBarButtonItem(home->editButtonItem());
        QVERIFY(UiProbe(window).pressButton(QStringLiteral("Edit")));
        QVERIFY(home->isEditing());
        QCOMPARE(home->editButtonItem()->title(), QStringLiteral("Done"));
        QVERIFY(UiProbe(window).pressButton(QStringLiteral("Done")));
        QVERIFY(!home->isEditing());
    }

    // No screen widens the window, whatever it would like: a long title, or
    // widgets that ask for more room than the window has. The window keeps
    // its size through push and pop, and the bar shows long titles cut with
    // "…" inside it.
    void windowKeepsItsSizeAcrossPushAndPop_data()
    {
        QTest::addColumn<int>("idiom");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("wantedWidth"); // what the screen's content asks for
        // "Station " 40 times gives a 320-character title.
        const QString longTitle = QStringLiteral("Station ").repeated(40);
        QTest::newRow("phone, long title") << int(Idiom::Phone) << longTitle << 0;
        // 2400 is the minimum width the content label asks for.
        QTest::newRow("phone, wide content") << int(Idiom::Phone) << QStringLiteral("Wide") << 2400;
        QTest::newRow("tablet, long title") << int(Idiom::Tablet) << longTitle << 0;
        QTest::newRow("tablet, wide content") << int(Idiom::Tablet) << QStringLiteral("Wide") << 2400;
    }

    void windowKeepsItsSizeAcrossPushAndPop()
    {
        QFETCH(int, idiom);
        QFETCH(QString, title);
        QFETCH(int, wantedWidth);
        // A window of the row's idiom, apart from the one init made; its Home logs into the same
        // list.
        MainWindow device(static_cast<Idiom>(idiom));
        auto *stack = new NavigationController(new LoggingScreen(QStringLiteral("Home"), &log));
        device.setRootViewController(stack);
        device.show();
        // windowSizeFor gives the size the idiom's window has to keep.
        const QSize size = windowSizeFor(static_cast<Idiom>(idiom));
        QCOMPARE(device.size(), size);

        auto *wide = new ViewController;
        wide->setTitle(title);
        wide->setRightBarButtonItem(new BarButtonItem(QStringLiteral("Save"), wide));
        if (wantedWidth > 0) {
            auto *layout = new QVBoxLayout(wide);
            auto *content = new QLabel(QStringLiteral("content"), wide);
            content->setMinimumWidth(wantedWidth);
            layout->addWidget(content);
        }
        QVERIFY(stack->pushViewController(wide, false));
        // Lets queued layout work run before the size is checked.
        QCoreApplication::processEvents();
        QCOMPARE(device.size(), size);

        // The screen below a long title names it on the back button, cut too.
        auto *above = new LoggingScreen(QStringLiteral("Details"), &log);
        QVERIFY(stack->pushViewController(above, false));
        QCoreApplication::processEvents();
        QCOMPARE(device.size(), size);
        QPushButton *back = stack->navigationBar()->backButton();
        QVERIFY(back->isVisible());
        // A title longer than 20 characters must end in "…" on the back button; the 4-character
        // "Wide" shows whole.
        QVERIFY(back->text().endsWith(title.size() > 20 ? QStringLiteral("…") : title));
        // The back button takes at most half the window's width.
        QVERIFY2(back->width() <= size.width() / 2, qPrintable(QString::number(back->width())));
        // The bar keeps the full title even when the button shows it cut.
        QCOMPARE(stack->navigationBar()->backTitle(), title);
        QVERIFY(stack->popViewController(false));
        QCoreApplication::processEvents();

        auto *titleLabel = stack->navigationBar()->findChild<ElidingLabel *>(QStringLiteral("navigationTitle"));
        QVERIFY(titleLabel);
        QCOMPARE(titleLabel->text(), title); // the whole title, for screen readers
        // The first shown line is the cut text, which must still fit the label's width.
        const QString shown = titleLabel->shownLines().constFirst();
        QCOMPARE(shown.endsWith(QStringLiteral("…")), title.size() > 20);
        QVERIFY(titleLabel->fontMetrics().horizontalAdvance(shown) <= titleLabel->width());
        QVERIFY(stack->navigationBar()->rightButton()->isVisible());
        // misplacedControls lists layout problems found in the window; none may concern the
        // navigation bar.
        QCOMPARE(ScreenGeometry::misplacedControls(stack->navigationBar()->window()).filter(QStringLiteral("navigation")),
                 QStringList{});

        QVERIFY(stack->popViewController(false));
        QCoreApplication::processEvents();
        QCOMPARE(device.size(), size);
        // Sends the deletes the two pops posted while this window still exists.
        flushDeletes();
    }
};

QTEST_MAIN(NavigationTest)
#include "tst_navigation.moc"
