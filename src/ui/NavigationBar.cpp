#include "ui/NavigationBar.h"

#include "ui/BarButton.h"
#include "ui/BarButtonItem.h"
#include "ui/ElidingLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

NavigationBar::NavigationBar(QWidget *parent)
    : QWidget(parent)
    , m_back(new BarButton(this))
    , m_left(new BarButton(this))
    , m_title(new ElidingLabel(this))
    , m_right(new BarButton(this))
    , m_leftSide(new QWidget(this))
    , m_rightSide(new QWidget(this))
{
    setObjectName(QStringLiteral("navigationBar"));
    setFixedHeight(44);
    setAutoFillBackground(true);

    m_back->setObjectName(QStringLiteral("navigationBackButton"));
    m_left->setObjectName(QStringLiteral("navigationLeftButton"));
    m_right->setObjectName(QStringLiteral("navigationRightButton"));
    m_title->setObjectName(QStringLiteral("navigationTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    for (QPushButton *button : {m_back, m_left, m_right})
        button->hide();

    auto *leftLayout = new QHBoxLayout(m_leftSide);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(m_back);
    leftLayout->addWidget(m_left);
    leftLayout->addStretch(1);
    auto *rightLayout = new QHBoxLayout(m_rightSide);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addStretch(1);
    rightLayout->addWidget(m_right);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->addWidget(m_leftSide);
    layout->addWidget(m_title, 1);
    layout->addWidget(m_rightSide);

    connect(m_back, &QPushButton::clicked, this, &NavigationBar::backPressed);
    connect(m_left, &BarButton::activated, this, [this] {
        if (m_leftItem)
            m_leftItem->trigger();
    });
    connect(m_right, &BarButton::activated, this, [this] {
        if (m_rightItem)
            m_rightItem->trigger();
    });
}

QString NavigationBar::title() const
{
    return m_title->text();
}

void NavigationBar::setTitle(const QString &title)
{
    m_title->setText(title);
    m_title->setAccessibleName(title);
    balanceSides();
}

void NavigationBar::setBackTitle(const QString &title)
{
    m_backTitle = title;
    m_back->setAccessibleName(title.isEmpty() ? QString() : tr("Back to %1").arg(title));
    m_back->setVisible(!title.isEmpty());
    elideBackTitle();
    balanceSides();
}

QString NavigationBar::backTitle() const
{
    return m_backTitle;
}

void NavigationBar::elideBackTitle()
{
    if (m_backTitle.isEmpty()) {
        m_back->setText({});
        return;
    }
    // The screen below may have a long title too: the back button keeps to a
    // third of the bar, so the title and the items keep their room.
    const QString mark = QStringLiteral("‹ ");
    if (!testAttribute(Qt::WA_Resized)) { // not laid out yet: its width says nothing
        m_back->setText(mark + m_backTitle);
        return;
    }
    const int padding = m_back->sizeHint().width() - m_back->fontMetrics().horizontalAdvance(m_back->text());
    const int room = std::max(0, width() / 3 - padding - m_back->fontMetrics().horizontalAdvance(mark));
    m_back->setText(mark + m_back->fontMetrics().elidedText(m_backTitle, Qt::ElideRight, room));
}

bool NavigationBar::event(QEvent *event)
{
    // A button's new text asks for a new layout: the sides are weighed first.
    if (event->type() == QEvent::LayoutRequest)
        balanceSides();
    return QWidget::event(event);
}

void NavigationBar::balanceSides()
{
    // The hints come from the sides' layouts, which their minimum widths do
    // not change, so weighing again settles at once.
    const int left = m_leftSide->sizeHint().width();
    const int right = m_rightSide->sizeHint().width();
    // With nothing on either side the title takes the bar: no empty boxes.
    const bool anything = left > 0 || right > 0;
    m_leftSide->setVisible(anything);
    m_rightSide->setVisible(anything);
    // On a narrow bar the narrower side grows to a third at most, so the
    // title keeps its room; the two sides then differ.
    const int room = std::max(0, (width() - 12) / 3);
    int even = std::min(std::max(left, right), room);
    // A title that the middle has no room for moves towards the narrower
    // side, into what that side leaves empty, rather than being cut.
    const int titleRoom = width() - 12 - 2 * std::max(0, layout()->spacing()) - 2 * even;
    const int cut = m_title->fontMetrics().horizontalAdvance(m_title->text()) - titleRoom;
    if (cut > 0)
        even = std::max(std::min(left, right), even - cut);
    if (m_leftSide->minimumWidth() == std::max(left, even) && m_rightSide->minimumWidth() == std::max(right, even))
        return;
    m_leftSide->setMinimumWidth(std::max(left, even));
    m_rightSide->setMinimumWidth(std::max(right, even));
    // The layout request being served is to see the new widths, not wait for the next.
    layout()->invalidate();
}

void NavigationBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (event->oldSize().width() != event->size().width())
        elideBackTitle();
}

void NavigationBar::setLeftItem(BarButtonItem *item)
{
    if (m_leftItem && m_leftItem != item && m_leftItem->widget() == m_left)
        m_leftItem->setWidget(nullptr);
    m_leftItem = item;
    showItem(m_left, item);
    balanceSides();
}

void NavigationBar::setRightItem(BarButtonItem *item)
{
    if (m_rightItem && m_rightItem != item && m_rightItem->widget() == m_right)
        m_rightItem->setWidget(nullptr);
    m_rightItem = item;
    showItem(m_right, item);
    balanceSides();
}

void NavigationBar::showItem(BarButton *button, BarButtonItem *item)
{
    button->setVisible(item != nullptr);
    if (item)
        button->showItem(item);
}
