#pragma once

#include "ui/ViewController.h"

#include <QList>
#include <QPointer>

class NavigationBar;
class QStackedLayout;
class Toolbar;

// A stack of screens under a navigation bar (and an optional toolbar).
//
// The controller owns the screens pushed on it; a popped screen gets its
// disappearance hooks and is then deleted later, so a screen may pop itself from
// its own button. Transitions are instant. Hooks run only while the controller
// itself is on screen (see ViewController); a screen pushed before that appears
// with it.
//
// Escape, Alt+Left and the Back key do what the back button does, when the top
// screen shows one and no control inside took the key. A screen that appears
// while the keyboard focus is nowhere on screen, or (pushed) on the bars, gets
// it at its opening focus (its first field), so those keys reach it and typing
// starts where the screen's work does; popping (from the popped screen or
// from the bars, which showed its buttons) gives the focus back to the
// control that had it when the popped screen was pushed (the row that opened
// it), else to the screen's opening focus; never to a button of the bars.
class NavigationController : public ViewController
{
    Q_OBJECT

public:
    explicit NavigationController(ViewController *rootViewController, QWidget *parent = nullptr);

    QList<ViewController *> viewControllers() const;
    ViewController *topViewController() const;
    // The screen presented over this controller's stack, else the top screen.
    ViewController *visibleViewController() const;

    // Refused (false) for a null screen, one already in a stack or presented, or
    // a navigation controller.
    bool pushViewController(ViewController *controller, bool animated);
    // False when only the root is left.
    bool popViewController(bool animated);
    bool popToRootViewController(bool animated);
    // False when controller is not below the top of this stack.
    bool popToViewController(ViewController *controller, bool animated);

    bool isNavigationBarHidden() const { return m_navigationBarHidden; }
    void setNavigationBarHidden(bool hidden, bool animated);
    // The toolbar starts hidden; when shown it holds the top screen's toolbar items.
    bool isToolbarHidden() const { return m_toolbarHidden; }
    void setToolbarHidden(bool hidden, bool animated);

    NavigationBar *navigationBar() const { return m_bar; }
    Toolbar *toolbar() const { return m_toolbar; }

protected:
    ViewController *appearanceChild() const override { return topViewController(); }
    void keyPressEvent(QKeyEvent *event) override;

private:
    enum class Move { Push, Pop };

    // returnFocus: where the focus was when the screen over to was pushed.
    void switchScreens(ViewController *from, ViewController *to, bool animated, Move move,
                       QWidget *returnFocus = nullptr);
    void popTo(int index, bool animated);
    void refreshBars();
    bool showsBackButton() const;

    NavigationBar *m_bar;
    QWidget *m_content;
    QStackedLayout *m_stackLayout;
    Toolbar *m_toolbar;
    QList<QPointer<ViewController>> m_stack;
    bool m_navigationBarHidden = false;
    bool m_toolbarHidden = true;
};
