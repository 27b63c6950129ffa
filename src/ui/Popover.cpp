#include "ui/Popover.h"

#include "ui/AnchorPlacement.h"
#include "ui/BarButtonItem.h"
#include "ui/ViewController.h"

#include <QApplication>
#include <QPointer>
#include <QVBoxLayout>

Popover::Popover(ViewController *content, QWidget *parent)
    : Overlay(false, parent)
    , m_content(content)
{
    setObjectName(QStringLiteral("popover"));
    panel()->setObjectName(QStringLiteral("popoverPanel"));
    auto *layout = new QVBoxLayout(panel());
    layout->setContentsMargins(1, 1, 1, 1);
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
    if (!close(true))
        return;
    if (PopoverDelegate *delegate = m_delegate.get())
        delegate->popoverDidDismiss(this);
    if (self)
        Q_EMIT didDismiss();
}

void Popover::layoutPanel()
{
    QRect anchor(rect().center(), QSize(0, 0));
    if (m_anchorView && parentWidget())
        anchor = QRect(m_anchorView->mapTo(parentWidget(), m_anchorRect.topLeft()), m_anchorRect.size());
    panel()->setGeometry(AnchorPlacement::place(m_contentSize + QSize(2, 2), anchor, rect()));
}
