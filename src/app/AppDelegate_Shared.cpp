/*
 * Builds the application state common to the delegates. The constructor sets up the bundle,
 * defaults, network configuration, secret store and mail importer. The store opens lazily: store()
 * creates it and its MailStore on first use, and every account accessor calls it first. Shutdown
 * runs in a set order: syncs to main are closed, leases are awaited, the import is stopped, then
 * the global queue drains. The rest picks the domain at start, writes control messages to the
 * outbound folder, and turns an opened mail address into a queued Outbox message.
 */
#include "AppDelegate_Shared.h"

#include "common/MessageStatus.h"
#include "common/Notifications.h"
#include "common/ReviewMode.h"
#include "common/UserDefaultKeys.h"
#include "mail/InboundImporter.h"
#include "mail/OpenedMailUrl.h"
#include "platform/PropertyList.h"
#include "platform/SystemKeychain.h"
#include "relay/ControlMessages.h"
#include "store/AttachmentDirectory.h"
#include "store/Context.h"
#include "store/Message_qPort.h"
#include "store/Store.h"
#include "store/addressee.h"
#include "store/fromAddress.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

// The version and build number come from the build macros QUILLON_VERSION and
// QUILLON_BUILD_NUMBER.
QVariantMap bundleInfo()
{
    return {{QStringLiteral("CFBundleName"), QStringLiteral("Quillon")},
            {QStringLiteral("CFBundleShortVersionString"), QStringLiteral(QUILLON_VERSION)},
            {QStringLiteral("CFBundleVersion"), QStringLiteral(QUILLON_BUILD_NUMBER)}};
}

// One keychain item per data folder, so two installations on one desktop
// (a second QUILLON_DATA_DIR) never share an account's secrets.
std::unique_ptr<SecretStore> makeSecretStore(const AppDelegate_Shared::Environment &environment)
{
    const DataLocation &location = environment.location;
    // The fallback file is secrets.json in the preferences file's folder.
    const QString fallback = QFileInfo(location.preferencesFile()).absolutePath() + QStringLiteral("/secrets.json");
    std::unique_ptr<SecretVault> keychain;
    // An injected keychain factory wins over the system keychain. With neither one set, the
    // SecretStore gets an empty vault and only the fallback path.
    if (environment.keychain)
        keychain = environment.keychain();
    else if (environment.useSystemKeychain)
        keychain = std::make_unique<SystemKeychain>(QStringLiteral("Quillon"), location.root());
    return std::make_unique<SecretStore>(std::move(keychain), fallback);
}

} // namespace

