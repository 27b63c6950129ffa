/*
 * Builds the sheet's panel of buttons and places it over the window, either as a bottom-anchored
 * panel or as a fixed-width box next to an anchor rectangle. The button order is fixed at
 * construction: destructive first, then the others, then cancel. Every index method works from
 * that order and from numberOfButtons. buildPanel runs on the first show and is skipped on later
 * shows, and layoutPanel positions the panel for whichever show was called last. Presses and
 * dismissals are passed to the delegate only while it still exists.
 */
#include "ui/ActionSheet.h"

#include "ui/AnchorPlacement.h"
#include "ui/BarButtonItem.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Width of a sheet that points at an anchor; the bottom margin also serves as the side margin of a
// sheet shown in a view.
constexpr int anchoredWidth = 272;
constexpr int bottomMargin = 8;
}

namespace {

// With cancel "Cancel", destructive "Delete" and others {"Copy", "Move"}, the list is Delete,
// Copy, Move, Cancel: the destructive button gets index 0 and cancel gets 3. An empty title leaves
// that button out.
QStringList orderedTitles(const QString &cancel, const QString &destructive, const QStringList &others)
{
    QStringList titles;
    if (!destructive.isEmpty())
        titles.append(destructive);
    titles.append(others);
    if (!cancel.isEmpty())
        titles.append(cancel);
    return titles;
}

} // namespace

ActionSheet::ActionSheet(const QString &title, ActionSheetDelegate *delegate,
                         const QString &cancelButtonTitle, const QString &destructiveButtonTitle,
                         const QStringList &otherButtonTitles)
    : ButtonOverlay(orderedTitles(cancelButtonTitle, destructiveButtonTitle, otherButtonTitles))
    , m_title(title)
    , m_hasCancel(!cancelButtonTitle.isEmpty())
    , m_hasDestructive(!destructiveButtonTitle.isEmpty())
{
    setObjectName(QStringLiteral("actionSheet"));
    m_delegate.set(delegate);
}

int ActionSheet::addButton(const QString &title)
{
    // The new button goes just in front of cancel. With four buttons and a cancel button it gets
    // index 3, and cancel moves up to 4, because cancelButtonIndex is worked out from the count.
    const int index = m_hasCancel ? numberOfButtons() - 1 : numberOfButtons();
    insertButtonTitle(index, title);
    return index;
}

int ActionSheet::firstOtherButtonIndex() const
{
    const int first = m_hasDestructive ? 1 : 0;
    const int end = m_hasCancel ? numberOfButtons() - 1 : numberOfButtons();
    // Gives -1 when the others are empty. For example, with a destructive and a cancel button
    // only, first and end are both 1.
    return first < end ? first : -1;
}

int ActionSheet::defaultButtonIndex() const
{
    if (const int chosen = chosenDefaultButtonIndex(); chosen >= 0)
        return chosen;
    if (const int other = firstOtherButtonIndex(); other >= 0)
        return other;
    // With no other buttons, cancel wins over destructive, so destructive becomes the default only
    // when it is the sole button.
    return m_hasCancel ? cancelButtonIndex() : destructiveButtonIndex();
}

void ActionSheet::showInView(QWidget *view)
{
    // Cleared so that a sheet shown from a rectangle before is laid out at the bottom this time.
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
    // The panel is built once; a button added after the first show does not appear in it.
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
        QPushButton *button = makeButton(index, QStringLiteral("actionSheetButton"), box);
        if (index == destructiveButtonIndex())
            button->setStyleSheet(QStringLiteral("color: #d00;"));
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
    // The sheet is centred, at most 400 wide, and kept a margin clear of the sides and bottom. In
    // a 1000-wide window it is 400 wide at x 300; in a 300-wide window it is 284 wide at x 8. Its
    // height is capped at the overlay's height.
    const int width = std::clamp(this->width() - 2 * bottomMargin, 0, 400);
    const int height = std::min(panelHeightForWidth(width), this->height());
    panel()->setGeometry((this->width() - width) / 2, this->height() - height - bottomMargin, width, height);
}

void ActionSheet::backdropTapped()
{
    // Only an anchored sheet answers a tap outside it; a bottom sheet answers only through its
    // buttons.
    if (m_anchored)
        buttonPressed(cancelButtonIndex());
}

void ActionSheet::tellDelegateClicked(int index)
{
    // The delegate is held weakly, so a delegate that is gone is not told anything.
    if (ActionSheetDelegate *delegate = m_delegate.get())
        delegate->clickedButtonAtIndex(this, index);
}

void ActionSheet::tellDelegateDismissed(int index)
{
    if (ActionSheetDelegate *delegate = m_delegate.get())
        delegate->didDismissWithButtonIndex(this, index);
}
