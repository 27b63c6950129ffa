/*
 * Builds the reply and forward commands for a message view opened from a folder. Each command
 * opens a prefilled compose screen in place of the view on the navigation stack.
 */
#include "ComposeCommands.h"

#include "screens/mail/composeMessageVC.h"
#include "ui/NavigationController.h"

#include <QPointer>

MessageFolderCommands composeCommands(std::function<ComposeServices()> services, NavigationController *navigation,
                                      std::function<void()> updateTable, myMessageControllerDelegate *delegate)
{
    // Held as a QPointer, so a command run after the navigation controller is gone sees null and
    // does nothing.
    const QPointer<NavigationController> stack(navigation);
    // The message view is on top when its command runs: it goes without
    // animation, the compose screen comes with one.
    const auto open = [services, stack, delegate](const std::function<void(composeMessageVC &)> &fill) {
        if (!stack || !services)
            return;
        auto *compose = new composeMessageVC(services());
        if (delegate)
            compose->setComposeDelegate(delegate);
        // fill runs inside this call before the push, so the by-reference captures in reply and
        // forward still refer to live arguments.
        fill(*compose);
        stack->popViewController(false);
        stack->pushViewController(compose, true);
    };
    MessageFolderCommands commands;
    commands.reply = [open](const Message_qPort &message, bool replyAll) {
        open([&](composeMessageVC &compose) { compose.reply(message, replyAll); });
    };
    commands.forward = [open](const Message_qPort &message) {
        open([&](composeMessageVC &compose) { compose.forward(message); });
    };
    commands.updateTable = std::move(updateTable);
    return commands;
}
