#include "ui/NavigationBar.h"

#include "ui/BarButtonItem.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

NavigationBar::NavigationBar(QWidget *parent)
    : QWidget(parent)
    , m_back(new QPushButton(this))
    , m_left(new QPushButton(this))
    , m_title(new QLabel(this))
    , m_right(new QPushButton(this))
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
    for (QPushButton *button : {m_back, m_left, m_right}) {
        button->setFlat(true);
        button->hide();
    }

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->addWidget(m_back);
    layout->addWidget(m_left);
    layout->addWidget(m_title, 1);
    layout->addWidget(m_right);

    connect(m_back, &QPushButton::clicked, this, &NavigationBar::backPressed);
    connect(m_left, &QPushButton::clicked, this, [this] {
        if (m_leftItem)
            m_leftItem->trigger();
    });
    connect(m_right, &QPushButton::clicked, this, [this] {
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
}

void NavigationBar::setBackTitle(const QString &title)
{
    m_back->setText(title.isEmpty() ? QString() : QStringLiteral("‹ ") + title);
    m_back->setAccessibleName(title.isEmpty() ? QString() : tr("Back to %1").arg(title));
    m_back->setVisible(!title.isEmpty());
}

void NavigationBar::setLeftItem(BarButtonItem *item)
{
    if (m_leftItem && m_leftItem != item && m_leftItem->widget() == m_left)
        m_leftItem->setWidget(nullptr);
    m_leftItem = item;
    showItem(m_left, item);
}

void NavigationBar::setRightItem(BarButtonItem *item)
{
    if (m_rightItem && m_rightItem != item && m_rightItem->widget() == m_right)
        m_rightItem->setWidget(nullptr);
    m_rightItem = item;
    showItem(m_right, item);
}

void NavigationBar::showItem(QPushButton *button, BarButtonItem *item)
{
    button->setVisible(item != nullptr);
    if (!item)
        return;
    button->setText(item->title());
    button->setAccessibleName(item->title());
    button->setEnabled(item->isEnabled());
    item->setWidget(button);
}
