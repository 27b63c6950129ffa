#pragma once

#include "screens/mail/ComposeServices.h"

class SecretStore;
class UserDefaults;

// What the social posting screens are handed by the application: the compose
// services that build the post mails (and the photo picker), the settings
// and the secret store that holds the Twitter tokens.
struct SocialPostServices
{
    ComposeServices compose;
    UserDefaults &defaults;
    SecretStore &secrets;
    bool isTablet = false;
};
