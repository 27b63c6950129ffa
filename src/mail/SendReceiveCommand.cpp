/*
 * Offers a "Send/Receive Mail" action sheet and, when its send button is chosen, presents the mail
 * commander screen and starts sending and receiving once the presentation has finished. offer
 * makes a command object as the sheet's delegate, parented to the sheet so that it goes with it.
 */
#include "SendReceiveCommand.h"

#include "app/AppDelegate_iPhone.h"
#include "relay/mailCommanderiPhoneVC.h"
#include "ui/ActionSheet.h"
#include "ui/MainWindow.h"
#include "ui/NavigationController.h"

#include <QPointer>

namespace {
const QString sendReceiveTitle = QStringLiteral("Send/Receive Mail");
}

SendReceiveCommand::SendReceiveCommand(AppDelegate_iPhone &delegate, QObject *parent)
    : QObject(parent)
    , m_delegate(delegate)
{
}

void SendReceiveCommand::offer(AppDelegate_iPhone &delegate, QWidget *anchor)
{
    // The send button is the sheet's destructive button and carries the same title as the sheet.
    auto *sheet = new ActionSheet(sendReceiveTitle, nullptr, QStringLiteral("Cancel"), sendReceiveTitle);
    sheet->setDelegate(new SendReceiveCommand(delegate, sheet));
    // A tablet with an anchor shows the sheet pointing at that widget; otherwise it covers the
    // window.
    if (delegate.isTablet() && anchor)
        sheet->showFromRect(anchor->rect(), anchor, true);
    else
        sheet->showInView(delegate.window());
}

void SendReceiveCommand::didDismissWithButtonIndex(ActionSheet *sheet, int index)
{
    // Cancel, or any dismissal other than the send button, does nothing.
    if (index != sheet->destructiveButtonIndex())
        return;
    NavigationController *navigation = m_delegate.navigationController();
    if (!navigation)
        return;
    auto *screen = new mailCommanderiPhoneVC(m_delegate);
    // The screen may be gone before presentation ends; the guarded pointer then turns the callback
    // into a no-op.
    const QPointer<mailCommanderiPhoneVC> shown(screen);
    navigation->presentViewController(screen, true, [shown] {
        if (!shown)
            return;
        shown->setLeftBarButtonItem(nullptr);
        shown->sendAndReceiveMail();
    });
}
