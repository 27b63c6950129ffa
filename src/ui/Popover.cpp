#include "ui/Popover.h"

#include "ui/AnchorPlacement.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/ViewController.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The nearest screen holding view (view itself included).
ViewController *screenHolding(QWidget *view)
{
    for (QWidget *widget = view; widget; widget = widget->parentWidget()) {
        if (auto *screen = qobject_cast<ViewController *>(widget))
            return screen;
    }
    return nullptr;
}

} // namespace

Popover::Popover(ViewController *content, QWidget *parent)
    : Overlay(false, parent)
    , m_content(content)
{
    setObjectName(QStringLiteral("popover"));
    panel()->setObjectName(QStringLiteral("popoverPanel"));
    // The panel's own one-pixel margin holds its edge; the content takes
    // all of the rest, so it gets exactly the size asked for.
    auto *layout = new QVBoxLayout(panel());
    layout->setContentsMargins(0, 0, 0, 0);
    if (content)
        layout->addWidget(content);
}

void Popover::setContentSize(const QSize &size)
{
    m_contentSize = size;
    if (isShowing())
        layoutPanel();
}

bool Popover::presentFromRect(const QRect &rect, QWidget *view, bool animated)
{
    if (!view || m_presented)
        return false;
    m_presented = true;
    m_anchorView = view;
    m_anchorRect = rect;
    m_opener = screenHolding(view);
    if (m_opener)
        m_opener->installEventFilter(this);
    // A screen reader names the popover by the screen it holds.
    if (m_content) {
        auto *navigation = qobject_cast<NavigationController *>(m_content.data());
        ViewController *shown = navigation && navigation->topViewController() ? navigation->topViewController()
                                                                              : m_content.data();
        panel()->setAccessibleName(shown->title());
    }
    showOverlay(view);
    if (m_content) {
        m_content->beginAppearanceTransition(true, animated);
        m_content->endAppearanceTransition();
    }
    // The content's controls may first have been made as it appeared.
    if (QApplication::focusWidget() == this) {
        if (QWidget *first = initialFocus())
            first->setFocus(Qt::PopupFocusReason);
    }
    return true;
}

bool Popover::presentFromBarButtonItem(BarButtonItem *item, bool animated)
{
    QWidget *button = item ? item->widget() : nullptr;
    if (!button || !button->isVisible())
        return false;
    return presentFromRect(button->rect(), button, animated);
}

void Popover::dismiss(bool animated)
{
    close(animated);
}

bool Popover::close(bool animated)
{
    if (!isShowing())
        return false;
    if (m_opener)
        m_opener->removeEventFilter(this);
    if (m_content)
        m_content->beginAppearanceTransition(false, animated);
    closeOverlay();
    if (m_content)
        m_content->endAppearanceTransition();
    return true;
}

void Popover::backdropTapped()
{
    QPointer<Popover> self(this);
    if (PopoverDelegate *delegate = m_delegate.get()) {
        if (!delegate->popoverShouldDismiss(this) || !self)
            return;
    }
    closeByUser();
}

void Popover::closeByUser()
{
    QPointer<Popover> self(this);
    if (!close(true))
        return;
    if (PopoverDelegate *delegate = m_delegate.get())
        delegate->popoverDidDismiss(this);
    if (self)
        Q_EMIT didDismiss();
}

// The opening screen was popped, covered by another or presented over: the
// user has left it. Hiding the whole window (the quit) is no such move.
bool Popover::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Hide && watched == m_opener.data() && !m_opener->isVisibleTo(m_opener->window()))
        closeByUser();
    return Overlay::eventFilter(watched, event);
}

QRect Popover::placementArea() const
{
    QRect area = rect();
    const auto *opener = qobject_cast<const ViewController *>(m_opener.data());
    NavigationController *navigation = opener ? opener->navigationController() : nullptr;
    NavigationBar *bar = navigation ? navigation->navigationBar() : nullptr;
    if (bar && bar->isVisible() && parentWidget()) {
        const int barBottom = bar->mapTo(parentWidget(), QPoint(0, bar->height())).y();
        area.setTop(std::max(area.top(), barBottom));
    }
    return area;
}

void Popover::layoutPanel()
{
    QRect anchor(rect().center(), QSize(0, 0));
    if (m_anchorView && parentWidget())
        anchor = QRect(m_anchorView->mapTo(parentWidget(), m_anchorRect.topLeft()), m_anchorRect.size());
    panel()->setGeometry(AnchorPlacement::place(m_contentSize + QSize(2, 2), anchor, placementArea()));
}
