/*
 * Carries a screen's navigation items, its lazy view loading, modal presentation and the
 * appearance life cycle. Bar items are held through guarded pointers, and their changed signal is
 * forwarded as navigationItemChanged. Presentation always goes through presentationRoot(), the
 * outermost navigation controller of a screen, which links presenter and presented through
 * m_presenting and m_presented. Presenting hides the presenter, moves the keyboard into the new
 * screen and runs the hooks. Dismissing walks the chain of screens presented above its target,
 * hides them, gives the focus back and deletes them later. Appearance is a four-state machine that
 * ignores repeated begins and forwards each step to appearanceChild().
 */
#include "ui/ViewController.h"

#include "ui/BarButtonItem.h"
#include "ui/ButtonKeys.h"
#include "ui/FillParent.h"
#include "ui/FocusHold.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"
#include "ui/NavigationController.h"
#include "ui/Overlay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QShowEvent>

#include <algorithm>

ViewController::ViewController(QWidget *parent)
    : QWidget(parent)
{
    // Return presses the focused button on every screen.
    ButtonKeys::install();
}

ViewController::~ViewController()
{
    // A presented screen lives in the window, not in its presenter; it cannot be
    // dismissed once its presenter is gone, so it goes too.
    if (m_presented)
        m_presented->deleteLater();
}

void ViewController::setTitle(const QString &title)
{
    // An unchanged title emits nothing.
    if (title == m_title)
        return;
    // Screen readers announce the screen by its title unless it was named otherwise.
    if (accessibleName().isEmpty() || accessibleName() == m_title)
        setAccessibleName(title);
    m_title = title;
    Q_EMIT navigationItemChanged();
}

// A parentless item becomes a child of this screen and is deleted with it. Qt::UniqueConnection
// keeps an item adopted twice from forwarding its change twice.
void ViewController::adoptItem(BarButtonItem *item)
{
    if (!item)
        return;
    if (!item->parent())
        item->setParent(this);
    connect(item, &BarButtonItem::changed, this, &ViewController::navigationItemChanged,
            Qt::UniqueConnection);
}

// Only disconnects: the item keeps its parent, so a replaced item stays alive.
void ViewController::releaseItem(BarButtonItem *item)
{
    if (item)
        disconnect(item, &BarButtonItem::changed, this, &ViewController::navigationItemChanged);
}

void ViewController::setLeftBarButtonItem(BarButtonItem *item)
{
    // Setting the current item again emits nothing.
    if (item == m_leftItem)
        return;
    releaseItem(m_leftItem);
    m_leftItem = item;
    adoptItem(item);
    Q_EMIT navigationItemChanged();
}

void ViewController::setRightBarButtonItem(BarButtonItem *item)
{
    if (item == m_rightItem)
        return;
    releaseItem(m_rightItem);
    m_rightItem = item;
    adoptItem(item);
    Q_EMIT navigationItemChanged();
}

bool ViewController::escapePressed()
{
    // Only an item on screen: a hidden bar's item is out of reach.
    if (!m_leftItem || !m_leftItem->isEnabled() || !m_leftItem->widget() || !m_leftItem->widget()->isVisible())
        return false;
    m_leftItem->trigger();
    return true;
}

