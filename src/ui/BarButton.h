#pragma once

#include <QPointer>
#include <QPushButton>

class BarButtonItem;

// The flat button that shows a bar item in the navigation bar or a toolbar.
// The style draws no focus for a flat button, so it marks the focus itself.
//
// activated() asks the item to act, once for each press: a click, the
// keyboard, or a screen reader's press action. A toggle's state is the item's:
// however the button is toggled (also by the accessible toggle action, which
// sends no click), it asks the item, then shows the item's state again.
class BarButton : public QPushButton
{
    Q_OBJECT

public:
    explicit BarButton(QWidget *parent = nullptr);

    // Shows the item as it is now: title, name, state; the item learns it is
    // shown here.
    void showItem(BarButtonItem *item);

Q_SIGNALS:
    void activated();

protected:
    void paintEvent(QPaintEvent *event) override;
    // Alt+Left is going back, not a move to the button beside.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void toggledTo(bool checked);

    QPointer<BarButtonItem> m_item;
};
