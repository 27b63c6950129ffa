#pragma once

#include "ui/ActionSheetDelegate.h"
#include "ui/ButtonOverlay.h"
#include "ui/WeakDelegate.h"

#include <QPointer>
#include <QRect>
#include <QStringList>

class BarButtonItem;

// A set of choices for the task at hand, shown over the window without blocking.
//
// Button indexes: the destructive button, when there is one, is 0; the other
// buttons follow in the order given (then those added); the cancel button, when
// there is one, is always the last index. Screens whose set of buttons varies
// should compare button titles rather than indexes.
//
// Shown in a view (phone) it rises from the bottom of the window and only its
// buttons answer. Shown from a rectangle or a bar button (tablet) it points at
// it, and a tap outside it answers with the cancel index.
// Presses and dismissals are reported as ButtonOverlay says. The sheet deletes
// itself later after it was dismissed; keep it in a QPointer.
class ActionSheet : public ButtonOverlay
{
    Q_OBJECT

public:
    ActionSheet(const QString &title, ActionSheetDelegate *delegate, const QString &cancelButtonTitle,
                const QString &destructiveButtonTitle, const QStringList &otherButtonTitles = {});

    QString title() const { return m_title; }

    ActionSheetDelegate *delegate() const { return m_delegate.get(); }
    void setDelegate(ActionSheetDelegate *delegate) { m_delegate.set(delegate); }

    // Adds a button after the other buttons (before cancel) and returns its
    // index; only before the sheet is shown.
    int addButton(const QString &title);
    int destructiveButtonIndex() const { return m_hasDestructive ? 0 : -1; }
    int cancelButtonIndex() const override { return m_hasCancel ? numberOfButtons() - 1 : -1; }
    int firstOtherButtonIndex() const;
    // The one set with setDefaultButtonIndex, else the first other button,
    // else cancel: a destructive button is the default only when it is the
    // one choice.
    int defaultButtonIndex() const override;

    void showInView(QWidget *view);
    void showFromRect(const QRect &rect, QWidget *view, bool animated);
    // False when the item is not on screen.
    bool showFromBarButtonItem(BarButtonItem *item, bool animated);

protected:
    void layoutPanel() override;
    void backdropTapped() override;
    void tellDelegateClicked(int index) override;
    void tellDelegateDismissed(int index) override;

private:
    void buildPanel();

    QString m_title;
    bool m_hasCancel;
    bool m_hasDestructive;
    WeakDelegate<ActionSheetDelegate> m_delegate;
    bool m_anchored = false;
    QPointer<QWidget> m_anchorView;
    QRect m_anchorRect;
};
