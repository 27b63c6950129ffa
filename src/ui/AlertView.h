#pragma once

#include "ui/AlertViewDelegate.h"
#include "ui/ButtonOverlay.h"
#include "ui/WeakDelegate.h"

#include <QStringList>

#include <optional>

class QLabel;

// A titled message with buttons, shown over the window without blocking.
//
// Button indexes: the cancel button, when there is one, is 0 and the other
// buttons follow from 1 in the order given (then those added); without a cancel
// button the others start at 0.
//
// Presses and dismissals are reported as ButtonOverlay says. The alert deletes
// itself later after either; keep it in a QPointer.
class AlertView : public ButtonOverlay
{
    Q_OBJECT

public:
    AlertView(const QString &title, const QString &message, AlertViewDelegate *delegate,
              const QString &cancelButtonTitle, const QStringList &otherButtonTitles = {});

    QString title() const { return m_title; }
    QString message() const { return m_message; }
    void setMessage(const QString &message);

    AlertViewDelegate *delegate() const { return m_delegate.get(); }
    void setDelegate(AlertViewDelegate *delegate) { m_delegate.set(delegate); }

    // Adds a button after the others and returns its index; only before show().
    int addButton(const QString &title);
    int cancelButtonIndex() const override { return m_hasCancel ? 0 : -1; }
    int firstOtherButtonIndex() const;
    // The one set with setDefaultButtonIndex, else the first other button,
    // else the cancel button.
    int defaultButtonIndex() const override;

    // Shows the alert over the window of context (see Overlay when null).
    void show(QWidget *context = nullptr);

protected:
    void layoutPanel() override;
    void tellDelegateClicked(int index) override;
    void tellDelegateDismissed(int index) override;

private:
    void buildPanel();

    QString m_title;
    QString m_message;
    bool m_hasCancel;
    WeakDelegate<AlertViewDelegate> m_delegate;
    QLabel *m_messageLabel = nullptr;
};