void ViewController::keyPressEvent(QKeyEvent *event)
{
    // Only a bare Escape is handled here. With a modifier, or when escapePressed() declines, the
    // key goes to QWidget, which passes it on to the parent.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && escapePressed()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ViewController::setHidesBackButton(bool hides)
{
    if (hides == m_hidesBackButton)
        return;
    m_hidesBackButton = hides;
    Q_EMIT navigationItemChanged();
}

// Deleted items drop out of the list.
QList<BarButtonItem *> ViewController::toolbarItems() const
{
    QList<BarButtonItem *> items;
    for (const QPointer<BarButtonItem> &item : m_toolbarItems) {
        if (item)
            items.append(item);
    }
    return items;
}

// Every old item is released before the new ones are adopted, so an item kept in the new list is
// connected again. The signal is emitted even when the list is unchanged.
void ViewController::setToolbarItems(const QList<BarButtonItem *> &items)
{
    for (const QPointer<BarButtonItem> &item : m_toolbarItems)
        releaseItem(item);
    m_toolbarItems.clear();
    for (BarButtonItem *item : items) {
        adoptItem(item);
        m_toolbarItems.append(item);
    }
    Q_EMIT navigationItemChanged();
}

BarButtonItem *ViewController::editButtonItem()
{
    // Made on first request, titled for the current editing state.
    if (!m_editItem) {
        m_editItem = new BarButtonItem(m_editing ? tr("Done") : tr("Edit"), this);
        connect(m_editItem, &BarButtonItem::triggered, this, [this] { setEditing(!m_editing, true); });
    }
    return m_editItem;
}

void ViewController::setEditing(bool editing, bool /*animated*/)
{
    // Stores the state and retitles the item only if it exists; no signal is emitted.
    m_editing = editing;
    if (m_editItem)
        m_editItem->setTitle(editing ? tr("Done") : tr("Edit"));
}

void ViewController::loadViewIfNeeded()
{
    if (m_viewLoaded)
        return;
    // The flag is set before loadView(), so a call from within loadView() or viewDidLoad() returns
    // at once instead of loading twice.
    m_viewLoaded = true;
    loadView();
    // Widgets made in a screen that shows already (a popover's content loads
    // as the popover opens) stay hidden unless shown: Qt shows children only
    // with their parent. Those hidden on purpose stay hidden.
    if (isVisible()) {
        for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            // Qt sets WA_WState_ExplicitShowHide once show() or hide() has been called on a
            // widget, so only children never shown or hidden explicitly are shown here.
            if (!child->isWindow() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide))
                child->show();
        }
    }
    viewDidLoad();
}

// A NavigationController is a ViewController. A screen pushed onto one has that controller as its
// root, and a screen on its own is its own root.
ViewController *ViewController::presentationRoot()
{
    ViewController *root = this;
    while (root->m_navigationController)
        root = root->m_navigationController;
    return root;
}

// The const overload shares the same walk.
ViewController *ViewController::presentationRoot() const
{
    return const_cast<ViewController *>(this)->presentationRoot();
}

NavigationController *ViewController::navigationController() const
{
    return m_navigationController;
}

ViewController *ViewController::presentingViewController() const
{
    // Asked of the root, so every screen in a navigation stack reports its container's
    // presentation.
    return presentationRoot()->m_presenting;
}

ViewController *ViewController::presentedViewController() const
{
    return presentationRoot()->m_presented;
}

