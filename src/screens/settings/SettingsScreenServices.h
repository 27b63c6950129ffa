#pragma once

#include <QString>

#include <functional>

class MailStore;
class QWidget;
class UserDefaults;

// What the small settings screens (size limits, SMS notice, remote mailboxes,
// fetch options, images) are handed by the application. The application owns
// every one of them for as long as it runs.
struct SettingsScreenServices
{
    UserDefaults &defaults;
    // The account, its remote mailboxes and their passwords.
    MailStore &mailStore;
    // Queues a control message for the relay: subject, body, file name.
    std::function<bool(const QString &subject, const QString &text, const QString &file)> sendControlMessage;
    bool isTablet = false;
    // Where the screens' alerts show.
    QWidget *window = nullptr;
};
