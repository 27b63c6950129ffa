/*
 * Qt Test cases for a popover presented over a tablet-idiom main window. They cover dismissal by
 * an outside click, by Escape, from code and when the opening screen goes away, and a delegate
 * refusing dismissal. They also check pixels of the panel's edge and the shaded page, the content
 * and panel sizes, where alerts sit, and placement that leaves no control partly covered. Before
 * each test, init builds a fresh window whose root is a navigation controller, and resets the
 * shared Owner delegate and the hooks list; cleanup deletes the window. presentPopover attaches
 * the owner, so its dismissal count and the hooks list are what most tests compare.
 */
#include "support/UiProbe.h"
#include "ui/AlertView.h"
#include "ui/AnchorPlacement.h"
#include "ui/MainWindow.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Popover.h"
#include "ui/ViewController.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QSignalSpy>
#include <QImage>
#include <QTest>

namespace {

// Logs into a list the test owns: the popover deletes its content after dismissal.
class ContentScreen : public ViewController
{
public:
    // Only the pointer is kept, so the list must outlive the content; the tests pass their own
    // member list.
    explicit ContentScreen(QStringList *hooks)
        : m_hooks(hooks)
    {
    }
    // Tests compare the whole list, so the number of calls and their order matter, not just that a
    // hook ran.
    void viewWillAppear(bool) override { *m_hooks << QStringLiteral("willAppear"); }
    void viewDidDisappear(bool) override { *m_hooks << QStringLiteral("didDisappear"); }

private:
    QStringList *m_hooks;
};

// Delegate whose answer to popoverShouldDismiss is whatever allow holds, and which counts
// popoverDidDismiss calls. The tests use that count to tell a reported dismissal from one made by
// dismiss() in code, which they expect not to be counted.
struct Owner : PopoverDelegate
{
    int dismissed = 0;
    bool allow = true;
    bool popoverShouldDismiss(Popover *) override { return allow; }
    void popoverDidDismiss(Popover *) override { ++dismissed; }
};

} // namespace

class PopoverTest : public QObject
{
    Q_OBJECT

private:
    // Created in init and deleted in cleanup, so no test sees a window left over from another.
    MainWindow *window = nullptr;
    // Passed by address to setDelegate, so it lives as a member for the whole test rather than on
    // a test's stack.
    Owner owner;
    QStringList hooks;

    // A real click on the window, routed by the application to whatever is on top.
    void clickWindowAt(const QPoint &point) { QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, point); }

    // Presents 320x480 content from a rect of the same size at (100,100) in window coordinates.
    // Unlike the tests that call presentFromRect themselves, this helper does not check its
    // result. The caller gets a raw pointer and never deletes it.
    Popover *presentPopover(ContentScreen *content)
    {
        auto *popover = new Popover(content);
        popover->setDelegate(&owner);
        popover->setContentSize(QSize(320, 480));
        popover->presentFromRect(QRect(100, 100, 320, 480), window, true);
        return popover;
    }

