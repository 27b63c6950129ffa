#pragma once

#include "platform/Dispatch.h"

#include <QString>

#include <memory>

class AppLifecycle;
class ImagePicker;
class MailStore;
class PersonPicker;
class UserDefaults;

// What the compose screen is handed: the few services it uses. The
// application owns the references for as long as it runs.
struct ComposeServices
{
    // The account, its folders and the store context (open).
    MailStore &mailStore;
    // The image settings ("resample_images", "image_pixels", "image_quality").
    const UserDefaults &defaults;
    // The user's Documents folder, offered for attaching files.
    QString documentsFolder;
    // Photos and recipients; both must be given.
    std::shared_ptr<ImagePicker> imagePicker;
    std::shared_ptr<PersonPicker> personPicker;
    // The attachment token's long press (1.0 s) scales with it.
    Timing timing;
    bool isTablet = false;
    // The application's quit, before which a changed message is kept as a
    // draft; none where nothing quits under the screen (tests).
    AppLifecycle *lifecycle = nullptr;
};
