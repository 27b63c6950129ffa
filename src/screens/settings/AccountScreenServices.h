#pragma once

#include "screens/settings/SettingsScreenServices.h"

#include <QString>

#include <functional>

class Bundle;
class MailStore;
class NotificationCenter;
class QWidget;
class SecretStore;
class UserDefaults;

// What the account screen is handed by the application: the few services it
// uses. The application owns every one of them for as long as it runs.
struct AccountScreenServices
{
    UserDefaults &defaults;
    const Bundle &bundle;
    NotificationCenter &notifications;
    // Keeps the relay password; tells why it refused one.
    SecretStore &secretStore;
    // The account and the store context (open).
    MailStore &mailStore;
    // The mail domain in use changed (review mode entered or left).
    std::function<void(const QString &domain)> setDomain;
    // After a save: the home screen is brought up to date.
    std::function<void()> reloadHome;
    // After the first account was saved: the user must choose a connection type next.
    std::function<void()> askForConnectionType;
    // Where the screen's alerts show.
    QWidget *window = nullptr;
    // What the remote mailbox, size-limit and SMS-notice screens it opens are handed.
    std::function<SettingsScreenServices()> settingsScreens;
};
