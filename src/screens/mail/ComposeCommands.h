#pragma once

#include "screens/mail/ComposeServices.h"
#include "screens/mail/MessageViewServices.h"

#include <functional>

class NavigationController;
class myMessageControllerDelegate;

// Reply, Reply All and Forward for a message view opened from a folder
// screen: the view leaves the navigation stack and the compose screen, filled
// from the message, takes its place. updateTable refreshes the folder screen
// after a move; delegate (may be null) hears when the compose screen saved.
MessageFolderCommands composeCommands(std::function<ComposeServices()> services, NavigationController *navigation,
                                      std::function<void()> updateTable = {},
                                      myMessageControllerDelegate *delegate = nullptr);
