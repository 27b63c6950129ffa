/*
 * Builds the mail screens a folder screen opens and ties them back to that folder screen. The
 * compose screen gets the opener as its delegate and folder index, then is put in the mode the
 * request names. The message view gets reply, forward and refresh commands that reach the opener
 * through a guarded pointer. The folder chooser is pushed over a message view and hands the picked
 * folder back to it.
 */
#include "app/MailRoutes.h"

#include "screens/mail/composeMessageVC.h"
#include "screens/mail/mailFolderVC.h"
#include "screens/mail/selectFolderVC.h"
#include "screens/mail/theMessageVC.h"
#include "ui/NavigationController.h"

#include <QPointer>

namespace MailRoutes {

ViewController *composeScreen(ComposeServices services, const ComposeRequest &request, mailFolderVC *opener)
{
    auto *screen = new composeMessageVC(std::move(services));
    // Without an opener the compose screen gets no delegate and no folder index from here.
    if (opener) {
        screen->setComposeDelegate(opener);
        screen->setFolderIndex(opener->folder().index());
    }
    // NewMessage leaves the screen blank. The other kinds fill it from request.message, and
    // ReplyAll differs from Reply only by passing true.
    switch (request.kind) {
    case ComposeRequest::NewMessage: break;
    case ComposeRequest::Edit: screen->edit(request.message); break;
    case ComposeRequest::Reply: screen->reply(request.message, false); break;
    case ComposeRequest::ReplyAll: screen->reply(request.message, true); break;
    case ComposeRequest::Forward: screen->forward(request.message); break;
    }
    return screen;
}

ViewController *messageScreen(MessageViewServices services, const Message_qPort &message, mailFolderVC *opener)
{
    // The QPointer turns null if the folder screen is deleted while the message view lives, so
    // each command below does nothing instead of calling a deleted object. A null opener gives
    // commands that never act.
    const QPointer<mailFolderVC> folder(opener);
    MessageFolderCommands commands;
    commands.reply = [folder](const Message_qPort &replied, bool replyAll) {
        if (folder)
            folder->reply(replied, replyAll);
    };
    commands.forward = [folder](const Message_qPort &forwarded) {
        if (folder)
            folder->forward(forwarded);
    };
    commands.updateTable = [folder] {
        if (folder)
            folder->updateTable();
    };
    return new theMessageVC(std::move(services), message, std::move(commands));
}

void chooseFolder(MailStore &store, theMessageVC &view)
{
    NavigationController *navigation = view.navigationController();
    // A view outside a navigation stack cannot push the chooser, so nothing happens.
    if (!navigation)
        return;
    auto *chooser = new selectFolderVC(store, view.theMessage().mailbox());
    // Guarded like the commands above: if the view is gone when a folder is picked, the move is
    // dropped.
    const QPointer<theMessageVC> shown(&view);
    chooser->setMessageView([shown](const Mailbox &folder) {
        if (shown)
            shown->moveMessageToFolder(folder);
    });
    navigation->pushViewController(chooser, true);
}

} // namespace MailRoutes
