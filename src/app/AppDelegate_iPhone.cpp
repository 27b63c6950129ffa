#include "AppDelegate_iPhone.h"

#include "app/MailRoutes.h"
#include "app/homeViewController.h"
#include "common/ConnectionProfile.h"
#include "common/Notifications.h"
#include "common/ReviewMode.h"
#include "common/UserDefaultKeys.h"
#include "mail/InboundImporter.h"
#include "platform/Reachability.h"
#include "screens/connection/connectionTypeVC.h"
#include "screens/connection/serverSettingsVC.h"
#include "screens/mail/PrintService.h"
#include "screens/mail/bigMailFolderVC.h"
#include "screens/mail/searchMessageVC.h"
#include "screens/settings/Settings.h"
#include "screens/settings/accountConfigView.h"
#include "screens/settings/helpVC.h"
#include "screens/weather/WeatherSettingsVC.h"
#include "screens/web/SocialAccount.h"
#include "screens/web/SocialMediaSettingsVC.h"
#include "session/SessionEnd.h"
#include "store/Context.h"
#include "store/Mail.h"
#include "store/remoteServer.h"
#include "store/Store.h"
#include "ui/AlertView.h"
#include "ui/FileDialogImagePicker.h"
#include "ui/MainWindow.h"
#include "ui/NavigationController.h"
#include "ui/VCardPersonPicker.h"
#include "ui/ViewController.h"
#include "weather/WeatherPositionFix.h"

#include <QDebug>
#include <QTimer>
#include <QUrl>

namespace {

const QString companionApplicationUrl = QStringLiteral("com.varovidudodovur.OrvanePhone://");
const QUrl companionApplication(companionApplicationUrl);
constexpr int connectionTypeAlertTag = 300;
constexpr int storeProblemAlertTag = 500;
// How long the quit waits for the devices to hang up; each dialer's own
// limits end a hang-up well before.
constexpr double hangUpAtQuitSeconds = 180;

} // namespace

AppDelegate_iPhone::AppDelegate_iPhone(Environment environment, Idiom idiom, QObject *parent)
    : AppDelegate_Shared(std::move(environment), parent)
    , m_idiom(idiom)
    , m_window(std::make_unique<MainWindow>(idiom))
{
    setUpWeather();
    m_home = new ::homeViewController(homeServices());
    m_navigationController = new NavigationController(m_home);
    m_window->setRootViewController(m_navigationController);

    // Relay sessions and the location updates write defaults often and from
    // any thread; one reload on main answers a burst of them.
    m_homeReload = new QTimer(this);
    m_homeReload->setSingleShot(true);
    m_homeReload->setInterval(0);
    connect(m_homeReload, &QTimer::timeout, this, &AppDelegate_iPhone::homeNeedsReload);
    connect(this, &AppDelegate_iPhone::homeNeedsReload, m_home, &::homeViewController::reload);

    m_linkKeeper->setUnconfirmedHangUp([this](const QStringList &dialerLines) { showUnconfirmedHangUp(dialerLines); });

    // From the first write on: the start-up writes the defaults too. Told on
    // main, in words for what failed: the start's own settings, what the
    // program keeps for itself, or a change of the user's.
    connect(&defaults(), &UserDefaults::writeFailed, this, [this](const QString &reason, UserDefaults::Writer writer) {
        const bool atStart = m_launching;
        QMetaObject::invokeMethod(
            this, [this, reason, writer, atStart] { tellSettingsNotSaved(reason, writer, atStart); },
            Qt::QueuedConnection);
    }, Qt::DirectConnection);
    connect(&m_lifecycle, &AppLifecycle::didEnterBackground, this, &AppDelegate_iPhone::applicationDidEnterBackground);
    connect(&m_lifecycle, &AppLifecycle::willTerminate, this, &AppDelegate_iPhone::applicationWillTerminate);
}

