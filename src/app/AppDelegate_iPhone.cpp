#include "AppDelegate_iPhone.h"

#include "app/Notifications.h"
#include "app/ReviewMode.h"
#include "store/Context.h"
#include "store/Store.h"
#include "ui/AlertView.h"
#include "ui/MainWindow.h"
#include "ui/NavigationController.h"
#include "ui/ViewController.h"

#include <QTimer>
#include <QUrl>

namespace {

const QUrl companionApplication(QStringLiteral("com.varovidudodovur.OrvanePhone://"));
constexpr int connectionTypeAlertTag = 300;

} // namespace

AppDelegate_iPhone::AppDelegate_iPhone(Environment environment, Idiom idiom, QObject *parent)
    : AppDelegate_Shared(std::move(environment), parent)
    , m_idiom(idiom)
    , m_window(std::make_unique<MainWindow>(idiom))
{
    m_home = new ViewController;
    m_navigationController = new NavigationController(m_home);
    m_window->setRootViewController(m_navigationController);

    // Relay sessions and the location updates write defaults often and from
    // any thread; one reload on main answers a burst of them.
    m_homeReload = new QTimer(this);
    m_homeReload->setSingleShot(true);
    m_homeReload->setInterval(0);
    connect(m_homeReload, &QTimer::timeout, this, &AppDelegate_iPhone::homeNeedsReload);

    connect(&m_lifecycle, &AppLifecycle::didEnterBackground, this, &AppDelegate_iPhone::applicationDidEnterBackground);
    connect(&m_lifecycle, &AppLifecycle::willTerminate, this, &AppDelegate_iPhone::applicationWillTerminate);
}

AppDelegate_iPhone::~AppDelegate_iPhone()
{
    notificationCenter().removeObserver(this);
}

bool AppDelegate_iPhone::didFinishLaunching()
{
    m_didFindLocation = false;
    m_locationServicesRunning = false;
    setAppName(bundle().info(QStringLiteral("CFBundleName")).toString());
    m_home->setTitle(QStringLiteral("Quillon"));
    registerDefaultsAndDomain();
    networkConfiguration().checkSumTheEmbeddedNetIniFile();
    mailAccount();
    m_hasVoice = urlOpener().canOpen(companionApplication);
    if (m_hasVoice)
        m_homeReload->start();
    setFirewallIsSet(false);
    observeNotifications();
    m_window->show();
    if (!activeAccount())
        defaults().set(QStringLiteral("SMSPhoneType"), QStringLiteral("Talvora"));
    updateSettings();
    return true;
}

void AppDelegate_iPhone::observeNotifications()
{
    // A single context on main: its saves need no merge, but observers of the
    // store's saves (the folder list) hear of them through the centre.
    notificationCenter().addObserver(this, Notifications::connectionTypeUpdated, [this](const Notification &) {
        updateSettings();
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
}

Qt::ScreenOrientations AppDelegate_iPhone::supportedInterfaceOrientations() const
{
    if (isTablet())
        return Qt::PortraitOrientation | Qt::LandscapeOrientation | Qt::InvertedLandscapeOrientation;
    return Qt::PortraitOrientation;
}

bool AppDelegate_iPhone::hasSettings()
{
    const QVariantMap settings = defaults().dictionary(QStringLiteral("connectionSettings"))
                                     .value(QStringLiteral("settings"))
                                     .toMap();
    m_hasSettings = UserDefaults::toInteger(settings.value(QStringLiteral("index"))) > 0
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

void AppDelegate_iPhone::showConfigurationAlert()
{
    auto alert = new AlertView(QStringLiteral("Additional Configuration Needed"),
                               QStringLiteral("You need to select your connection type next."), this,
                               QStringLiteral("OK"));
    alert->setTag(connectionTypeAlertTag);
    alert->show(m_window.get());
}

void AppDelegate_iPhone::clickedButtonAtIndex(AlertView *alert, int /*index*/)
{
    // The connection type screen that tag 300 leads to arrives with the
    // connection screens; until then the alert only closes.
    Q_UNUSED(alert);
}
