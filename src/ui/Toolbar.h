#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class BarButton;
class BarButtonItem;
class QHBoxLayout;

// The bar below a navigation stack showing the top screen's toolbar items,
// spread evenly.
class Toolbar : public QWidget
{
    Q_OBJECT

public:
    explicit Toolbar(QWidget *parent = nullptr);

    QList<BarButtonItem *> items() const;
    void setItems(const QList<BarButtonItem *> &items);

private:
    void rebuild();

    QHBoxLayout *m_layout;
    QList<QPointer<BarButtonItem>> m_items;
    QList<BarButton *> m_buttons;
};
