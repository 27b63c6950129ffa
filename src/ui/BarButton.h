#pragma once

#include <QPushButton>

class BarButtonItem;

// The flat button that shows a bar item in the navigation bar or a toolbar.
// The style draws no focus for a flat button, so it marks the focus itself.
class BarButton : public QPushButton
{
    Q_OBJECT

public:
    explicit BarButton(QWidget *parent = nullptr);

    // Shows the item as it is now: title, name, state; the item learns it is
    // shown here.
    void showItem(BarButtonItem *item);

protected:
    void paintEvent(QPaintEvent *event) override;
    // Alt+Left is going back, not a move to the button beside.
    void keyPressEvent(QKeyEvent *event) override;
};
