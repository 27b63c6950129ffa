/*
 * Keeps a row of buttons in step with a list of bar items held through guarded pointers. setItems
 * rebuilds the buttons only when the list of live items differs from the one given; either way,
 * each button is then told to show its item again. Each button triggers its item through a guarded
 * pointer of its own, so the button of a deleted item does nothing.
 */
#include "ui/Toolbar.h"

#include "ui/BarButton.h"
#include "ui/BarButtonItem.h"

#include <QHBoxLayout>
#include <QPushButton>

Toolbar::Toolbar(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("toolbar"));
    setFixedHeight(44);
    setAutoFillBackground(true);
    m_layout->setContentsMargins(6, 0, 6, 0);
}

QList<BarButtonItem *> Toolbar::items() const
{
    QList<BarButtonItem *> items;
    for (const QPointer<BarButtonItem> &item : m_items) {
        if (item)
            items.append(item);
    }
    return items;
}

void Toolbar::setItems(const QList<BarButtonItem *> &items)
{
    // items() leaves out deleted items. Passing the same three items again therefore skips the
    // rebuild and only refreshes the buttons.
    if (items != this->items()) {
        m_items.clear();
        for (BarButtonItem *item : items)
            m_items.append(item);
        rebuild();
    }
    // Button i shows item i. A deleted item leaves its button as it was.
    for (qsizetype i = 0; i < m_items.size() && i < m_buttons.size(); ++i) {
        if (BarButtonItem *item = m_items[i])
            m_buttons[i]->showItem(item);
    }
}

void Toolbar::rebuild()
{
    // A button may be the sender of the tap that changed the items: it goes later.
    for (QPushButton *button : m_buttons) {
        button->hide();
        button->deleteLater();
    }
    m_buttons.clear();
    while (QLayoutItem *item = m_layout->takeAt(0))
        delete item;

    // A stretch before the buttons and one after each: n buttons get n + 1 equal stretches, which
    // spaces them evenly.
    m_layout->addStretch(1);
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        auto *button = new BarButton(this);
        button->setObjectName(QStringLiteral("toolbarButton%1").arg(i));
        QPointer<BarButtonItem> item = m_items[i];
        connect(button, &BarButton::activated, this, [item] {
            if (item)
                item->trigger();
        });
        m_layout->addWidget(button);
        m_layout->addStretch(1);
        m_buttons.append(button);
    }
}
