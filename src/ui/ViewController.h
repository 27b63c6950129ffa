#pragma once

#include "ui/BarButtonItem.h"
#include "ui/IndexPath.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class FocusHold;
class NavigationController;
class TableView;

// A screen: a widget with a title, navigation-bar buttons and life-cycle hooks.
//
// Hooks: viewDidLoad runs once, before the screen first appears (or when
// loadViewIfNeeded() is called). viewWillAppear / viewDidAppear /
// viewWillDisappear / viewDidDisappear run around every change of what is on
// screen that its container makes: push and pop, present and dismiss, a popover
// opening or closing, the main window being shown or hidden. A screen that no
// container shows gets none of them.
//
// Presenting: presentViewController() covers the whole window with the given
// screen and takes ownership of it; the keyboard stays in the presented screen
// (FocusHold) until it is dismissed, and dismissal gives the focus back to
// what had it when the screen was presented. The presentation is made by the outermost
// container of this screen (its navigation controller when it has one), which
// disappears while covered and appears again on dismissal. Transitions are
// instant; each completion runs after the transition has finished, the dismissed
// screens still alive, and the dismissed screens are deleted later.
class ViewController : public QWidget
{
    Q_OBJECT

public:
    explicit ViewController(QWidget *parent = nullptr);
    ~ViewController() override;

    QString title() const { return m_title; }
    void setTitle(const QString &title);

    // Items are owned by the screen when they have no parent; replacing an item
    // keeps the old one, so a screen can put it back later.
    BarButtonItem *leftBarButtonItem() const { return m_leftItem; }
    void setLeftBarButtonItem(BarButtonItem *item);
    BarButtonItem *rightBarButtonItem() const { return m_rightItem; }
    void setRightBarButtonItem(BarButtonItem *item);
    bool hidesBackButton() const { return m_hidesBackButton; }
    void setHidesBackButton(bool hides);
    QList<BarButtonItem *> toolbarItems() const;
    void setToolbarItems(const QList<BarButtonItem *> &items);

    // An "Edit" / "Done" item that toggles setEditing(…, true).
    BarButtonItem *editButtonItem();
    bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated);

    void loadViewIfNeeded();
    bool isViewLoaded() const { return m_viewLoaded; }

    NavigationController *navigationController() const;
    ViewController *presentingViewController() const;
    ViewController *presentedViewController() const;

    // Refused (false, with a warning) when the controller is null, already shown
    // somewhere, or this screen already presents another; a refused parentless
    // controller is deleted later.
    bool presentViewController(ViewController *controller, bool animated,
                               std::function<void()> completion = {});
    // Dismisses the screen this one presents (and any presented above it), or,
    // when it presents none, the presented screen this one belongs to. With
    // nothing to dismiss the completion runs at once.
    void dismissViewController(bool animated, std::function<void()> completion = {});

    // True during the hooks of the matching transition.
    bool isMovingToParent() const { return m_movingToParent; }
    bool isMovingFromParent() const { return m_movingFromParent; }
    bool isBeingPresented() const { return m_beingPresented; }
    bool isBeingDismissed() const { return m_beingDismissed; }
    // Between viewDidAppear and viewWillDisappear.
    bool hasAppeared() const { return m_appearance == Appearance::Appeared; }

    // Builds the screen's widgets; called once, just before viewDidLoad.
    virtual void loadView() {}
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}

Q_SIGNALS:
    // Title, bar items or the back-button flag changed.
    void navigationItemChanged();

protected:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    Appearance appearance() const { return m_appearance; }

    // The screen that appears and disappears with this one (a container's top).
    virtual ViewController *appearanceChild() const { return nullptr; }

    // Escape on a screen that shows its own way out (Cancel, Done, Dismiss) in
    // place of Back: presses the left bar button item. A screen whose way out
    // lies elsewhere (an "Exit" button of its own) or needs another path
    // overrides it; false leaves the key to the screen's container.
    virtual bool escapePressed();
    // Alt+Left or the Back key on a screen with a history of its own (pages
    // visited): true when the screen stepped back through it, false to leave
    // the screen as Back does.
    virtual bool stepBack() { return false; }

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // Return presses the push button that has the focus; Escape as above.
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class NavigationController;
    friend class Popover;
    friend class MainWindow;

    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    // The window holding this screen was shown or hidden: the screen on top of
    // its presentation chain appears or disappears.
    void windowAppearanceChanged(bool appearing);
    ViewController *presentationRoot();
    ViewController *presentationRoot() const;
    // Gives the keyboard back to this screen when what covered it goes: to
    // remembered when it still shows in this screen, else to openingFocus().
    void takeFocusBack(QWidget *remembered);
    // Where the keyboard starts as this screen opens: the first field that
    // takes typing in the screen on show (a container's top screen), else
    // that screen's first control that Tab reaches, else the screen itself.
    // Never a container's bar button, so a screen never opens on its Cancel.
    QWidget *openingFocus();
    // Notes what has the focus as this screen opens over another.
    void rememberFocus();
    // What had it, found again: a list row by its place in its list, since a
    // reload meanwhile may have handed the row's cell to another row.
    QWidget *focusToReturnTo() const;
    void adoptItem(BarButtonItem *item);
    void releaseItem(BarButtonItem *item);

    QString m_title;
    QPointer<BarButtonItem> m_leftItem;
    QPointer<BarButtonItem> m_rightItem;
    QList<QPointer<BarButtonItem>> m_toolbarItems;
    QPointer<BarButtonItem> m_editItem;
    bool m_hidesBackButton = false;
    bool m_editing = false;
    bool m_viewLoaded = false;

    QPointer<NavigationController> m_navigationController;
    QPointer<ViewController> m_presenting;
    QPointer<ViewController> m_presented;
    // What had the focus when this screen was pushed or presented over another.
    QPointer<QWidget> m_focusOnReturn;
    QPointer<TableView> m_tableOnReturn;
    std::optional<IndexPath> m_rowOnReturn;
    // Made when the screen is first presented.
    FocusHold *m_focusHold = nullptr;

    Appearance m_appearance = Appearance::Disappeared;
    bool m_appearanceAnimated = false;
    bool m_movingToParent = false;
    bool m_movingFromParent = false;
    bool m_beingPresented = false;
    bool m_beingDismissed = false;
};