bool ViewController::presentViewController(ViewController *controller, bool animated,
                                           std::function<void()> completion)
{
    // A controller that is pushed somewhere or already presented is refused, as is a second
    // presentation from the same root.
    ViewController *presenter = presentationRoot();
    if (!controller || controller == presenter || controller->m_navigationController
        || controller->m_presenting || presenter->m_presented) {
        qWarning("ViewController: refused to present a screen that is missing, already shown, "
                 "or over a screen that already presents one");
        // Only a parentless controller is deleted. One with a parent is left to that parent.
        if (controller && !controller->parent() && controller != presenter)
            controller->deleteLater();
        return false;
    }

    // Noted before the presenter is hidden, because hiding it moves the keyboard elsewhere.
    controller->rememberFocus();
    QWidget *host = presenter->window();
    // The window becomes the owner, so a presented screen is deleted with the window.
    controller->setParent(host);
    FillParent::attach(controller);
    // It covers the whole window: what lies under it (a popover it was
    // presented from, the screens beside) must not show through.
    controller->setAutoFillBackground(true);
    // Linked both ways: the root answers presentedViewController() and the screen answers
    // presentingViewController().
    presenter->m_presented = controller;
    controller->m_presenting = presenter;

    // Set through the hooks. Loading first runs viewDidLoad before viewWillAppear.
    controller->m_beingPresented = true;
    controller->loadViewIfNeeded();
    // The presenter's will-disappear runs before the new screen's will-appear, and the did hooks
    // follow in the same order.
    presenter->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    controller->show();
    controller->raise();
    Overlay::raiseStayingOnTop(host);
    // The covered screen leaves the focus chain and what screen readers see.
    if (!presenter->isWindow())
        presenter->hide();
    // The keyboard goes where the eye goes, so Tab and Escape act on this screen.
    // Holding first: a popover under it must let the focus go up to it.
    if (!controller->m_focusHold)
        controller->m_focusHold = new FocusHold(controller);
    controller->m_focusHold->hold(nullptr);
    // Wherever hiding the covered screen sent the keyboard (Qt hands it on
    // along the chain, often to the new bar's Cancel), it starts where the
    // screen's work starts; the screen may still choose in viewDidAppear.
    controller->openingFocus()->setFocus(Qt::OtherFocusReason);
    presenter->endAppearanceTransition();
    controller->endAppearanceTransition();
    controller->m_beingPresented = false;

    // The completion runs after the flags are reset and the hooks have finished.
    if (completion)
        completion();
    return true;
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion)
{
    ViewController *root = presentationRoot();
    ViewController *presenter = nullptr;
    ViewController *target = nullptr;
    // Called on A, which presents B: the target is B. Called on B: root B presents nothing but has
    // a presenter, so the target is B and the presenter is A.
    if (root->m_presented) {
        presenter = root;
        target = root->m_presented;
    } else if (root->m_presenting) {
        presenter = root->m_presenting;
        target = root;
    }
    if (!target) {
        if (completion)
            completion();
        return;
    }

    // When A presents B and B presents C, dismissing from A gives the chain [B, C] with C on top.
    QList<ViewController *> chain;
    for (ViewController *screen = target; screen; screen = screen->m_presented)
        chain.append(screen);
    ViewController *top = chain.last();

    for (ViewController *screen : chain)
        screen->m_beingDismissed = true;
    // Only the top screen gets disappear hooks; the screens beneath it already disappeared when
    // they were covered.
    top->beginAppearanceTransition(false, animated);
    // Shown before the focus is handed back, since takeFocusBack() accepts only visible widgets.
    if (!presenter->isWindow())
        presenter->show();
    presenter->beginAppearanceTransition(true, animated);
    // Read before hiding, because hiding a focused screen moves the focus.
    const QWidget *focus = QApplication::focusWidget();
    const bool focusInChain = std::any_of(chain.cbegin(), chain.cend(), [focus](ViewController *screen) {
        return screen == focus || screen->isAncestorOf(focus);
    });
    for (ViewController *screen : chain)
        screen->hide();
    // The focus is taken back only when it was in the dismissed screens or is now nowhere. Focus
    // in another window stays put.
    if (focusInChain || !QApplication::focusWidget())
        presenter->takeFocusBack(target->focusToReturnTo());
    for (ViewController *screen : chain) {
        if (screen->m_focusHold)
            screen->m_focusHold->release();
    }
    top->endAppearanceTransition();
    presenter->endAppearanceTransition();

    // The links are cleared after the hooks, so viewDidDisappear can still ask for the presenting
    // screen.
    presenter->m_presented = nullptr;
    for (ViewController *screen : chain) {
        screen->m_presenting = nullptr;
        screen->m_presented = nullptr;
    }

    // The completion runs while the screens are alive and isBeingDismissed() is still true. Only
    // then are they deleted later.
    if (completion)
        completion();
    for (ViewController *screen : chain) {
        screen->m_beingDismissed = false;
        screen->deleteLater();
    }
}

void ViewController::rememberFocus()
{
    QWidget *focus = QApplication::focusWidget();
    m_focusOnReturn = focus;
    m_tableOnReturn = nullptr;
    m_rowOnReturn.reset();
    // For a list cell, the table and the row are kept as well. The first TableView among the
    // cell's ancestors is used.
    auto *cell = qobject_cast<TableViewCell *>(focus);
    for (QWidget *widget = cell ? cell->parentWidget() : nullptr; widget; widget = widget->parentWidget()) {
        if (auto *table = qobject_cast<TableView *>(widget)) {
            m_tableOnReturn = table;
            m_rowOnReturn = table->indexPathForCell(cell);
            return;
        }
    }
}

