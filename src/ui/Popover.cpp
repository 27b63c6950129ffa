#include "ui/Popover.h"

#include "ui/AnchorPlacement.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/ViewController.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QStyle>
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

// The part of widget that shows something: a one-line label's text, not the
// empty room its rectangle keeps around it.
QRect drawnRect(const QWidget *widget)
{
    const auto *label = qobject_cast<const QLabel *>(widget);
    if (!label || label->text().isEmpty() || label->wordWrap() || label->textFormat() == Qt::RichText)
        return widget->rect();
    const QRect room = label->contentsRect();
    const QSize text = label->fontMetrics().size(Qt::TextSingleLine, label->text()).boundedTo(room.size());
    return QStyle::alignedRect(label->layoutDirection(), label->alignment(), text, room);
}

} // namespace

// The page under the box is shaded: what the box covers in part (a tile, a
// heading) then reads as the page below it, not as a word cut short.
Popover::Popover(ViewController *content, QWidget *parent)
    : Overlay(true, parent)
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
    const QWidget *held = QApplication::focusWidget();
    if (m_content) {
        m_content->beginAppearanceTransition(true, animated);
        m_content->endAppearanceTransition();
    }
    // The content's controls may first have been made as it appeared; a
    // screen that chose where its keyboard starts as it appeared keeps that.
    if (QApplication::focusWidget() == held) {
        if (QWidget *first = initialFocus())
            first->setFocus(Qt::PopupFocusReason);
    }
    return true;
}

QWidget *Popover::initialFocus() const
{
    return m_content ? m_content->openingFocus() : Overlay::initialFocus();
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

QList<QRect> Popover::openerControls(const QRect &anchor) const
{
    QList<QRect> controls;
    if (!m_opener || !parentWidget())
        return controls;
    const QList<QWidget *> widgets = m_opener->findChildren<QWidget *>();
    for (const QWidget *widget : widgets) {
        if (!widget->isVisible())
            continue;
        // What is drawn: the innermost widgets, not the containers round them.
        const QList<QWidget *> children = widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        if (std::any_of(children.cbegin(), children.cend(), [](const QWidget *child) { return child->isVisible(); }))
            continue;
        const QRect drawn = drawnRect(widget).translated(widget->mapTo(parentWidget(), QPoint()));
        // The anchor (and what it holds) stays in sight beside the box.
        if (!drawn.intersects(anchor))
            controls << drawn;
    }
    return controls;
}

void Popover::layoutPanel()
{
    QRect anchor(rect().center(), QSize(0, 0));
    if (m_anchorView && parentWidget())
        anchor = QRect(m_anchorView->mapTo(parentWidget(), m_anchorRect.topLeft()), m_anchorRect.size());
    const QRect area = placementArea();
    const QRect box = AnchorPlacement::place(m_contentSize + QSize(2, 2), anchor, area);
    // A tile or heading cut by the box's edge shows as a cut word ("Veather"):
    // the box covers such a control whole or leaves it clear where it can,
    // else shows as little of it as it can.
    panel()->setGeometry(AnchorPlacement::clearOf(box, anchor, area, openerControls(anchor)));
}
