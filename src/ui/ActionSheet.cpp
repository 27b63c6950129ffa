#include "ui/ActionSheet.h"

#include "ui/AnchorPlacement.h"
#include "ui/BarButtonItem.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int anchoredWidth = 272;
constexpr int bottomMargin = 8;
}

ActionSheet::ActionSheet(const QString &title, ActionSheetDelegate *delegate,
                         const QString &cancelButtonTitle, const QString &destructiveButtonTitle,
                         const QStringList &otherButtonTitles)
    : Overlay(true)
    , m_title(title)
    , m_hasCancel(!cancelButtonTitle.isEmpty())
    , m_hasDestructive(!destructiveButtonTitle.isEmpty())
{
    setObjectName(QStringLiteral("actionSheet"));
    m_delegate.set(delegate);
    if (m_hasDestructive)
        m_buttonTitles.append(destructiveButtonTitle);
    m_buttonTitles.append(otherButtonTitles);
    if (m_hasCancel)
        m_buttonTitles.append(cancelButtonTitle);
}

int ActionSheet::addButton(const QString &title)
{
    const int index = m_hasCancel ? numberOfButtons() - 1 : numberOfButtons();
    m_buttonTitles.insert(index, title);
    return index;
}

int ActionSheet::firstOtherButtonIndex() const
{
    const int first = m_hasDestructive ? 1 : 0;
    const int end = m_hasCancel ? numberOfButtons() - 1 : numberOfButtons();
    return first < end ? first : -1;
}

void ActionSheet::showInView(QWidget *view)
{
    m_anchored = false;
    buildPanel();
    showOverlay(view);
}

void ActionSheet::showFromRect(const QRect &rect, QWidget *view, bool /*animated*/)
{
    m_anchored = true;
    m_anchorView = view;
    m_anchorRect = rect;
    buildPanel();
    showOverlay(view);
}

bool ActionSheet::showFromBarButtonItem(BarButtonItem *item, bool animated)
{
    QWidget *button = item ? item->widget() : nullptr;
    if (!button || !button->isVisible())
        return false;
    showFromRect(button->rect(), button, animated);
    return true;
}

void ActionSheet::buildPanel()
{
    QWidget *box = panel();
    if (box->layout())
        return;
    box->setAccessibleName(m_title);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(8, 8, 8, 8);

    if (!m_title.isEmpty()) {
        auto *titleLabel = new QLabel(m_title, box);
        titleLabel->setObjectName(QStringLiteral("actionSheetTitle"));
        titleLabel->setAccessibleName(m_title);
        titleLabel->setWordWrap(true);
        titleLabel->setAlignment(Qt::AlignCenter);
        layout->addWidget(titleLabel);
    }
    for (int index = 0; index < numberOfButtons(); ++index) {
        if (index == cancelButtonIndex())
            layout->addSpacing(6);
        auto *button = new QPushButton(m_buttonTitles[index], box);
        button->setObjectName(QStringLiteral("actionSheetButton%1").arg(index));
        button->setAccessibleName(m_buttonTitles[index]);
        if (index == destructiveButtonIndex())
            button->setStyleSheet(QStringLiteral("color: #d00;"));
        connect(button, &QPushButton::clicked, this, [this, index] { buttonPressed(index); });
        layout->addWidget(button);
    }
}

void ActionSheet::layoutPanel()
{
    if (m_anchored && m_anchorView && parentWidget()) {
        const int height = panelHeightForWidth(anchoredWidth);
        const QRect anchor(m_anchorView->mapTo(parentWidget(), m_anchorRect.topLeft()), m_anchorRect.size());
        panel()->setGeometry(AnchorPlacement::place(QSize(anchoredWidth, height), anchor, rect()));
        return;
    }
    const int width = std::clamp(this->width() - 2 * bottomMargin, 0, 400);
    const int height = std::min(panelHeightForWidth(width), this->height());
    panel()->setGeometry((this->width() - width) / 2, this->height() - height - bottomMargin, width, height);
}

void ActionSheet::backdropTapped()
{
    if (m_anchored)
        buttonPressed(cancelButtonIndex());
}

void ActionSheet::buttonPressed(int index)
{
    if (!closeOverlay())
        return;
    QPointer<ActionSheet> self(this);
    if (ActionSheetDelegate *delegate = m_delegate.get())
        delegate->clickedButtonAtIndex(this, index);
    if (!self)
        return;
    Q_EMIT clickedButtonAtIndex(index);
    if (self)
        finishDismissal(index);
}

void ActionSheet::dismissWithClickedButtonIndex(int index, bool /*animated*/)
{
    if (closeOverlay())
        finishDismissal(index);
}

void ActionSheet::finishDismissal(int index)
{
    QPointer<ActionSheet> self(this);
    if (ActionSheetDelegate *delegate = m_delegate.get())
        delegate->didDismissWithButtonIndex(this, index);
    if (self)
        Q_EMIT didDismissWithButtonIndex(index);
}
