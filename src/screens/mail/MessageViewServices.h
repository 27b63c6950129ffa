#pragma once

#include "platform/Dispatch.h"

#include <QString>

#include <functional>
#include <memory>

class Bundle;
class MailStore;
class Message_qPort;
class PrintService;
class UrlOpener;
class theMessageVC;

// What the message view and the attachment viewer are handed. The application
// owns every service for as long as it runs.
struct MessageViewServices
{
    // The store context, the account's name and its folders.
    MailStore &mailStore;
    // "headerFormat.html", "QPortMessage.css", "QPortPrint.css".
    const Bundle &bundle;
    Timing timing;
    std::function<QString()> applicationSupport;
    // Where the viewer saves copies of attachments.
    std::function<QString()> documents;
    // Attachments no viewer here shows go to other applications through it.
    UrlOpener &urlOpener;
    std::shared_ptr<PrintService> printService;
    // Shows the folder chooser, which hands the chosen folder to the view's
    // moveMessageToFolder(); "Move" is offered only when it is set.
    std::function<void(theMessageVC &view)> chooseFolder;
    bool isTablet = false;
};

// What the folder screen that opened a message view offers it: replies open
// the compose screen, updateTable refreshes its list after a move, and
// chooseFolder shows the folder chooser for "Move". Each may be empty: a view
// opened from the search or for an attached message has no folder screen.
struct MessageFolderCommands
{
    std::function<void(const Message_qPort &message, bool replyAll)> reply;
    std::function<void(const Message_qPort &message)> forward;
    std::function<void()> updateTable;
};