// C++ initializes members in declaration order. Each initializer here reads members named before
// it, such as m_defaults and m_bundle, so the header must declare them in that order too.
AppDelegate_Shared::AppDelegate_Shared(Environment environment, QObject *parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_bundle(m_environment.resourceDirectories, bundleInfo())
    , m_defaults(m_environment.location.preferencesFile())
    , m_networkConfiguration(m_environment.location.applicationSupport(), m_defaults, m_bundle)
    , m_secrets(makeSecretStore(m_environment))
    , m_inboundImporter(std::make_unique<InboundImporter>(
          ImportEnvironment{[this]() -> Context & { return managedObjectContext(); }, m_notifications, this,
                            m_environment.location.applicationSupport(), m_defaults,
                            m_environment.location.documents()}))
{
    // Failure here is only logged; applicationSupportDirectory tries again on each call.
    if (!m_environment.location.create())
        qWarning("failed to create the Application Support Directory.");
}

AppDelegate_Shared::~AppDelegate_Shared()
{
    stopWork();
}

void AppDelegate_Shared::stopWork()
{
    // No worker may be waiting for main while main waits for the workers:
    // their syncs give up and they treat that as cancelled.
    const MainQueue::ClosedToSyncs closed;
    // Every lease must come back before the import stops.
    m_leases.waitUntilReturned();
    stopImport();
    // What the sessions left on the global queue: the parse of a downloaded
    // network configuration and the release of their own queues.
    GlobalQueue::waitUntilIdle();
}

void AppDelegate_Shared::stopImport()
{
    // Joins the import's workers while the store they feed is still open;
    // files whose messages were not saved stay in "inbound" for the next start.
    if (m_inboundImporter)
        m_inboundImporter->stop();
    // After this, receivedMailInbox, processEMLFiles and importLeftOverMail dereference a null
    // importer, so they must not be called after stopImport.
    m_inboundImporter.reset();
}

Store &AppDelegate_Shared::store()
{
    // Opened once. An unavailable or recreated store is only logged, and the MailStore is built
    // over its context either way.
    if (!m_store) {
        m_store = std::make_unique<Store>(applicationSupportDirectory(), m_environment.timing,
                                          m_environment.storeSizeLimit);
        if (!m_store->isAvailable())
            qWarning().noquote() << "Unresolved error" << m_store->errorText();
        else if (m_store->status() == Store::Status::Recreated)
            qWarning().noquote() << "Unresolved error" << m_store->errorText() << "- the old store lies at"
                                 << m_store->movedAsidePath();
        m_mailStore = std::make_unique<MailStore>(m_store->context(), *m_secrets);
        // Every save, the main context's and each unit of work's.
        connect(&m_store->context(), &Context::storeDidSave, this,
                [this](Context *saved) { m_notifications.post(Notifications::contextDidSave, saved); });
    }
    return *m_store;
}

MailStore &AppDelegate_Shared::mailStore()
{
    // Calling store() first guarantees m_mailStore exists. Each account accessor below does the
    // same.
    store();
    return *m_mailStore;
}

Context &AppDelegate_Shared::managedObjectContext()
{
    return store().context();
}

Mail AppDelegate_Shared::mailAccount()
{
    store();
    const Mail account = m_mailStore->mailAccount();
    // As a side effect, this records whether the account fetched is valid.
    m_activeAccount = account.isValid();
    return account;
}

Mailbox AppDelegate_Shared::fetchMailboxAtIndex(int index)
{
    store();
    return m_mailStore->fetchMailboxAtIndex(index);
}

QString AppDelegate_Shared::accountName()
{
    store();
    return m_mailStore->accountName();
}

QString AppDelegate_Shared::accountEmail()
{
    store();
    return m_mailStore->accountEmail();
}

QString AppDelegate_Shared::password()
{
    store();
    return m_mailStore->password();
}

bool AppDelegate_Shared::mocSave()
{
    store();
    return m_mailStore->mocSave();
}

void AppDelegate_Shared::saveContext()
{
    // Nothing to save before the store was ever opened.
    if (m_mailStore)
        m_mailStore->saveContext();
}

QString AppDelegate_Shared::applicationSupportDirectory() const
{
    const QString folder = m_environment.location.applicationSupport();
    // Run on every call, so callers always get the folder along with its outbound and inbound
    // subfolders, even if something removed them.
    if (!QDir().mkpath(folder))
        qWarning("failed to create the Application Support Directory.");
    QDir dir(folder);
    dir.mkpath(QStringLiteral("outbound"));
    dir.mkpath(ReceivedMailInbox::folderName());
    return folder;
}

QString AppDelegate_Shared::createUUIDDirectory(const QString &name) const
{
    return AttachmentDirectory::newPath(m_environment.location.applicationSupport(), name);
}

ReceivedMailInbox &AppDelegate_Shared::receivedMailInbox()
{
    return *m_inboundImporter;
}

void AppDelegate_Shared::processEMLFiles(ImportReport report)
{
    m_inboundImporter->processEMLFiles(std::move(report));
}

void AppDelegate_Shared::importLeftOverMail()
{
    // Nothing happens when no files wait. Otherwise the report logs how many of them were stored.
    const qsizetype waiting = m_inboundImporter->waitingFiles().size();
    if (waiting == 0)
        return;
    qInfo().noquote() << QStringLiteral("importing %1 received message(s) left from an earlier run").arg(waiting);
    processEMLFiles([](const ImportOutcome &outcome) {
        qInfo().noquote() << QStringLiteral("%1 received message(s) left from an earlier run imported").arg(outcome.stored);
    });
}

void AppDelegate_Shared::registerDefaultsAndDomain()
{
    const QString registration = m_bundle.pathForResource(QStringLiteral("registration"), QStringLiteral("plist"));
    // The registration file counts only if it reads as a map. Anything else registers nothing.
    if (const auto defaults = PropertyList::read(registration); defaults && defaults->typeId() == QMetaType::QVariantMap)
        m_defaults.registerDefaults(defaults->toMap());
    else
        qWarning("no registration.plist: nothing registered");

    const QString &userDomainKey = UserDefaultKeys::userDomain;
    const QString &domainKey = UserDefaultKeys::domain;
    // This copies the old domain into the user domain once. With USERDOMAIN empty and DOMAIN
    // "a.org", USERDOMAIN becomes "a.org", and later starts skip this step.
    if (m_defaults.string(userDomainKey).isEmpty() && !m_defaults.string(domainKey).isEmpty()) {
        m_defaults.set(userDomainKey, m_defaults.string(domainKey), UserDefaults::Writer::Program);
        m_defaults.synchronize(UserDefaults::Writer::Program);
    }
    // The review account keeps the service's review domain; the user's own
    // domain waits in "USERDOMAIN" until review mode is left.
    const QString domain = m_defaults.object(ReviewMode::defaultsKey).isValid() ? ReviewMode::domain
                                                                                : m_defaults.string(userDomainKey);
    // An empty domain is not written, but m_theDomain still becomes empty.
    if (!domain.isEmpty())
        m_defaults.set(domainKey, domain, UserDefaults::Writer::Program);
    m_theDomain = domain;
}

bool AppDelegate_Shared::sendControlMessage(const QString &subject, const QString &text, const QString &file)
{
    return sendControlMessage(subject, text, 1, file);
}

// The priority is ignored. The three-argument overload passes 1.
bool AppDelegate_Shared::sendControlMessage(const QString &subject, const QString &text, int /*priority*/,
                                            const QString &file)
{
    // The path is fetched through applicationSupportDirectory, which makes sure the outbound
    // folder exists.
    const ControlMessages queue(applicationSupportDirectory() + QStringLiteral("/outbound"));
    return queue.send({accountName(), accountEmail(), m_theDomain}, subject, text, file);
}

AppDelegate_Shared::OpenedMail AppDelegate_Shared::handleURL(const QString &url)
{
    const QString specifier = OpenedMailUrl::resourceSpecifier(url);
    // The result starts as not queued, showing the address from the specifier. parse may set its
    // problem text.
    OpenedMail result{false, OpenedMailUrl::shownAddress(specifier), {}};
    const std::optional<OpenedMailUrl> opened = OpenedMailUrl::parse(specifier, &result.problem);
    if (!opened)
        return result;
    // The Outbox is the mailbox at index 2.
    const Mailbox outbox = fetchMailboxAtIndex(2);
    if (!outbox.isValid()) {
        qWarning("an opened mail address needs an account with an Outbox");
        result.problem = QStringLiteral("there is no mail account yet");
        return result;
    }
    Context &context = managedObjectContext();
    const QDateTime now = QDateTime::currentDateTime();
    const auto message = context.insert<Message_qPort>();
    const auto sender = context.insert<fromAddress>();
    QList<StoreObject> made{message, sender};
    // The && chain stops at the first step that fails, so the remaining setters are skipped.
    bool filled = message.isValid() && sender.isValid() && message.setStatus(MessageStatus::Queued)
                  && message.setMailbox(outbox) && sender.setName(accountName())
                  && sender.setEmailAddress(accountEmail()) && message.setFromAddressee(sender)
                  && message.setDateSent(now) && message.setDateReceived(now)
                  && message.setSubjectLine(opened->subject) && message.setMessageBody(opened->body)
                  && message.setUseHTML(std::nullopt);
    QStringList shown;
    for (const emailAddress &to : opened->recipients) {
        if (!filled)
            break;
        const auto recipient = context.insert<addressee>();
        // Prepending puts the recipients ahead of the message and sender in made, so a failed save
        // deletes the recipients first.
        made.prepend(recipient);
        filled = recipient.isValid() && recipient.setName(to.name()) && recipient.setEmailAddress(to.address())
                 && recipient.setMessage(message);
        shown.append(to.address());
    }
    if (!filled || !context.save()) {
        const QString error = context.lastError();
        qWarning().noquote() << "can't save, error is" << error;
        // The user is told it was not queued: nothing of it may go with a
        // later save either.
        for (const StoreObject &object : std::as_const(made))
            if (object.isValid())
                context.deleteObject(object);
        result.problem = QStringLiteral("it could not be stored (%1)").arg(error);
        return result;
    }
    // Posted only after the save succeeds.
    m_notifications.post(Notifications::incomingMail);
    result.queued = true;
    // The addresses the message goes to, as its Outbox row and packing have them.
    result.address = shown.join(QStringLiteral(", "));
    return result;
}