AppDelegate_iPhone::~AppDelegate_iPhone()
{
    // The quit. Main answers no worker's sync from here on, so none can hold
    // up the waits below.
    const MainQueue::ClosedToSyncs closed;
    // Before anything can run a nested event loop: no window is raised and
    // no mail link taken from here on.
    Q_EMIT closing(QStringLiteral("it is saving your mail and settings."));
    notificationCenter().removeObserver(this);
    closeScreens();
    if (m_linkKeeper->count() > 0)
        Q_EMIT closing(QStringLiteral("a call is being hung up, and it waits until the device confirms that the "
                                      "call has ended (for at most %1 minutes).")
                           .arg(hangUpAtQuitSeconds / 60));
    // The links the screens left hanging up go down first: their relay
    // sessions hold the services until then, and a satellite call cut off
    // here could stay up, billed, after the program has gone.
    m_linkKeeper->finishHangUps(timing().timeoutMs(hangUpAtQuitSeconds));
    stopWork();
    // The settings' last writes come after this part of the delegate is gone:
    // their failures are logged, not told to a window that no longer is.
    disconnect(&defaults(), &UserDefaults::writeFailed, this, nullptr);
}

void AppDelegate_iPhone::closeScreens()
{
    m_homeReload->stop();
    // A first-run screen still waiting to be presented belongs to no window yet.
    if (m_firstRunScreen && !m_firstRunScreen->parent())
        delete m_firstRunScreen;
    // Every other screen lives in the window, presented ones, popovers, alerts
    // and sheets alike. The session screen cancels its session, joins its
    // worker and lets go of the session as it goes.
    m_window.reset();
}

ViewController *AppDelegate_iPhone::homeViewController() const
{
    return m_home;
}

// The delegate outlives every screen, so the screens may hold on to these.
// A relay session outlives its screen, on its own queue, until its last step
// has returned, and keeps the services till then: the lease it holds lets the
// quit wait for it.
MailScreenServices AppDelegate_iPhone::mailScreenServices()
{
    return {{defaults(),
             bundle(),
             timing(),
             networkConfiguration(),
             mailStore(),
             [this] { return applicationSupportDirectory(); },
             theDomain(),
             receivedMailInbox(),
             lease(),
             firewall(),
             [this](const QString &subject, const QString &text, const QString &file) {
                 return sendControlMessage(subject, text, file);
             },
             [this] { return devicePassword(); },
             dataLocation().documents(),
             environment().bytesAvailable,
             &m_lifecycle,
             std::make_shared<InterfaceReachability>(),
             m_linkKeeper},
            isTablet(),
            m_window.get(),
            m_navigationController};
}

FolderScreenServices AppDelegate_iPhone::folderScreenServices()
{
    return {mailScreenServices(),
            notificationCenter(),
            [this](const ComposeRequest &request, mailFolderVC *opener) {
                return MailRoutes::composeScreen(composeServices(), request, opener);
            },
            [this](const Message_qPort &message, mailFolderVC *opener) {
                return MailRoutes::messageScreen(messageViewServices(), message, opener);
            },
            [this](const Mailbox &folder) { return new bigMailFolderVC(mailScreenServices(), folder); },
            [this] { return new searchMessageVC(messageViewServices()); }};
}

// Photos come from a file dialog and recipients from a vCard file; each
// screen is handed pickers of its own.
ComposeServices AppDelegate_iPhone::composeServices()
{
    return {mailStore(),
            defaults(),
            dataLocation().documents(),
            std::make_shared<FileDialogImagePicker>(),
            std::make_shared<VCardPersonPicker>(),
            timing(),
            isTablet(),
            &m_lifecycle};
}

MessageViewServices AppDelegate_iPhone::messageViewServices()
{
    return {mailStore(),
            bundle(),
            timing(),
            [this] { return applicationSupportDirectory(); },
            [this] { return dataLocation().documents(); },
            urlOpener(),
            std::make_shared<DialogPrintService>(),
            [this](theMessageVC &view) { MailRoutes::chooseFolder(mailStore(), view); },
            isTablet()};
}

