#include "screens/mail/NewFolderPanel.h"
#include "support/ScreenGeometry.h"
#include "support/ScreenTour.h"
#include "support/Screenshots.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/MainWindow.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Overlay.h"
#include "ui/Popover.h"
#include "ui/ViewController.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QPushButton>
#include <QTest>

#include <algorithm>

namespace {

// The screen on top: what the window presents, or the popover's content
// while one shows (and what that content presents).
ViewController *screenOnTop(const ScreenTour::Visit &visit)
{
    ViewController *shown = visit.app.delegate->navigationController()->visibleViewController();
    if (Popover *popover = visit.app.probe().popover())
        shown = popover->contentViewController();
    if (auto *navigation = qobject_cast<NavigationController *>(shown))
        shown = navigation->visibleViewController();
    while (shown && shown->presentedViewController())
        shown = shown->presentedViewController();
    if (auto *navigation = qobject_cast<NavigationController *>(shown))
        shown = navigation->topViewController();
    return shown;
}

// The boxes of the alerts, sheets, popovers and the new folder's panel showing.
QList<const QWidget *> floatingPanels(const QWidget *window)
{
    QList<const QWidget *> panels;
    for (const Overlay *overlay : window->findChildren<Overlay *>()) {
        if (overlay->isVisible())
            panels << overlay->panel();
    }
    for (const NewFolderPanel *panel : window->findChildren<NewFolderPanel *>()) {
        if (panel->isVisible())
            panels << panel->box();
    }
    return panels;
}

// Everything out of place a person would see: a control cut off by the
// window or drawn at no size, on top of another, with its text cut without
// "…", or (on the tablet, where panels float over the page) a panel that
// melts into what lies under it.
QStringList geometryFaults(MainWindow *window, Idiom idiom)
{
    QStringList faults = ScreenGeometry::misplacedWidgets(window);
    const auto isNewFolderPanel = [](const QWidget *widget) { return qobject_cast<const NewFolderPanel *>(widget); };
    faults << ScreenGeometry::overlappingControls(window, isNewFolderPanel) << ScreenGeometry::cutTexts(window);
    if (idiom == Idiom::Tablet)
        faults << ScreenGeometry::panelsWithoutEdge(window, floatingPanels(window));
    return faults;
}

bool showsSomething(const QWidget *screen)
{
    const QList<QWidget *> children = screen->findChildren<QWidget *>();
    return std::any_of(children.cbegin(), children.cend(),
                       [](const QWidget *child) { return child->isVisible() && !child->size().isEmpty(); });
}

// The screen with its bars: its navigation controller when it has one.
QWidget *withBars(ViewController *screen)
{
    return screen->navigationController() ? screen->navigationController() : screen;
}

bool backButtonShows(QWidget *container)
{
    const QList<NavigationBar *> bars = container->findChildren<NavigationBar *>();
    return std::any_of(bars.cbegin(), bars.cend(), [](const NavigationBar *bar) {
        return bar->isVisible() && bar->backButton()->isVisible() && bar->backButton()->isEnabled();
    });
}

bool hasLeavingButton(QWidget *container)
{
    static const QStringList titles{"Cancel", "Done", "Close", "Exit"};
    const QList<QAbstractButton *> buttons = container->findChildren<QAbstractButton *>();
    return std::any_of(buttons.cbegin(), buttons.cend(), [](const QAbstractButton *button) {
        return button->isVisible() && button->isEnabled() && titles.contains(button->text());
    });
}

// A back or cancel control a person can press (in the alert or sheet on top
// when one shows), a popover a tap outside closes, or Escape takes the
// screen away.
bool hasWayBack(const ScreenTour::Visit &visit)
{
    // A dialog over the window is what a person answers first.
    if (const QList<QWidget *> dialogs = Screenshots::dialogsOver(visit.app.delegate->window()); !dialogs.isEmpty())
        return hasLeavingButton(dialogs.last());
    const UiProbe probe = visit.app.probe();
    // An alert or sheet's way back is its cancel button, whatever it says
    // ("Continue Editing").
    if (ButtonOverlay *overlay = probe.alert() ? static_cast<ButtonOverlay *>(probe.alert()) : probe.actionSheet())
        return overlay->cancelButtonIndex() >= 0 || hasLeavingButton(overlay);
    QPointer<ViewController> screen = screenOnTop(visit);
    if (!screen)
        return false;
    Popover *popover = probe.popover();
    if (popover && popover->isAncestorOf(screen))
        return probe.tapOutsidePopover() && !probe.popover();
    if (backButtonShows(withBars(screen)) || hasLeavingButton(withBars(screen)))
        return true;
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : screen.data();
    QTest::keyClick(target, Qt::Key_Escape);
    ScreenTour::Guide::settle();
    return !screen || !screen->isVisible();
}

} // namespace

Q_DECLARE_METATYPE(Idiom)

// Every screen as a person meets it, in the phone and the tablet layout: a
// picture of it, nothing out of place (see geometryFaults), the window as it
// was, and a way back.
class ScreenTourTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyScreen_data()
    {
        QTest::addColumn<Idiom>("idiom");
        QTest::addColumn<int>("stop");
        const QList<ScreenTour::Stop> &stops = ScreenTour::stops();
        for (Idiom idiom : {Idiom::Phone, Idiom::Tablet}) {
            for (int index = 0; index < stops.size(); ++index) {
                if (ScreenTour::isIn(stops[index], idiom))
                    QTest::addRow("%s-%s", qPrintable(ScreenTour::layoutName(idiom)), qPrintable(stops[index].name))
                        << idiom << index;
            }
        }
    }

    void everyScreen()
    {
        QFETCH(Idiom, idiom);
        QFETCH(int, stop);
        QString why;
        const bool reached = ScreenTour::visit(ScreenTour::stops()[stop], idiom, [](const ScreenTour::Visit &visit) {
            MainWindow *window = visit.app.delegate->window();
            const QString picture = ScreenTour::layoutName(visit.idiom) + u'-' + visit.stop.name + QStringLiteral(".png");
            QVERIFY(Screenshots::saveAs(window, picture));
            const QStringList misplaced = geometryFaults(window, visit.idiom);
            QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced.join(QStringLiteral("\n  "))));
            QCOMPARE(window->size(), visit.windowAtHome);
            QWidget *screen = screenOnTop(visit);
            QVERIFY(screen);
            QVERIFY2(showsSomething(screen), "the screen is blank");
            if (visit.stop.name != QLatin1String("home"))
                QVERIFY2(hasWayBack(visit), "no back or cancel control, and Escape does not close it");
        }, &why);
        QVERIFY2(reached, qPrintable(why));
    }
};

QTEST_MAIN(ScreenTourTest)
#include "tst_screentour.moc"
