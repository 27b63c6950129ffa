#pragma once

#include "ui/ActionSheetDelegate.h"
#include "ui/Overlay.h"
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
// The sheet deletes itself later after it was dismissed; keep it in a QPointer.
class ActionSheet : public Overlay
{
    Q_OBJECT

public:
    ActionSheet(const QString &title, ActionSheetDelegate *delegate, const QString &cancelButtonTitle,
                const QString &destructiveButtonTitle, const QStringList &otherButtonTitles = {});

    QString title() const { return m_title; }

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    ActionSheetDelegate *delegate() const { return m_delegate.get(); }
    void setDelegate(ActionSheetDelegate *delegate) { m_delegate.set(delegate); }

    // Adds a button after the other buttons (before cancel) and returns its
    // index; only before the sheet is shown.
    int addButton(const QString &title);
    int numberOfButtons() const { return int(m_buttonTitles.size()); }
    QString buttonTitle(int index) const { return m_buttonTitles.value(index); }
    int destructiveButtonIndex() const { return m_hasDestructive ? 0 : -1; }
    int cancelButtonIndex() const { return m_hasCancel ? numberOfButtons() - 1 : -1; }
    int firstOtherButtonIndex() const;

    void showInView(QWidget *view);
    void showFromRect(const QRect &rect, QWidget *view, bool animated);
    // False when the item is not on screen.
    bool showFromBarButtonItem(BarButtonItem *item, bool animated);
    void dismissWithClickedButtonIndex(int index, bool animated);

    bool staysOnTop() const override { return true; }

Q_SIGNALS:
    void clickedButtonAtIndex(int index);
    void didDismissWithButtonIndex(int index);

protected:
    void layoutPanel() override;
    void backdropTapped() override;

private:
    void buildPanel();
    void buttonPressed(int index);
    void finishDismissal(int index);

    QString m_title;
    QStringList m_buttonTitles;
    bool m_hasCancel;
    bool m_hasDestructive;
    int m_tag = 0;
    WeakDelegate<ActionSheetDelegate> m_delegate;
    bool m_anchored = false;
    QPointer<QWidget> m_anchorView;
    QRect m_anchorRect;
};
