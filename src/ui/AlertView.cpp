/*
 * Builds an alert's panel on first show and places it centred over the area it was asked from,
 * passing presses and dismissals through ButtonOverlay to a weakly held delegate. The constructor
 * puts the cancel title first in the overlay's title list, so indexes follow the header's
 * numbering. show() builds the panel once, then shows the overlay. setMessage() works before or
 * after show(): before, it only stores the text the panel will use; after, it also updates the
 * label and lays the panel out again.
 */
#include "ui/AlertView.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {
constexpr int alertWidth = 270;
}

// With cancel "Cancel" and others "Delete", "Keep", the titles become Cancel, Delete, Keep at
// indexes 0 to 2; an empty cancel title adds no button, and the others start at 0.
AlertView::AlertView(const QString &title, const QString &message, AlertViewDelegate *delegate,
                     const QString &cancelButtonTitle, const QStringList &otherButtonTitles)
    : ButtonOverlay(cancelButtonTitle.isEmpty() ? otherButtonTitles : QStringList{cancelButtonTitle} + otherButtonTitles)
    , m_title(title)
    , m_message(message)
    , m_hasCancel(!cancelButtonTitle.isEmpty())
{
    setObjectName(QStringLiteral("alertView"));
    m_delegate.set(delegate);
}

void AlertView::setMessage(const QString &message)
{
    m_message = message;
    // The label is null until buildPanel() runs, so before show() only the stored text changes.
    if (m_messageLabel) {
        m_messageLabel->setText(message);
        m_messageLabel->setAccessibleName(message);
        layoutPanel();
    }
}

int AlertView::addButton(const QString &title)
{
    // The new index is the current count: with 3 buttons it is 3, and appending at the end leaves
    // the earlier indexes unchanged.
    const int index = numberOfButtons();
    insertButtonTitle(index, title);
    return index;
}

int AlertView::firstOtherButtonIndex() const
{
    const int first = m_hasCancel ? 1 : 0;
    // With only a cancel button (count 1), first is 1 and the result is -1.
    return first < numberOfButtons() ? first : -1;
}

int AlertView::defaultButtonIndex() const
{
    if (const int chosen = chosenDefaultButtonIndex(); chosen >= 0)
        return chosen;
    const int other = firstOtherButtonIndex();
    return other >= 0 ? other : cancelButtonIndex();
}

void AlertView::show(QWidget *context)
{
    if (isShowing())
        return;
    buildPanel();
    showOverlay(context);
}

void AlertView::buildPanel()
{
    QWidget *box = panel();
    // A layout on the panel means it was already built; returning here keeps a second build from
    // adding duplicate widgets.
    if (box->layout())
        return;
    box->setAccessibleName(m_title);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 16, 16, 12);

    auto *titleLabel = new QLabel(m_title, box);
    titleLabel->setObjectName(QStringLiteral("alertTitle"));
    titleLabel->setAccessibleName(m_title);
    titleLabel->setWordWrap(true);
    titleLabel->setAlignment(Qt::AlignCenter);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    titleLabel->setVisible(!m_title.isEmpty());
    layout->addWidget(titleLabel);

    m_messageLabel = new QLabel(m_message, box);
    m_messageLabel->setObjectName(QStringLiteral("alertMessage"));
    m_messageLabel->setAccessibleName(m_message);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_messageLabel);

    // Two buttons sit side by side (cancel on the left); more are stacked, cancel last.
    QBoxLayout *buttons = numberOfButtons() == 2 ? static_cast<QBoxLayout *>(new QHBoxLayout)
                                                 : static_cast<QBoxLayout *>(new QVBoxLayout);
    layout->addLayout(buttons);
    QList<int> order;
    for (int index = 0; index < numberOfButtons(); ++index)
        order.append(index);
    // With cancel and three buttons, the order 0, 1, 2 becomes 1, 2, 0.
    if (m_hasCancel && numberOfButtons() > 2)
        order.move(0, order.size() - 1);
    for (int index : order)
        buttons->addWidget(makeButton(index, QStringLiteral("alertButton"), box));
}

void AlertView::layoutPanel()
{
    // The width keeps 16 pixels free on each side, up to 270: an overlay 200 wide gives 168, and
    // one narrower than 32 gives 0.
    const int width = std::min(alertWidth, std::max(0, this->width() - 32));
    const int height = std::min(panelHeightForWidth(width), this->height());
    // Centred on what it was asked from (a popover's box, else the window),
    // and never past the window's edge.
    const QRect area = contextArea();
    // The max(0, ...) keeps the clamp range valid when the panel is wider than the overlay; an
    // area at x 0 and 400 wide with a 270-wide panel gives x = 65.
    const int x = std::clamp(area.x() + (area.width() - width) / 2, 0, std::max(0, this->width() - width));
    const int y = std::clamp(area.y() + (area.height() - height) / 2, 0, std::max(0, this->height() - height));
    panel()->setGeometry(x, y, width, height);
}

void AlertView::tellDelegateClicked(int index)
{
    // Nothing is reported when get() gives null.
    if (AlertViewDelegate *delegate = m_delegate.get())
        delegate->clickedButtonAtIndex(this, index);
}

void AlertView::tellDelegateDismissed(int index)
{
    if (AlertViewDelegate *delegate = m_delegate.get())
        delegate->didDismissWithButtonIndex(this, index);
}
