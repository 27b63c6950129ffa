/*
 * Pairs a confirmation sheet with a delegate that holds its own copy of the mail services.
 * Choosing the sheet's destructive button presents a new session screen and starts its send and
 * receive once the presentation completes.
 */
#include "SendReceiveCommand.h"

#include "screens/mail/mailCommanderiPhoneVC.h"
#include "ui/ActionSheet.h"
#include "ui/MainWindow.h"
#include "ui/NavigationController.h"

#include <QPointer>

namespace {
const QString sendReceiveTitle = QStringLiteral("Send/Receive Mail");
}

SendReceiveCommand::SendReceiveCommand(MailScreenServices services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

ActionSheet *SendReceiveCommand::offer(const MailScreenServices &services, QWidget *anchor)
{
    // One title serves both the sheet and its destructive button. The command is parented to the
    // sheet, so the command is destroyed with it.
    auto *sheet = new ActionSheet(sendReceiveTitle, nullptr, QStringLiteral("Cancel"), sendReceiveTitle);
    sheet->setDelegate(new SendReceiveCommand(services, sheet));
    if (services.isTablet && anchor)
        sheet->showFromRect(anchor->rect(), anchor, true);
    else
        sheet->showInView(services.window);
    return sheet;
}

void SendReceiveCommand::didDismissWithButtonIndex(ActionSheet *sheet, int index)
{
    // Cancel, and every index other than the destructive one, does nothing.
    if (index != sheet->destructiveButtonIndex())
        return;
    NavigationController *navigation = m_services.navigationController;
    if (!navigation)
        return;
    auto *screen = new mailCommanderiPhoneVC(m_services);
    // The completion may run after the screen has been destroyed. The QPointer then reads as null
    // and the step is skipped.
    const QPointer<mailCommanderiPhoneVC> shown(screen);
    navigation->presentViewController(screen, true, [shown] {
        if (!shown)
            return;
        // The left bar button is cleared before the session starts.
        shown->setLeftBarButtonItem(nullptr);
        shown->sendAndReceiveMail();
    });
}