QWidget *ViewController::focusToReturnTo() const
{
    // cellForRow() may return null, for example once the row is gone. The plain remembered widget
    // is then used, and it may be null too.
    if (m_tableOnReturn && m_rowOnReturn) {
        if (TableViewCell *cell = m_tableOnReturn->cellForRow(*m_rowOnReturn))
            return cell;
    }
    return m_focusOnReturn;
}

void ViewController::takeFocusBack(QWidget *remembered)
{
    // The remembered widget is used only while it is inside this screen, visible and enabled.
    if (remembered && isAncestorOf(remembered) && remembered->isVisible() && remembered->isEnabled()) {
        remembered->setFocus(Qt::OtherFocusReason);
        return;
    }
    openingFocus()->setFocus(Qt::OtherFocusReason);
}

QWidget *ViewController::openingFocus()
{
    // A container's first controls are its bars' (Cancel, Back); the screen
    // it shows comes first.
    if (ViewController *shown = appearanceChild())
        return shown->openingFocus();
    QWidget *firstStop = nullptr;
    // Walks the focus chain once around, back to this screen. It skips widgets outside the screen,
    // hidden, disabled or not reached by Tab, and widgets with a focus proxy, since the proxy is
    // reached on its own. If the chain holds a checkbox and then a text field, the text field
    // wins; with no field the checkbox wins; with neither, the screen itself.
    for (QWidget *widget = nextInFocusChain(); widget && widget != this; widget = widget->nextInFocusChain()) {
        if (!isAncestorOf(widget) || !widget->isVisible() || !widget->isEnabled()
            || !(widget->focusPolicy() & Qt::TabFocus) || widget->focusProxy())
            continue;
        if (auto *field = qobject_cast<TextField *>(widget); field && field->takesTyping())
            return field;
        if (!firstStop)
            firstStop = widget;
    }
    return firstStop ? firstStop : this;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    if (appearing) {
        // A repeated begin in the same direction is ignored, so a screen already appeared gets no
        // second viewWillAppear. Loading first means viewDidLoad always precedes viewWillAppear.
        if (m_appearance == Appearance::Appearing || m_appearance == Appearance::Appeared)
            return;
        loadViewIfNeeded();
        m_appearance = Appearance::Appearing;
        m_appearanceAnimated = animated;
        viewWillAppear(animated);
    } else {
        if (m_appearance == Appearance::Disappearing || m_appearance == Appearance::Disappeared)
            return;
        m_appearance = Appearance::Disappearing;
        m_appearanceAnimated = animated;
        viewWillDisappear(animated);
    }
    // The child's hook follows its container's, so the container's will-appear runs first.
    if (ViewController *child = appearanceChild())
        child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition()
{
    // Ends only a transition that has begun. Otherwise it returns without calling hooks or
    // forwarding to the child.
    if (m_appearance == Appearance::Appearing) {
        m_appearance = Appearance::Appeared;
        viewDidAppear(m_appearanceAnimated);
    } else if (m_appearance == Appearance::Disappearing) {
        m_appearance = Appearance::Disappeared;
        viewDidDisappear(m_appearanceAnimated);
    } else {
        return;
    }
    if (ViewController *child = appearanceChild())
        child->endAppearanceTransition();
}

void ViewController::windowAppearanceChanged(bool appearing)
{
    // Only the screen on top of the presentation chain appears or disappears with the window;
    // those beneath are covered and hidden already.
    ViewController *top = this;
    while (top->m_presented)
        top = top->m_presented;
    top->beginAppearanceTransition(appearing, false);
    top->endAppearanceTransition();
}

void ViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimized window. Only
    // show() and hide() made by the program count as appearing or disappearing.
    if (isWindow() && !event->spontaneous())
        windowAppearanceChanged(true);
}

bool ViewController::focusNextPrevChild(bool next)
{
    // The FocusHold gets the first say over Tab and Shift+Tab. QWidget's handling is used when it
    // declines.
    if (m_focusHold && m_focusHold->focusNextPrev(next))
        return true;
    return QWidget::focusNextPrevChild(next);
}

void ViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (isWindow() && !event->spontaneous())
        windowAppearanceChanged(false);
}
