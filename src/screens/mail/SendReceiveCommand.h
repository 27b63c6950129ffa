#pragma once

#include "screens/mail/MailScreenServices.h"
#include "ui/ActionSheetDelegate.h"

#include <QObject>

class QWidget;

// The "Send/Receive Mail" command: an action sheet asks first, then the
// session screen is presented over the navigation controller and its session
// starts once the presentation has finished.
class SendReceiveCommand : public QObject, public ActionSheetDelegate
{
    Q_OBJECT

public:
    // Shows the sheet in the window (phones) or pointing at anchor (tablets,
    // when given) and returns it. The command lives as long as its sheet.
    static ActionSheet *offer(const MailScreenServices &services, QWidget *anchor = nullptr);

    void didDismissWithButtonIndex(ActionSheet *sheet, int index) override;

private:
    explicit SendReceiveCommand(MailScreenServices services, QObject *parent);

    MailScreenServices m_services;
};
