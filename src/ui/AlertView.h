#pragma once

#include "ui/AlertViewDelegate.h"
#include "ui/Overlay.h"
#include "ui/WeakDelegate.h"

#include <QStringList>

class QLabel;
class QPushButton;

// A titled message with buttons, shown over the window without blocking.
//
// Button indexes: the cancel button, when there is one, is 0 and the other
// buttons follow from 1 in the order given (then those added); without a cancel
// button the others start at 0.
//
// A press hides the alert, calls the delegate's clickedButtonAtIndex and emits
// clickedButtonAtIndex, then didDismissWithButtonIndex (delegate, then signal).
// dismissWithClickedButtonIndex() from code reports only the dismissal. The alert
// deletes itself later after either; keep it in a QPointer.
class AlertView : public Overlay
{
    Q_OBJECT

public:
    AlertView(const QString &title, const QString &message, AlertViewDelegate *delegate,
              const QString &cancelButtonTitle, const QStringList &otherButtonTitles = {});

    QString title() const { return m_title; }
    QString message() const { return m_message; }
    void setMessage(const QString &message);

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    AlertViewDelegate *delegate() const { return m_delegate.get(); }
    void setDelegate(AlertViewDelegate *delegate) { m_delegate.set(delegate); }

    // Adds a button after the others and returns its index; only before show().
    int addButton(const QString &title);
    int numberOfButtons() const { return int(m_buttonTitles.size()); }
    QString buttonTitle(int index) const { return m_buttonTitles.value(index); }
    int cancelButtonIndex() const { return m_hasCancel ? 0 : -1; }
    int firstOtherButtonIndex() const;

    // Shows the alert over the window of context (see Overlay when null).
    void show(QWidget *context = nullptr);
    void dismissWithClickedButtonIndex(int index, bool animated);

    bool staysOnTop() const override { return true; }

Q_SIGNALS:
    void clickedButtonAtIndex(int index);
    void didDismissWithButtonIndex(int index);

protected:
    void layoutPanel() override;

private:
    void buildPanel();
    void buttonPressed(int index);
    void finishDismissal(int index);

    QString m_title;
    QString m_message;
    QStringList m_buttonTitles;
    bool m_hasCancel;
    int m_tag = 0;
    WeakDelegate<AlertViewDelegate> m_delegate;
    QLabel *m_messageLabel = nullptr;
};
