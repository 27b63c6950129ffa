#pragma once

#include <memory>

class ImagePicker;
class MailStore;
class SecretStore;
class UserDefaults;

// What the social posting screens are handed by the application: the mail
// store whose Outbox takes the posts, the photo picker, the settings and the
// secret store that holds the Twitter tokens.
struct SocialPostServices
{
    // The account, its Outbox and the store context (open).
    MailStore &mailStore;
    std::shared_ptr<ImagePicker> imagePicker;
    UserDefaults &defaults;
    SecretStore &secrets;
    bool isTablet = false;
};
