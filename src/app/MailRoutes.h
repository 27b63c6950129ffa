#pragma once

#include "screens/mail/ComposeServices.h"
#include "screens/mail/FolderScreenServices.h"
#include "screens/mail/MessageViewServices.h"

class NavigationController;
class ViewController;

// The screens the folder screens open, put together for them: the compose
// screen in the mode asked for, and the message view wired to the folder
// screen that opened it (replies, forwards, the list's refresh) and to the
// folder chooser.
namespace MailRoutes {

ViewController *composeScreen(ComposeServices services, const ComposeRequest &request, mailFolderVC *opener);
ViewController *messageScreen(MessageViewServices services, const Message_qPort &message, mailFolderVC *opener);
// Pushes the move targets over view; the chosen folder goes to the view.
void chooseFolder(MailStore &store, theMessageVC &view);

} // namespace MailRoutes
