#pragma once

#include "mail/MailSession.h"
#include "platform/Dispatch.h"
#include "platform/DiskSpace.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class AppLifecycle;
class Bundle;
class FirewallFlag;
class MailStore;
class NavigationController;
class NetworkConfiguration;
class ReceivedMailInbox;
class Reachability;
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
    // Where received mail waits to be imported, and its import.
    ReceivedMailInbox &inbox;
    // Held by whatever takes these services to another thread (a mail
    // session's relay session), so that the application waits for it before
    // it lets them go.
    std::shared_ptr<const void> lease;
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
    // Whether the application is active; none: always.
    AppLifecycle *lifecycle = nullptr;

    // What a mail session is handed, testing the network path with reachability.
    MailSession::Environment sessionEnvironment(std::shared_ptr<Reachability> reachability) const
    {
        return {defaults, bundle, timing, networkConfiguration, mailStore, applicationSupport, domain, inbox, lease,
                firewall, sendControlMessage, devicePassword, documents, bytesAvailable, lifecycle,
                std::move(reachability)};
    }
};