AccountScreenServices AppDelegate_iPhone::accountScreenServices()
{
    return {defaults(),
            bundle(),
            notificationCenter(),
            secretStore(),
            mailStore(),
            [this](const QString &domain) { setTheDomain(domain); },
            [this] { reloadHomeTable(); },
            [this] { showConfigurationAlert(); },
            m_window.get(),
            [this] { return settingsScreenServices(); }};
}

SettingsScreenServices AppDelegate_iPhone::settingsScreenServices()
{
    return {defaults(), mailStore(),
            [this](const QString &subject, const QString &text, const QString &file) {
                return sendControlMessage(subject, text, file);
            },
            isTablet(), m_window.get()};
}

// The screens of the connection, the relay server, social media and weather
// settings join here as they come to exist.
SettingsServices AppDelegate_iPhone::settingsServices()
{
    SettingsServices services{bundle(), settingsScreenServices(), {}, {}, {}, {}, {}};
    services.accountScreen = [this] { return new accountConfigView(accountScreenServices()); };
    services.connectionTypeScreen = [this] { return new connectionTypeVC(connectionTypeServices()); };
    services.serverSettingsScreen = [this] { return new serverSettingsVC(serverSettingsServices()); };
    services.socialMediaSettingsScreen = [this] { return new SocialMediaSettingsVC(socialMediaServices()); };
    services.weatherSettingsScreen = [this] { return new WeatherSettingsVC(weatherScreenServices()); };
    return services;
}

HomeServices AppDelegate_iPhone::homeServices()
{
    return {bundle(),
            defaults(),
            isTablet(),
            m_window.get(),
            [this] { return appName(); },
            [this] { return activeAccount(); },
            [this] { return accountName(); },
            [this] { return hasSettings(); },
            [this] { return hasVoice(); },
            [this] { return openCompanionApplication(); },
            [this] { return folderScreenServices(); },
            [this] { showWeatherView(); },
            [this](QWidget *anchor) { openConnectionControl(anchor); },
            [this] { return new ::Settings(settingsServices()); },
            [this] { return new helpVC(bundle()); },
            [this](QWidget *anchor) { openWebScreen(anchor); },
            [this] { openSocialMediaList(); },
            [this](int mode) { openSocialPost(mode); },
            [this] { openSendPhoto(); }};
}

bool AppDelegate_iPhone::didFinishLaunching()
{
    m_positionFix->clearFlags();
    setAppName(bundle().info(QStringLiteral("CFBundleName")).toString());
    m_home->setTitle(QStringLiteral("Quillon"));
    registerDefaultsAndDomain();
    const bool networkConfigurationFailed = networkConfiguration().checkSumTheEmbeddedNetIniFile()
                                            == NetworkConfiguration::EmbeddedFileCheck::Failed;
    networkConfiguration().chooseDefaultRelay();
    mailAccount();
    // Told later, not missed: damage found by a save, a fetch or the import.
    connect(&managedObjectContext(), &Context::problemFound, this,
            [this](const StoreProblem &problem) { tellStoreProblem(problem); }, Qt::QueuedConnection);
    // Mail an earlier run received but did not finish importing.
    if (activeAccount())
        importLeftOverMail();
    // Read now, so later lookups (the relay's log-on among them) answer at once.
    secretStore().load();
    // An older version kept remote mailboxes' passwords in the store file.
    if (activeAccount())
        mailStore().moveRemotePasswords();
    m_hasVoice = urlOpener().canOpen(companionApplication);
    if (m_hasVoice)
        m_homeReload->start();
    clearFirewallIsSet();
    observeNotifications();
    m_window->show();
    if (const QString problem = defaults().startProblem(); !problem.isEmpty())
        tellOfFileProblem(problem);
    if (networkConfigurationFailed)
        tellOfFileProblem(QStringLiteral("The network configuration of this version could not be installed; it "
                                         "is tried again at the next start."));
    if (const QString why = secretStore().unreadable(); !why.isEmpty())
        tellOfUnreadableSecrets(why);
    tellOfHangUpLeftAtQuit();
    if (activeAccount()) {
        dispatchLocationThread();
    } else if (store().isAvailable()) {
        defaults().set(QStringLiteral("SMSPhoneType"), QStringLiteral("Talvora"), UserDefaults::Writer::Program);
        m_registrationAfterStoreAlert = store().status() == Store::Status::Recreated;
        if (!m_registrationAfterStoreAlert)
            presentFirstRunAccountScreen();
    }
    // Without a store the user is no new user: no account could be saved,
    // and their mail may well be there. The alert says what happened instead.
    if (const StoreProblem problem = store().problem(); !problem.isNone())
        tellStoreProblem(problem);
    updateSettings();
    m_home->layoutForDevice();
    m_home->reload();
    m_launching = false;
    return true;
}

