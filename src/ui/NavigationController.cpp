/*
 * Keeps a stack of screens as guarded pointers and shows the top one in a stacked layout between
 * the navigation bar and the toolbar. Both bars are rebuilt from the top screen whenever the stack
 * changes or a screen's navigation item changes. Every push and pop ends in switchScreens, which
 * runs the appearance hooks while this controller is on screen, sets the moving-to or
 * moving-from-parent flags around them, and decides where the keyboard focus lands. Pops go
 * through popTo, which trims the stack before the switch and detaches and deletes the removed
 * screens only after it, so a screen that pops itself from its own button is deleted later, not
 * during its handler.
 */
#include "ui/NavigationController.h"

#include "ui/NavigationBar.h"
#include "ui/Toolbar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

NavigationController::NavigationController(ViewController *rootViewController, QWidget *parent)
    : ViewController(parent)
    , m_bar(new NavigationBar(this))
    , m_content(new QWidget(this))
    , m_stackLayout(new QStackedLayout(m_content))
    , m_toolbar(new Toolbar(this))
{
    setObjectName(QStringLiteral("navigationController"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_content, 1);
    layout->addWidget(m_toolbar);
    // Hidden to match m_toolbarHidden's starting value; refreshBars shows it only when it is not
    // hidden and the top screen has items.
    m_toolbar->hide();

    // The result is dropped: with only the root left the pop does nothing, and showsBackButton
    // keeps the button hidden then anyway.
    connect(m_bar, &NavigationBar::backPressed, this, [this] { popViewController(true); });
    // A null root leaves the stack empty until the first push.
    if (rootViewController)
        pushViewController(rootViewController, false);
}

// Entries whose screen was deleted elsewhere are skipped, so indexes into this list can differ
// from indexes into m_stack.
QList<ViewController *> NavigationController::viewControllers() const
{
    QList<ViewController *> screens;
    for (const QPointer<ViewController> &screen : m_stack) {
        if (screen)
            screens.append(screen);
    }
    return screens;
}

ViewController *NavigationController::topViewController() const
{
    // Walks down from the top past deleted entries; an empty stack gives nullptr.
    for (qsizetype i = m_stack.size() - 1; i >= 0; --i) {
        if (m_stack[i])
            return m_stack[i];
    }
    return nullptr;
}

ViewController *NavigationController::visibleViewController() const
{
    ViewController *presented = presentedViewController();
    if (!presented)
        return topViewController();
    // Follows the chain of presented screens to its end: if this controller presents B and B
    // presents C, the result is C.
    while (presented->presentedViewController())
        presented = presented->presentedViewController();
    return presented;
}

bool NavigationController::pushViewController(ViewController *controller, bool animated)
{
    if (!controller || qobject_cast<NavigationController *>(controller) || controller->m_navigationController
        || controller->m_presenting || controller->m_presented) {
        qWarning("NavigationController: refused to push a screen that is missing, already shown, "
                 "or a navigation controller");
        return false;
    }
    ViewController *from = topViewController();
    // Recorded before the switch moves the focus; popTo later reads it back through
    // focusToReturnTo() of the lowest removed screen.
    controller->rememberFocus();
    controller->m_navigationController = this;
    m_stack.append(controller);
    m_stackLayout->addWidget(controller);
    // UniqueConnection keeps a single connection per screen.
    connect(controller, &ViewController::navigationItemChanged, this,
            &NavigationController::refreshBars, Qt::UniqueConnection);
    switchScreens(from, controller, animated, Move::Push);
    return true;
}

bool NavigationController::popViewController(bool animated)
{
    const QList<ViewController *> screens = viewControllers();
    if (screens.size() < 2)
        return false;
    // The screen just below the top: with three screens this is popTo(1).
    popTo(int(screens.size()) - 2, animated);
    return true;
}

bool NavigationController::popToRootViewController(bool animated)
{
    if (viewControllers().size() < 2)
        return false;
    popTo(0, animated);
    return true;
}

bool NavigationController::popToViewController(ViewController *controller, bool animated)
{
    const QList<ViewController *> screens = viewControllers();
    const qsizetype index = screens.indexOf(controller);
    // An index equal to the last means controller is already the top, so there is nothing to pop.
    if (index < 0 || index == screens.size() - 1)
        return false;
    popTo(int(index), animated);
    return true;
}

// Callers guarantee index is below the top, so removed is never empty and removed.first() is the
// screen right above to.
void NavigationController::popTo(int index, bool animated)
{
    const QList<ViewController *> screens = viewControllers();
    ViewController *from = screens.last();
    ViewController *to = screens[index];
    const QList<ViewController *> removed = screens.mid(index + 1);

    // The stack is rebuilt from live screens only, which also drops entries whose screen was
    // deleted.
    m_stack.clear();
    for (ViewController *screen : screens.mid(0, index + 1))
        m_stack.append(screen);

    switchScreens(from, to, animated, Move::Pop, removed.first()->focusToReturnTo());

    // The removed screens leave the layout only after switchScreens, so their disappearance hooks
    // run while they are still in place.
    for (ViewController *screen : removed) {
        disconnect(screen, &ViewController::navigationItemChanged, this,
                   &NavigationController::refreshBars);
        m_stackLayout->removeWidget(screen);
        screen->hide();
        screen->m_navigationController = nullptr;
        screen->deleteLater();
    }
}

void NavigationController::switchScreens(ViewController *from, ViewController *to, bool animated,
                                         Move move, QWidget *returnFocus)
{
    // Off screen the hooks are skipped and only the layout and flags change; the pushed screen
    // then appears along with this controller.
    const bool onScreen = appearance() == Appearance::Appearing || appearance() == Appearance::Appeared;
    // The flags are set only for the length of the hooks and are cleared at the end.
    if (move == Move::Push)
        to->m_movingToParent = true;
    else if (from)
        from->m_movingFromParent = true;

    if (onScreen) {
        to->loadViewIfNeeded();
        if (from)
            from->beginAppearanceTransition(false, animated);
        to->beginAppearanceTransition(true, animated);
    }
    // Whether the focus goes back with a popped screen is decided before the
    // switch hides it and Qt sends the focus on. The bars count as the popped
    // screen's: their buttons are its own (its Send, its Cancel), and the
    // focus left on them would stay on whatever button of the screen below
    // takes their place, where a stray Return presses it.
    const QWidget *before = QApplication::focusWidget();
    const bool focusLeaves = !before || !before->isVisible() || isAncestorOf(before);
    m_stackLayout->setCurrentWidget(to);
    refreshBars();
    // On a pop with the focus leaving, the screen below takes it back at returnFocus. Otherwise
    // the new top gets its opening focus when the focus is nowhere, hidden, or inside the old
    // screen, or, on a push, on the bars rather than inside the new screen.
    if (onScreen) {
        const QWidget *focus = QApplication::focusWidget();
        if (move == Move::Pop && focusLeaves)
            to->takeFocusBack(returnFocus);
        else if (!focus || !focus->isVisible() || (from && from->isAncestorOf(focus))
                 || (move == Move::Push && isAncestorOf(focus) && !to->isAncestorOf(focus)))
            to->openingFocus()->setFocus(Qt::OtherFocusReason);
        // The old screen finishes disappearing before the new one finishes appearing.
        if (from)
            from->endAppearanceTransition();
        // While this controller is itself still appearing, its own end of the
        // transition finishes the new top screen's.
        if (appearance() == Appearance::Appeared)
            to->endAppearanceTransition();
    }

    to->m_movingToParent = false;
    if (from)
        from->m_movingFromParent = false;
}

// Shown only with a screen below and when the top screen neither hides it nor supplies its own
// left item.
bool NavigationController::showsBackButton() const
{
    const QList<ViewController *> screens = viewControllers();
    return screens.size() > 1 && !screens.last()->hidesBackButton() && !screens.last()->leftBarButtonItem();
}

void NavigationController::keyPressEvent(QKeyEvent *event)
{
    const bool escape = event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier;
    // Back means the Back key, the platform's Back shortcut, or Alt+Left.
    const bool back = event->key() == Qt::Key_Back || event->matches(QKeySequence::Back)
                      || (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier);
    ViewController *top = topViewController();
    // The top screen's own step back comes first, then the pop, then Escape's fallback; only keys
    // none of these take reach the base class.
    if (back && top && top->stepBack()) {
        event->accept();
        return;
    }
    if ((escape || back) && !m_navigationBarHidden && showsBackButton()) {
        event->accept();
        popViewController(true);
        return;
    }
    // From the bars, which are not the top screen's: its own way out.
    if (escape && top && !m_navigationBarHidden && top->escapePressed()) {
        event->accept();
        return;
    }
    ViewController::keyPressEvent(event);
}

// The animated flag is ignored: the bar simply shows or hides.
void NavigationController::setNavigationBarHidden(bool hidden, bool /*animated*/)
{
    m_navigationBarHidden = hidden;
    m_bar->setVisible(!hidden);
}

void NavigationController::setToolbarHidden(bool hidden, bool /*animated*/)
{
    m_toolbarHidden = hidden;
    refreshBars();
}

void NavigationController::refreshBars()
{
    const QList<ViewController *> screens = viewControllers();
    if (screens.isEmpty())
        return;
    ViewController *top = screens.last();
    m_bar->setTitle(top->title());
    m_bar->setLeftItem(top->leftBarButtonItem());
    m_bar->setRightItem(top->rightBarButtonItem());

    // Stays empty when the back button is not shown, and an empty back title hides the button; an
    // untitled screen below is named "Back".
    QString backTitle;
    if (showsBackButton()) {
        backTitle = screens[screens.size() - 2]->title();
        if (backTitle.isEmpty())
            backTitle = tr("Back");
    }
    m_bar->setBackTitle(backTitle);

    const QList<BarButtonItem *> items = top->toolbarItems();
    m_toolbar->setItems(items);
    // Visible only when not hidden and the top screen has toolbar items, so an empty item list
    // hides it even after setToolbarHidden(false).
    m_toolbar->setVisible(!m_toolbarHidden && !items.isEmpty());
}
