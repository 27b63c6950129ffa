#pragma once

#include "mail/ImportOutcome.h"
#include "platform/Dispatch.h"
#include "platform/DiskSpace.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class Bundle;
class FirewallFlag;
class MailStore;
class NavigationController;
class NetworkConfiguration;
class QWidget;
class UserDefaults;

// What the mail screens are handed by the application: the few services they
// use. The application owns every one of them for as long as it runs.
struct MailScreenServices
{
    UserDefaults &defaults;
    const Bundle &bundle;
    Timing timing;
    // Parses a "Net.Ini" the relay sends.
    NetworkConfiguration &networkConfiguration;
    // The account, its relay credentials and the store context (open).
    MailStore &mailStore;
    // The Application Support folder; "outbound" and "inbound" are made when missing.
    std::function<QString()> applicationSupport;
    // The mail domain of the user's address.
    QString domain;
    // Imports the ".eml" files waiting in "inbound" and reports how that
    // went (on the main thread); any queue.
    std::function<void(ImportReport)> processEMLFiles;
    // Whether the access point's firewall was configured in this run.
    std::shared_ptr<FirewallFlag> firewall;
    // Queues a command for the relay's robot; false when it could not be queued.
    std::function<bool(const QString &subject, const QString &text, const QString &file)> sendControlMessage;

    // Where the screens show.
    bool isTablet = false;
    QWidget *window = nullptr;
    QPointer<NavigationController> navigationController;
    // The password the user set for the active profile's device; empty: the
    // device's default.
    std::function<QString()> devicePassword = {};
    // The user's Documents folder: received mail that cannot be used is kept there.
    QString documents = {};
    // The room left on the disk of a folder (-1: unknown).
    std::function<qint64(const QString &folder)> bytesAvailable = DiskSpace::bytesAvailable;
};