void AppDelegate_iPhone::bringToFront()
{
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void AppDelegate_iPhone::presentFirstRunAccountScreen()
{
    m_firstRunScreen = new accountConfigView(accountScreenServices());
    MainQueue::after(timing().ms(0.1), [self = QPointer<AppDelegate_iPhone>(this), screen = m_firstRunScreen] {
        // In a navigation controller of its own, for its title and its Save
        // and Cancel buttons.
        if (!self || !screen)
            return;
        self->m_navigationController->presentViewController(new NavigationController(screen), true, [self] {
            self->m_firstRunPresented = true;
            for (const std::function<void()> &tell : std::exchange(self->m_afterFirstRunScreen, {}))
                tell();
        });
    });
}

void AppDelegate_iPhone::observeNotifications()
{
    // A single context on main: its saves need no merge, but observers of the
    // store's saves (the folder list) hear of them through the centre.
    notificationCenter().addObserver(this, Notifications::connectionTypeUpdated, [this](const Notification &) {
        updateSettings();
    });
    // From any account screen, not only the first-run one: an account made
    // later from the settings must show on the home screen at once too.
    notificationCenter().addObserver(this, Notifications::accountCreated, [this](const Notification &) {
        didChangeAccount();
    });
    connect(&defaults(), &UserDefaults::changed, this, &AppDelegate_iPhone::prefsDidChange, Qt::QueuedConnection);
}

void AppDelegate_iPhone::applicationDidEnterBackground()
{
    saveContext();
    notificationCenter().post(Notifications::enteringBackground);
}

void AppDelegate_iPhone::applicationWillTerminate()
{
    notificationCenter().removeObserver(this);
    disconnect(&defaults(), nullptr, this, nullptr);
    setAppName(QString());
    saveContext();
    inboundImporter().stop();
}

Qt::ScreenOrientations AppDelegate_iPhone::supportedInterfaceOrientations() const
{
    if (isTablet())
        return Qt::PortraitOrientation | Qt::LandscapeOrientation | Qt::InvertedLandscapeOrientation;
    return Qt::PortraitOrientation;
}

bool AppDelegate_iPhone::hasSettings()
{
    m_hasSettings = ConnectionProfile::active(defaults()).usesDevice()
                    && !defaults().object(ReviewMode::defaultsKey).isValid();
    return m_hasSettings;
}

void AppDelegate_iPhone::updateSettings()
{
    hasSettings();
    m_homeReload->start();
}

void AppDelegate_iPhone::prefsDidChange()
{
    m_homeReload->start();
}

void AppDelegate_iPhone::didChangeAccount()
{
    mailAccount();
    m_homeReload->start();
}

void AppDelegate_iPhone::reloadHomeTable()
{
    m_homeReload->start();
}

bool AppDelegate_iPhone::openCompanionApplication()
{
    if (urlOpener().canOpen(companionApplication))
        return urlOpener().open(companionApplication);
    qWarning().noquote() << QStringLiteral("The system does not recognize the url scheme '%1'")
                                .arg(companionApplicationUrl);
    return false;
}

myPopoverController *AppDelegate_iPhone::presentPopover(ViewController *content, PopoverCommander *commander,
                                                        const QRect &rect, QWidget *view, const QSize &contentSize)
{
    auto *popover = new myPopoverController(content);
    popover->setCommander(commander);
    popover->setDelegate(this);
    popover->setContentSize(contentSize);
    if (!popover->presentFromRect(rect, view, true)) {
        delete popover;
        return nullptr;
    }
    m_pop = popover;
    return popover;
}

void AppDelegate_iPhone::closePopover()
{
    if (m_pop)
        m_pop->dismiss(true);
    m_pop = nullptr;
}

void AppDelegate_iPhone::popoverDidDismiss(Popover *popover)
{
    if (!m_pop || popover != m_pop) {
        qWarning("attempted to dismiss popover when no popover is set");
        return;
    }
    if (PopoverCommander *commander = m_pop->commander())
        commander->didDismissPopover();
    m_pop = nullptr;
}

void AppDelegate_iPhone::tellOfFileProblem(const QString &text)
{
    if (m_fileProblemAlert) {
        m_fileProblemAlert->setMessage(m_fileProblemAlert->message() + QStringLiteral("\n\n") + text);
        return;
    }
    m_fileProblemAlert = new AlertView(QStringLiteral("Settings Problem"), text, nullptr, QStringLiteral("Ok"));
    m_fileProblemAlert->show(m_window.get());
}

// The secrets themselves are lost with the file: what the user had is known
// only from the settings and the store, and only that is named.
void AppDelegate_iPhone::tellOfUnreadableSecrets(const QString &why)
{
    QStringList again;
    // Asked for only with an account: reading it moves an older version's
    // password out of the store.
    if (activeAccount()) {
        if (password().isEmpty())
            again << QStringLiteral("Enter the password of your account again: Settings, then %1.")
                         .arg(mailAccount().name());
        for (const remoteServer &mailbox : mailAccount().fetchServerAccounts()) {
            if (mailStore().remotePassword(mailbox).isEmpty())
                again << QStringLiteral("Enter the password of the remote mailbox %1 on %2 again: Settings, then "
                                        "%3, then Remote servers configuration.")
                             .arg(mailbox.accountName(), mailbox.serverName(), mailAccount().name());
        }
    }
    if (const ConnectionProfile profile = ConnectionProfile::active(defaults());
        profile.usesDevice() && devicePassword().isEmpty())
        again << QStringLiteral("Enter the password of the device of your connection %1 again, if it had one: "
                                "Settings, then Connection.")
                     .arg(profile.name);
    if (defaults().boolean(SocialAccount::twitterConnectKey)
        && !SocialAccount::twitterConnected(defaults(), secretStore()))
        again << QStringLiteral("Sign in to Twitter again: Settings, then Social Media, where Twitter is turned off "
                                "and on.");

    const QString kept = secretStore().keptAside();
    QString text = QStringLiteral("Your saved passwords could not be read (%1), so they are not used. ").arg(why);
    text += kept.isEmpty() ? QStringLiteral("The file is left as it is, and passwords entered now are not saved.")
                           : QStringLiteral("The file was kept as %1.").arg(kept);
    for (const QString &step : std::as_const(again))
        text += QStringLiteral("\n\u2022 ") + step;
    tellOfFileProblem(text);
}

void AppDelegate_iPhone::tellSettingsNotSaved(const QString &reason, UserDefaults::Writer writer, bool atStart)
{
    if (atStart) {
        tellOfFileProblem(QStringLiteral("The settings Quillon sets up as it starts could not be saved: %1. The "
                                         "settings saved before are kept, and the start sets them up again next "
                                         "time. Until a save works, settings you change last only until the "
                                         "program quits.")
                              .arg(reason));
        return;
    }
    if (writer == UserDefaults::Writer::Program) {
        tellOfFileProblem(QStringLiteral("Quillon could not save what it keeps for itself in the settings file "
                                         "(where its sessions and downloads stand): %1. No setting of yours was "
                                         "changed. Until a save works, what it keeps lasts only until the program "
                                         "quits.")
                              .arg(reason));
        return;
    }
    tellOfFileProblem(QStringLiteral("A change to your settings could not be saved: %1. The settings saved "
                                     "before are kept; the change lasts until the program quits.")
                          .arg(reason));
}

AppDelegate_Shared::OpenedMail AppDelegate_iPhone::openMailUrl(const QString &url)
{
    const OpenedMail opened = handleURL(url);
    const QString shown = opened.address.isEmpty() ? QStringLiteral("the mail link") : opened.address;
    const QString title = opened.queued ? QStringLiteral("Mail Queued") : QStringLiteral("Mail Not Queued");
    const QString message = opened.queued ? QStringLiteral("A message to %1 is in the Outbox. It goes with the next "
                                                           "mail session.")
                                                .arg(shown)
                                          : QStringLiteral("The mail to %1 was not queued: %2.").arg(shown, opened.problem);
    const auto tell = [self = QPointer<AppDelegate_iPhone>(this), title, message] {
        if (self && self->m_window)
            (new AlertView(title, message, nullptr, QStringLiteral("Ok")))->show(self->m_window.get());
    };
    // The first-run screen comes a moment later with its help over it: the
    // answer goes over both, to be read first, and the help then hands the
    // focus to the first field.
    if (m_firstRunScreen && !m_firstRunPresented)
        m_afterFirstRunScreen.push_back(tell);
    else
        tell();
    return opened;
}

void AppDelegate_iPhone::showConfigurationAlert()
{
    auto alert = new AlertView(QStringLiteral("Additional Configuration Needed"),
                               QStringLiteral("You need to select your connection type next."), this,
                               QStringLiteral("OK"));
    alert->setTag(connectionTypeAlertTag);
    alert->show(m_window.get());
}

void AppDelegate_iPhone::tellStoreProblem(const StoreProblem &problem)
{
    qWarning().noquote() << problem.title() << "-" << problem.message();
    auto *alert = new AlertView(problem.title(), problem.message(), this, QStringLiteral("Ok"));
    alert->setTag(storeProblemAlertTag);
    alert->show(m_window.get());
}

// A closed screen's call that the device did not confirm as ended: only the
// user can end it now. After the window has gone (the quit) nobody can see
// it, so the next start says it.
void AppDelegate_iPhone::showUnconfirmedHangUp(const QStringList &dialerLines)
{
    if (!m_window) {
        // Each call left so is told, however many there were.
        const QStringList earlier = defaults().object(UserDefaultKeys::unconfirmedHangUpAtQuit).toStringList();
        defaults().set(UserDefaultKeys::unconfirmedHangUpAtQuit, earlier + dialerLines, UserDefaults::Writer::Program);
        return;
    }
    auto alert = new AlertView(EndingWords::unconfirmedHangUpTitle(), EndingWords::unconfirmedHangUp(dialerLines),
                               nullptr, QStringLiteral("Ok"));
    alert->show(m_window.get());
}

void AppDelegate_iPhone::tellOfHangUpLeftAtQuit()
{
    const QVariant lines = defaults().object(UserDefaultKeys::unconfirmedHangUpAtQuit);
    if (!lines.isValid())
        return;
    defaults().remove(UserDefaultKeys::unconfirmedHangUpAtQuit, UserDefaults::Writer::Program);
    auto alert = new AlertView(EndingWords::unconfirmedHangUpTitle(),
                               EndingWords::unconfirmedHangUpAtQuit(lines.toStringList()), nullptr,
                               QStringLiteral("Ok"));
    alert->show(m_window.get());
}

void AppDelegate_iPhone::clickedButtonAtIndex(AlertView *alert, int /*index*/)
{
    if (alert->tag() == connectionTypeAlertTag)
        openConnectionType();
    if (alert->tag() == storeProblemAlertTag && std::exchange(m_registrationAfterStoreAlert, false))
        presentFirstRunAccountScreen();
}
