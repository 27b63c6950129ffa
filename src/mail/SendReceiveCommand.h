#pragma once

#include "ui/ActionSheetDelegate.h"

#include <QObject>

class AppDelegate_iPhone;
class QWidget;

// The "Send/Receive Mail" command: an action sheet asks first, then the
// session screen is presented over the navigation controller and its session
// starts once the presentation has finished.
class SendReceiveCommand : public QObject, public ActionSheetDelegate
{
    Q_OBJECT

public:
    // Shows the sheet in the window (phones) or pointing at anchor (tablets,
    // when given). The command lives as long as its sheet.
    static void offer(AppDelegate_iPhone &delegate, QWidget *anchor = nullptr);

    void didDismissWithButtonIndex(ActionSheet *sheet, int index) override;

private:
    explicit SendReceiveCommand(AppDelegate_iPhone &delegate, QObject *parent);

    AppDelegate_iPhone &m_delegate;
};
