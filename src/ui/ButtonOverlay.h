#pragma once

#include "ui/Overlay.h"

#include <QList>
#include <QPointer>
#include <QStringList>

class QPushButton;

// What alerts and action sheets share: numbered buttons with titles, a tag, and
// how a press is answered. A press hides the overlay, reports the click (to the
// typed delegate, then by clickedButtonAtIndex), then the dismissal (delegate,
// then didDismissWithButtonIndex). dismissWithClickedButtonIndex() from code
// reports only the dismissal. The overlay deletes itself later after either.
//
// Keys as in a desktop dialog: the default button has the focus when the
// overlay shows and Return or Enter presses it (or the focused button);
// Escape presses the cancel button, or the only button there is.
class ButtonOverlay : public Overlay
{
    Q_OBJECT

public:
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    int numberOfButtons() const { return int(m_buttonTitles.size()); }
    QString buttonTitle(int index) const { return m_buttonTitles.value(index); }
    // The button of that index once the overlay was shown; nullptr before.
    QPushButton *button(int index) const;

    void dismissWithClickedButtonIndex(int index, bool animated);

    // The button Return presses; -1 when there is none.
    virtual int defaultButtonIndex() const = 0;
    // Names the default in place of the kind's own rule: where that rule
    // would pick a choice that destroys work, the screen names the safe one.
    // Only before the overlay is shown.
    void setDefaultButtonIndex(int index) { m_chosenDefault = index; }
    virtual int cancelButtonIndex() const = 0;

    bool staysOnTop() const override { return true; }

Q_SIGNALS:
    void clickedButtonAtIndex(int index);
    void didDismissWithButtonIndex(int index);

protected:
    explicit ButtonOverlay(QStringList buttonTitles);

    // Only before the overlay is shown.
    void insertButtonTitle(int index, const QString &title) { m_buttonTitles.insert(index, title); }
    // The button for index, titled and named objectNamePrefix + index, that a
    // press answers through buttonPressed().
    QPushButton *makeButton(int index, const QString &objectNamePrefix, QWidget *parent);
    void buttonPressed(int index);

    // The default set by setDefaultButtonIndex, else -1.
    int chosenDefaultButtonIndex() const { return m_chosenDefault; }

    QWidget *initialFocus() const override;
    void escapePressed() override;
    void returnPressed() override;

    // The typed delegate's share of the reports.
    virtual void tellDelegateClicked(int index) = 0;
    virtual void tellDelegateDismissed(int index) = 0;

private:
    void finishDismissal(int index);

    QStringList m_buttonTitles;
    QList<QPointer<QPushButton>> m_buttons;
    int m_tag = 0;
    int m_chosenDefault = -1;
};
