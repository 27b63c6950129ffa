#pragma once

#include "link/ipDialBase.h"
#include "platform/Bundle.h"
#include "platform/DataLocation.h"
#include "platform/DiskSpace.h"
#include "platform/LocationProvider.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/SecretStore.h"
#include "platform/ServiceLeases.h"
#include "platform/SystemProxySource.h"
#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"
#include "relay/ReceivedMailInbox.h"
#include "relay/NetworkConfiguration.h"
#include "store/MailStore.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class Context;
class InboundImporter;
class Store;

// Owns the application-wide services: user defaults, notifications,
// resources, the mail store, the network configuration, the Application
// Support layout and control messages. Screens and the import are handed the
// few of them they use, never the delegate itself.
// Lives on the main thread for the life of the process. Its destruction is the
// quit: every piece of work on another thread is waited for before the
// services it uses go (stopWork).
class AppDelegate_Shared : public QObject
{
    Q_OBJECT

public:
    struct Environment
    {
        DataLocation location = DataLocation::fromEnvironment();
        QStringList resourceDirectories{Bundle::defaultResourceDirectory()};
        std::shared_ptr<UrlOpener> urlOpener = std::make_shared<SystemUrlOpener>();
        // The proxy the desktop's browser uses (checked before web access).
        std::shared_ptr<SystemProxySource> proxySource = std::make_shared<QtSystemProxySource>();
        Timing timing;
        // False keeps secrets out of the desktop's keychain (tests): they live in
        // the owner-only file of the data folder.
        bool useSystemKeychain = true;
        // Makes the keychain in place of the desktop's (tests).
        std::function<std::unique_ptr<SecretVault>()> keychain;
        // The device's position source (a scripted one in tests).
        std::function<std::unique_ptr<LocationProvider>()> locationProvider = makeSystemLocationProvider;
        // Above 0: the size the store file may grow to, as if the disk were
        // full beyond it (tests).
        qint64 storeSizeLimit = 0;
        // The room left on the disk of a folder (a short one in tests).
        std::function<qint64(const QString &folder)> bytesAvailable = DiskSpace::bytesAvailable;
    };

    explicit AppDelegate_Shared(Environment environment, QObject *parent = nullptr);
    ~AppDelegate_Shared() override;

    UserDefaults &defaults() { return m_defaults; }
    NotificationCenter &notificationCenter() { return m_notifications; }
    const Bundle &bundle() const { return m_bundle; }
    UrlOpener &urlOpener() { return *m_environment.urlOpener; }
    const std::shared_ptr<SystemProxySource> &proxySource() const { return m_environment.proxySource; }
    const DataLocation &dataLocation() const { return m_environment.location; }
    const Timing &timing() const { return m_environment.timing; }
    const Environment &environment() const { return m_environment; }
    // Passwords and tokens; read on first use.
    SecretStore &secretStore() { return *m_secrets; }

    // --- mail store (main thread only) ---
    // Opens the store on first use.
    Context &managedObjectContext();
    Store &store();
    MailStore &mailStore();
    Mail mailAccount();
    Mailbox fetchMailboxAtIndex(int index);
    // The account's display name.
    QString accountName();
    // The bare relay user name, without domain.
    QString accountEmail();
    // The relay password, from the secret store.
    QString password();
    bool mocSave();
    void saveContext();
    // Whether the last account lookup found one.
    bool activeAccount() const { return m_activeAccount; }

    QString theDomain() const { return m_theDomain; }
    void setTheDomain(const QString &domain) { m_theDomain = domain; }
    QString appName() const { return m_appName; }
    // Set by the access point dialer once a device took the firewall setting;
    // cleared at start-up and when the relay port or the firewall setting changes.
    bool firewallIsSet() const { return m_firewall->anySet(); }
    void clearFirewallIsSet() { m_firewall->clear(); }
    // The same flag as the dialers of the run see it.
    const std::shared_ptr<FirewallFlag> &firewall() const { return m_firewall; }

    // --- network configuration (any queue) ---
    NetworkConfiguration &networkConfiguration() { return m_networkConfiguration; }
    bool processINIFile(const QString &text) { return m_networkConfiguration.processINIFile(text); }
    bool processIncomingIniFile() { return m_networkConfiguration.processIncomingIniFile(); }

    // --- Application Support layout (any queue) ---
    // The folder, with "outbound" and "inbound" in it, made when missing.
    QString applicationSupportDirectory() const;
    // "<Application Support>/<name>", or a new UUID for an empty name; makes
    // nothing. Empty when the name is not a safe file name.
    QString createUUIDDirectory(const QString &name = QString()) const;

    // --- mail entering the Outbox (main thread) ---
    // Queues a command for the relay's robot; false when it could not be queued.
    bool sendControlMessage(const QString &subject, const QString &text, const QString &file);
    bool sendControlMessage(const QString &subject, const QString &text, int priority, const QString &file);
    // What became of a mail address opened from another application.
    struct OpenedMail
    {
        bool queued = false;
        // The address as the user may be shown it.
        QString address;
        // Why it was not queued, in words for the user.
        QString problem;
        explicit operator bool() const { return queued; }
    };
    // Queues a mail address opened from another application as an Outbox
    // message. Not queued when the URL is refused, there is no account or
    // Outbox, or the store could not save it.
    OpenedMail handleURL(const QString &url);

    // --- received mail ---
    // Imports every ".eml" file waiting in "inbound" into the store, one per
    // main-queue block, then posts "incomingMail"; report, when given, hears
    // of the outcome. Any queue.
    void processEMLFiles(ImportReport report = {});
    // Imports what an earlier run left in "inbound" (split, not yet
    // imported), and logs it. Main thread, once the store is open.
    void importLeftOverMail();
    InboundImporter &inboundImporter() { return *m_inboundImporter; }
    // The one inbox the relay's sessions hand received mail to: the import.
    ReceivedMailInbox &receivedMailInbox();

protected:
    // Step of start-up: register "registration.plist" and settle the mail domain.
    void registerDefaultsAndDomain();
    // Whatever takes the services to another thread holds one of these for as
    // long as it may touch them; stopWork waits for every one to come back.
    ServiceLeases::Lease lease() const { return m_leases.lease(); }
    // The quit's waits, in order: the work that holds a lease (sessions and
    // the import hand-overs they start), the import, and what is left on the
    // global queue. Afterwards no other thread touches the services, which
    // may then go. Called again it does nothing. Main thread.
    void stopWork();
    void setAppName(const QString &name) { m_appName = name; }
    void setActiveAccount(bool found) { m_activeAccount = found; }

private:
    void stopImport();

    // Destroyed after stopWork, in reverse order: the import, the store, the
    // secrets, then the network configuration before the defaults and
    // resources it reads.
    Environment m_environment;
    Bundle m_bundle;
    UserDefaults m_defaults;
    NotificationCenter m_notifications;
    NetworkConfiguration m_networkConfiguration;
    std::unique_ptr<SecretStore> m_secrets;
    std::unique_ptr<Store> m_store;
    std::unique_ptr<MailStore> m_mailStore;
    std::unique_ptr<InboundImporter> m_inboundImporter;
    ServiceLeases m_leases;
    QString m_theDomain;
    QString m_appName;
    bool m_activeAccount = false;
    std::shared_ptr<FirewallFlag> m_firewall = std::make_shared<FirewallFlag>();
};