private Q_SLOTS:
    // Waiting for exposure makes grabs and synthetic clicks act on a mapped window. The navigation
    // root lets later tests push, pop and present screens.
    void init()
    {
        owner = Owner();
        hooks.clear();
        window = new MainWindow(Idiom::Tablet);
        window->setRootViewController(new NavigationController(new ViewController));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void cleanup()
    {
        delete window;
        window = nullptr;
    }

    // The click at (5,5) lies above and left of a box that starts at (100,100), so it counts as
    // outside the box.
    void tapOutsideDismissesAndReports()
    {
        QPointer<Popover> popover = presentPopover(new ContentScreen(&hooks));
        // Made before the click so that the single emission is caught; QSignalSpy takes the raw
        // pointer, not the QPointer.
        QSignalSpy didDismiss(popover.data(), &Popover::didDismiss);
        QCOMPARE(hooks, QStringList{"willAppear"});
        QCOMPARE(UiProbe(window).popover(), popover.data());

        clickWindowAt(QPoint(5, 5));
        QCOMPARE(owner.dismissed, 1);
        QCOMPARE(didDismiss.count(), 1);
        QCOMPARE(hooks, (QStringList{"willAppear", "didDisappear"}));
        // The probe no longer finds a popover as soon as it is dismissed, even though the object
        // itself still exists.
        QVERIFY(!UiProbe(window).popover());
        // The object is only deleted once the pending deferred-delete events are processed, so the
        // QPointer is checked after flushing them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(popover.isNull());
    }

    void tapInsideKeepsItOpen()
    {
        auto *content = new ContentScreen(&hooks);
        Popover *popover = presentPopover(content);
        // Maps the content's centre into window coordinates because clickWindowAt takes window
        // points.
        clickWindowAt(content->mapTo(window, content->rect().center()));
        QCOMPARE(owner.dismissed, 0);
        QVERIFY(popover->isPopoverVisible());
    }

    // Closing from code still runs the content's didDisappear hook, but neither the delegate nor
    // the didDismiss signal hear of it.
    void dismissFromCodeReportsNothing()
    {
        auto *content = new ContentScreen(&hooks);
        Popover *popover = presentPopover(content);
        QSignalSpy didDismiss(popover, &Popover::didDismiss);
        popover->dismiss(true);
        QCOMPARE(owner.dismissed, 0);
        QCOMPARE(didDismiss.count(), 0);
        QCOMPARE(hooks, (QStringList{"willAppear", "didDisappear"}));
        // With nothing shown, the probe's outside tap returns false and the delegate count stays
        // at zero.
        QVERIFY(!UiProbe(window).tapOutsidePopover());
        QCOMPARE(owner.dismissed, 0);
    }

    void delegateCanRefuseAnOutsideTap()
    {
        owner.allow = false;
        Popover *popover = presentPopover(new ContentScreen(&hooks));
        // The tap reports true because a popover was there to tap outside of, yet the refusing
        // delegate keeps it open.
        QVERIFY(UiProbe(window).tapOutsidePopover());
        QVERIFY(popover->isPopoverVisible());
        QCOMPARE(owner.dismissed, 0);
    }

    // Escape answers as a tap outside does, and the delegate may refuse it too.
    void escapeClosesAsATapOutside_data()
    {
        QTest::addColumn<bool>("allow");
        QTest::newRow("closes") << true;
        QTest::newRow("delegate refuses") << false;
    }

    void escapeClosesAsATapOutside()
    {
        QFETCH(bool, allow);
        owner.allow = allow;
        // Key clicks reach the window only once it is active, hence the activation and the wait.
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto *content = new ContentScreen(&hooks);
        auto *field = new QLineEdit(content);
        field->setObjectName(QStringLiteral("popoverField"));
        QPointer<Popover> popover = presentPopover(content);
        // Presenting must give the field inside the content keyboard focus, so the Escape below
        // starts from inside the popover.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
        // The QPointer makes this false if the popover has already been deleted, so the check
        // holds whether dismissal hides it or deletes it.
        QCOMPARE(popover && popover->isPopoverVisible(), !allow);
        QCOMPARE(owner.dismissed, allow ? 1 : 0);
    }

    // The box has an edge of its own, so it stands out from a page of the same grey.
    void boxHasAnEdge()
    {
        // Samples the midpoint of each of the panel's four sides in a grab of the whole window.
        presentPopover(new ContentScreen(&hooks));
        auto *panel = window->findChild<QWidget *>(QStringLiteral("popoverPanel"));
        QVERIFY(panel && panel->isVisible());
        const QImage shot = window->grab().toImage();
        const QColor edge(0x8e, 0x8e, 0x93);
        for (const QPoint &point : {QPoint(0, panel->height() / 2), QPoint(panel->width() - 1, panel->height() / 2),
                                    QPoint(panel->width() / 2, 0), QPoint(panel->width() / 2, panel->height() - 1)})
            QCOMPARE(shot.pixelColor(panel->mapTo(window, point) * shot.devicePixelRatio()), edge);
    }

    // The content gets the whole size asked for; the edge lies outside it.
    void contentGetsTheSizeAskedFor_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("settings popover") << QSize(320, 480);
        QTest::newRow("server popover") << QSize(400, 680);
    }

    // The panel adds one pixel on every side. For example, 320x480 content gives a 322x482 panel,
    // with the content placed at (1,1).
    void contentGetsTheSizeAskedFor()
    {
        QFETCH(QSize, size);
        auto *content = new ContentScreen(&hooks);
        auto *popover = new Popover(content);
        popover->setContentSize(size);
        QVERIFY(popover->presentFromRect(QRect(100, 40, 10, 10), window, false));
        QCOMPARE(content->size(), size);
        const QWidget *panel = popover->panel();
        QCOMPARE(panel->size(), size + QSize(2, 2));
        QCOMPARE(content->mapTo(panel, QPoint()), QPoint(1, 1));
    }

    // The page under the box is shaded, so what the box covers in part
    // reads as the page below it.
    void pageUnderTheBoxIsShaded()
    {
        // The pixel (5,700) lies outside the box that presentPopover places, which spans x 100 to
        // 419 and y 100 to 579, so only shading can darken it.
        const QColor before = window->grab().toImage().pixelColor(5, 700);
        presentPopover(new ContentScreen(&hooks));
        const QColor after = window->grab().toImage().pixelColor(5, 700);
        QVERIFY2(after.lightness() < before.lightness(),
                 qPrintable(QStringLiteral("%1 -> %2").arg(before.name(), after.name())));
    }

    // A question asked from the popover's screen stands on the popover, not
    // half on it and half on the page.
    void alertFromThePopoverStandsOnIt()
    {
        // The content is a navigation controller so the alert can be shown from its top screen, as
        // a screen inside the popover would show it.
        auto *content = new NavigationController(new ViewController);
        auto *popover = new Popover(content);
        popover->setContentSize(QSize(500, 600));
        QVERIFY(popover->presentFromRect(QRect(20, 150, 100, 40), window, false));
        auto *alert = new AlertView(QStringLiteral("Switching"), QStringLiteral("The web opens now."), nullptr,
                                    QStringLiteral("Ok"));
        alert->show(content->topViewController());
        const QRect box = popover->panel()->geometry();
        const QRect question = alert->panel()->geometry();
        QVERIFY2(box.contains(question), qPrintable(QStringLiteral("%1,%2 %3x%4 outside %5,%6 %7x%8")
                                                          .arg(question.x()).arg(question.y())
                                                          .arg(question.width()).arg(question.height())
                                                          .arg(box.x()).arg(box.y())
                                                          .arg(box.width()).arg(box.height())));
        // Besides lying inside the box, the alert must be centred on it to within one pixel.
        QVERIFY(qAbs(question.center().x() - box.center().x()) <= 1);
        // Asked from the page, it stands in the middle of the window.
        alert->dismissWithClickedButtonIndex(0, false);
        // The popover is closed before the plain alert, so that alert is placed against the window
        // alone.
        popover->dismiss(false);
        auto *plain = new AlertView(QStringLiteral("Plain"), QString(), nullptr, QStringLiteral("Ok"));
        plain->show(window->rootViewController());
        QVERIFY(qAbs(plain->panel()->geometry().center().x() - window->width() / 2) <= 1);
        plain->dismissWithClickedButtonIndex(0, false);
    }

    // Slid along its side, a box covers a control whole or leaves it clear.
    void boxCutsNoControlInPart_data()
    {
        // Every row gives a starting box, the anchor, obstacles and the expected result. In the
        // first row the box spans x 472 to 873, and its far edge falls inside the right tile at
        // 816 to 975. Shifting by 110 to x 582 gives 582 to 983, which holds the tile whole and
        // still fits before 1024.
        QTest::addColumn<QRect>("box");
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QList<QRect>>("obstacles");
        QTest::addColumn<QRect>("expected");
        const QRect tile(304, 192, 160, 128);
        const QRect rightTile(816, 192, 160, 128);
        const QRect heading(456, 100, 112, 36);
        QTest::newRow("right of the anchor, far edge in a tile")
            << QRect(472, 100, 402, 400) << tile << QList<QRect>{rightTile} << QRect(582, 100, 402, 400);
        QTest::newRow("right of the anchor, near edge in the heading too")
            << QRect(472, 60, 402, 400) << tile << QList<QRect>{heading, rightTile} << QRect(576, 60, 402, 400);
        // Here the box's left edge at 306 is two pixels past the tile's 304. Moving it to 296
        // takes the whole tile in, and its right edge, at 797, stays clear of the anchor at 816.
        QTest::newRow("left of the anchor, two pixels into a tile")
            << QRect(306, 96, 502, 602) << QRect(816, 333, 160, 128) << QList<QRect>{tile}
            << QRect(296, 96, 502, 602);
        // The row spans y 330 to 369 and the box ends at 349. Moving the box to 178 makes it end
        // at 377, so the row is covered whole.
        QTest::newRow("below the anchor, far edge in a row")
            << QRect(100, 150, 300, 200) << QRect(100, 100, 80, 40) << QList<QRect>{QRect(100, 330, 300, 40)}
            << QRect(100, 178, 300, 200);
        QTest::newRow("nothing level with it") << QRect(472, 100, 402, 200) << tile
                                               << QList<QRect>{QRect(816, 500, 160, 128)} << QRect(472, 100, 402, 200);
        // The obstacle runs past x 1023, so it can never be covered whole. The box instead moves
        // down from 100 to 158, just past the obstacle's last row at 149, while still overlapping
        // the anchor's rows 192 to 319.
        QTest::newRow("no room along: slides across, still level with the anchor")
            << QRect(472, 100, 540, 400) << tile << QList<QRect>{QRect(900, 100, 200, 50)}
            << QRect(472, 158, 540, 400);
        // A box 720 tall starting at 44 already fills nearly all the height allowed, so it has
        // nowhere to go and comes back unchanged.
        QTest::newRow("no room at all") << QRect(472, 44, 540, 720) << tile << QList<QRect>{QRect(900, 100, 200, 50)}
                                        << QRect(472, 44, 540, 720);
        // The tablet's home: four columns, no place free of cuts; the one
        // that shows least (a tile's edge, no word) wins.
        QTest::newRow("no clear place: the least showing")
            << QRect(471, 44, 402, 502) << tile
            << QList<QRect>{QRect(456, 99, 112, 38), QRect(560, 192, 160, 128), QRect(560, 333, 160, 128), rightTile,
                            QRect(816, 333, 160, 128)}
            << QRect(576, 44, 402, 502);
        // The box already covers the anchor tile at 304 and overlaps no other obstacle, so it is
        // left where it is.
        QTest::newRow("over the anchor") << QRect(300, 150, 402, 400) << tile << QList<QRect>{rightTile}
                                         << QRect(300, 150, 402, 400);
    }

    void boxCutsNoControlInPart()
    {
        QFETCH(QRect, box);
        QFETCH(QRect, anchor);
        QFETCH(QList<QRect>, obstacles);
        QFETCH(QRect, expected);
        // The bounds start 44 pixels down and end at row 767 of a 1024-wide area; every expected
        // rect above stays inside them.
        QCOMPARE(AnchorPlacement::clearOf(box, anchor, QRect(0, 44, 1024, 724), obstacles), expected);
    }

    // On a page of tiles, the box leaves no tile showing in part, whether it
    // points at the tile itself or at the tile's place on the page.
    void boxOverTilesLeavesNoneInPart_data()
    {
        QTest::addColumn<bool>("anchoredOnThePage");
        QTest::newRow("the tile") << false;
        QTest::newRow("the tile's place on the page") << true;
    }

    void boxOverTilesLeavesNoneInPart()
    {
        QFETCH(bool, anchoredOnThePage);
        // The cast relies on init having installed a NavigationController as the root.
        auto *navigation = qobject_cast<NavigationController *>(window->rootViewController());
        auto *page = new ViewController;
        // The page's background and heading, as the tablet's home has them.
        auto *background = new QLabel(page);
        background->setGeometry(0, 0, 1024, 724);
        auto *heading = new QLabel(QStringLiteral("Quillon"), page);
        heading->setAlignment(Qt::AlignCenter);
        QFont font = heading->font();
        font.setPixelSize(32);
        heading->setFont(font);
        heading->setGeometry(392, 56, 240, 43);
        QList<QWidget *> tiles;
        // With x in the outer loop and y in the inner one, index 3 is the tile at (304,148), the
        // top of the second column.
        for (const int x : {48, 304, 816}) {
            for (const int y : {148, 289, 430}) {
                auto *tile = new QPushButton(QStringLiteral("Weather"), page);
                tile->setGeometry(x, y, 160, 128);
                tiles << tile;
            }
        }
        QVERIFY(navigation->pushViewController(page, false));
        auto *popover = new Popover(new ContentScreen(&hooks));
        popover->setContentSize(QSize(400, 500));
        QWidget *anchor = tiles.at(3);
        // Both branches name the same spot on the page: the tile's geometry in page coordinates,
        // or its own rect relative to the tile itself.
        QVERIFY(anchoredOnThePage ? popover->presentFromRect(anchor->geometry(), page, false)
                                  : popover->presentFromRect(anchor->rect(), anchor, false));
        const QRect box = popover->panel()->geometry();
        for (const QWidget *tile : std::as_const(tiles)) {
            // Tile rects are mapped into window coordinates to compare with the panel's geometry,
            // which the test treats as window coordinates.
            const QRect shown(tile->mapTo(window, QPoint()), tile->size());
            QVERIFY2(!shown.intersects(box) || box.contains(shown),
                     qPrintable(QStringLiteral("tile at %1,%2 cut").arg(shown.x()).arg(shown.y())));
        }
        // The box must also not lie over the tile it points at.
        QVERIFY(!box.intersects(QRect(anchor->mapTo(window, QPoint()), anchor->size())));
        // The label is 240 wide, but only the width of the rendered text counts, centred in the
        // label as its alignment puts it.
        const QSize text = heading->fontMetrics().size(Qt::TextSingleLine, heading->text());
        QRect word(QPoint(), text);
        word.moveCenter(QRect(heading->mapTo(window, QPoint()), heading->size()).center());
        QVERIFY2(!word.intersects(box) || box.contains(word), "the heading is cut");
    }

    void boxPointsAtTheAnchorInsideTheWindow()
    {
        auto *content = new ContentScreen(&hooks);
        auto *popover = new Popover(content);
        popover->setContentSize(QSize(300, 200));
        // In an 800x600 window the anchor at (700,550) sits near the bottom-right corner, with too
        // little room below it for 200-pixel-tall content.
        window->resize(800, 600);
        popover->presentFromRect(QRect(700, 550, 40, 30), window, false);
        // The content's geometry is relative to its parent, so it is moved by the parent's offset
        // in the window.
        const QRect box = content->geometry().translated(content->parentWidget()->mapTo(window, QPoint()));
        QVERIFY(window->rect().contains(box));
        // The box must end above the anchor's top row.
        QVERIFY(box.bottom() < 550);
    }

    // The popover goes with the screen that opened it, reported as the
    // user's dismissal; showing other content over the popover's own does not.
    void closesWithTheScreenThatOpenedIt_data()
    {
        QTest::addColumn<QString>("move");
        QTest::addColumn<bool>("closes");
        QTest::newRow("opener popped") << "pop" << true;
        QTest::newRow("opener covered by a pushed screen") << "push" << true;
        QTest::newRow("opener covered by a presented screen") << "present" << true;
        QTest::newRow("the window hidden") << "hide window" << false;
    }

    // Pop, push and present each take the opener off screen and are expected to count as a
    // dismissal and run didDisappear; only hiding the window is expected to leave the popover
    // open.
    void closesWithTheScreenThatOpenedIt()
    {
        QFETCH(QString, move);
        QFETCH(bool, closes);
        auto *navigation = qobject_cast<NavigationController *>(window->rootViewController());
        auto *opener = new ViewController;
        auto *anchor = new QWidget(opener);
        anchor->setGeometry(10, 10, 40, 20);
        QVERIFY(navigation->pushViewController(opener, false));
        QVERIFY(anchor->isVisible());
        // A QPointer, because a popover that closes may also be deleted before the checks run.
        QPointer<Popover> popover = new Popover(new ContentScreen(&hooks));
        popover->setDelegate(&owner);
        QVERIFY(popover->presentFromRect(anchor->rect(), anchor, false));

        if (move == QLatin1String("pop"))
            QVERIFY(navigation->popViewController(false));
        else if (move == QLatin1String("push"))
            QVERIFY(navigation->pushViewController(new ViewController, false));
        else if (move == QLatin1String("present"))
            QVERIFY(opener->presentViewController(new ViewController, false));
        else
            window->hide();

        QCOMPARE(popover && popover->isPopoverVisible(), !closes);
        QCOMPARE(owner.dismissed, closes ? 1 : 0);
        QCOMPARE(hooks.contains(QStringLiteral("didDisappear")), closes);
    }

    // A screen presented from a popover's content covers the window: neither
    // the popover nor the screens beside show through it.
    void screenPresentedFromThePopoverHidesWhatLiesUnder()
    {
        auto *navigation = qobject_cast<NavigationController *>(window->rootViewController());
        // A red strip across the page under the popover, used to spot anything showing through the
        // presented screen.
        auto *red = new QWidget(navigation->topViewController());
        red->setAutoFillBackground(true);
        QPalette palette = red->palette();
        palette.setColor(QPalette::Window, Qt::red);
        red->setPalette(palette);
        red->setGeometry(0, 100, window->width(), 300);
        red->show();
        auto *content = new NavigationController(new ViewController);
        auto *popover = new Popover(content);
        QVERIFY(popover->presentFromRect(QRect(10, 10, 10, 10), window, false));
        QVERIFY(content->topViewController()->presentViewController(new ViewController, false));
        const QImage picture = window->grab().toImage();
        for (const QPoint &point : {QPoint(5, 200), popover->findChild<QWidget *>("popoverPanel")->geometry().center()})
            QVERIFY(picture.pixelColor(point) != QColor(Qt::red));
        // The pixel in the strip must match the window's bottom-right corner, so a single cover
        // spans the window.
        QCOMPARE(picture.pixelColor(5, 200), picture.pixelColor(window->width() - 5, window->height() - 5));
    }

    // The box stays below the bar of the screen that opened it, shrinking to
    // fit when it must.
    void boxKeepsClearOfTheNavigationBar()
    {
        auto *navigation = qobject_cast<NavigationController *>(window->rootViewController());
        auto *opener = new ViewController;
        auto *anchor = new QWidget(opener);
        // The anchor is a full-width band at y 100. Content 680 tall is then likely to run into
        // either the bar or the window's edge.
        anchor->setGeometry(0, 100, 1024, 44);
        QVERIFY(navigation->pushViewController(opener, false));
        auto *popover = new Popover(new ContentScreen(&hooks));
        popover->setContentSize(QSize(400, 680));
        QVERIFY(popover->presentFromRect(anchor->rect(), anchor, false));
        const QWidget *box = popover->findChild<QWidget *>(QStringLiteral("popoverPanel"));
        const QWidget *bar = navigation->navigationBar();
        // The panel's top is compared with the bar's bottom edge mapped into window coordinates.
        QVERIFY(box->y() >= bar->mapTo(window, QPoint(0, bar->height())).y());
        QVERIFY(window->rect().contains(box->geometry()));
    }
};

// The moc include is needed because the Q_OBJECT test class is declared in this .cpp file.
QTEST_MAIN(PopoverTest)
#include "tst_popover.moc"
