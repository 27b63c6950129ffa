#pragma once

#include "ui/BarButton.h"

#include <QPointer>
#include <QWidget>

class BarButtonItem;
class ElidingLabel;
class QPushButton;

// The bar above a navigation stack: the top screen's title, a back button that
// names the screen below, and the top screen's left and right items. Long
// titles are cut with "…": the bar never asks for more than the window's width.
class NavigationBar : public QWidget
{
    Q_OBJECT

public:
    explicit NavigationBar(QWidget *parent = nullptr);

    QString title() const;
    void setTitle(const QString &title);
    // An empty back title hides the back button.
    void setBackTitle(const QString &title);
    QString backTitle() const;
    void setLeftItem(BarButtonItem *item);
    void setRightItem(BarButtonItem *item);

    QPushButton *backButton() const { return m_back; }
    QPushButton *leftButton() const { return m_left; }
    QPushButton *rightButton() const { return m_right; }

Q_SIGNALS:
    void backPressed();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void elideBackTitle();
    // Gives both sides the width of the wider, so the title sits in the
    // middle of the bar, not of the room the items leave.
    void balanceSides();

    static void showItem(BarButton *button, BarButtonItem *item);

    QString m_backTitle;
    BarButton *m_back;
    BarButton *m_left;
    ElidingLabel *m_title;
    BarButton *m_right;
    QWidget *m_leftSide;
    QWidget *m_rightSide;
    QPointer<BarButtonItem> m_leftItem;
    QPointer<BarButtonItem> m_rightItem;
};
