#pragma once

#include "screens/mail/MailScreenServices.h"
#include "store/Mailbox.h"
#include "store/Message_qPort.h"

#include <functional>

class NotificationCenter;
class ViewController;
class mailFolderVC;

// How the folder contents screen asks for a compose screen.
struct ComposeRequest
{
    enum Kind { NewMessage, Edit, Reply, ReplyAll, Forward };
    Kind kind = NewMessage;
    // The message edited, replied to or forwarded; none for a new message.
    Message_qPort message;
};

// What the folder list and the folder contents are handed: the mail screens'
// services, the notifications they observe, and the screens they open that
// live elsewhere. Each maker returns a new screen for the caller to push, or
// nullptr when that screen is not part of the program (the caller then does
// nothing).
struct FolderScreenServices
{
    MailScreenServices mail;
    NotificationCenter &notificationCenter;
    // A compose screen; opener is the folder contents screen to refresh after
    // a save (none when the folder list opens it).
    std::function<ViewController *(const ComposeRequest &request, mailFolderVC *opener)> makeComposeScreen;
    // The message view of a message of opener's folder.
    std::function<ViewController *(const Message_qPort &message, mailFolderVC *opener)> makeMessageScreen;
    // The held-back big mail's own screen, for the "Big Mail" folder.
    std::function<ViewController *(const Mailbox &folder)> makeBigMailScreen;
    std::function<ViewController *()> makeSearchScreen;
};
