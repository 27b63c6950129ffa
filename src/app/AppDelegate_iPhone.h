#pragma once

#include "app/AppDelegate_Shared.h"
#include "app/myPopoverController.h"
#include "platform/AppLifecycle.h"
#include "screens/connection/ConnectionControlServices.h"
#include "screens/connection/ConnectionSettingsServices.h"
#include "screens/mail/ComposeServices.h"
#include "screens/mail/FolderScreenServices.h"
#include "screens/mail/MailScreenServices.h"
#include "screens/mail/MessageViewServices.h"
#include "screens/settings/AccountScreenServices.h"
#include "screens/settings/SettingsServices.h"
#include "screens/weather/ForecastScreenServices.h"
#include "screens/weather/WeatherScreenServices.h"
#include "screens/web/SocialMediaServices.h"
#include "screens/web/SocialPostServices.h"
#include "screens/web/WebScreenServices.h"
#include "session/LinkKeeper.h"
#include "ui/AlertViewDelegate.h"
#include "ui/Idiom.h"
#include "ui/NavigationController.h"
#include "ui/PopoverDelegate.h"

#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

struct HomeServices;
class WeatherEntry;
class weatherFetchCommander;
class WeatherPositionFix;
class MainWindow;
class QTimer;
class StoreProblem;
class accountConfigView;
class homeViewController;

// The application delegate: runs the start-up sequence, answers the life-cycle
// events, owns the window and its navigation controller, and keeps the
// application-wide flags. One object serves phones and tablets.
class AppDelegate_iPhone : public AppDelegate_Shared, public AlertViewDelegate, public PopoverDelegate
{
    Q_OBJECT

public:
    AppDelegate_iPhone(Environment environment, Idiom idiom, QObject *parent = nullptr);
    ~AppDelegate_iPhone() override;

    // The start-up sequence; the window is shown at its end.
    bool didFinishLaunching();
    // Another start on the same data folder asked for this copy's window.
    void bringToFront();
    void applicationDidEnterBackground();
    void applicationWillTerminate();

    Idiom idiom() const { return m_idiom; }
    bool isTablet() const { return m_idiom == Idiom::Tablet; }
    Qt::ScreenOrientations supportedInterfaceOrientations() const;

    MainWindow *window() const { return m_window.get(); }
    NavigationController *navigationController() const { return m_navigationController; }
    ViewController *homeViewController() const;
    AppLifecycle &lifecycle() { return m_lifecycle; }

    // What each screen is handed: the few services it uses. The mail store
    // opens on first use.
    MailScreenServices mailScreenServices();
    FolderScreenServices folderScreenServices();
    // For every compose screen: shown, or filled and saved unseen.
    ComposeServices composeServices();
    // The message view's, the attachment viewer's and the search's.
    MessageViewServices messageViewServices();
    AccountScreenServices accountScreenServices();
    // What every dialer is made from, and what every session driver is
    // handed (AppDelegate_connection.cpp).
    DialerSetup dialerSetup();
    SessionDriverEnvironment sessionDriverEnvironment();
    // The connection screens' services (AppDelegate_connection.cpp).
    ConnectionControlServices connectionControlServices();
    ConnectionTypeServices connectionTypeServices();
    ServerSettingsServices serverSettingsServices();
    WebSettingsServices webSettingsServices();
    // The connection control screen, pushed on a phone, in the popover on a
    // tablet pointing at anchor.
    void openConnectionControl(QWidget *anchor);
    // The connection type screen, pushed on a phone, in a popover on a tablet.
    void openConnectionType();
    SettingsScreenServices settingsScreenServices();
    SettingsServices settingsServices();
    WebScreenServices webScreenServices();
    // The social posting screens, and the social media settings (opened by
    // the settings root).
    SocialPostServices socialPostServices();
    SocialMediaServices socialMediaServices();

    bool hasVoice() const { return m_hasVoice; }
    // The active connection profile uses a device and review mode is off.
    bool hasSettings();
    // --- weather (AppDelegate_Weather.cpp) ---
    WeatherScreenServices weatherScreenServices();
    // (Re)starts the position fix for the weather request.
    void dispatchLocationThread();
    bool didFindLocation() const;
    bool locationServicesRunning() const;
    // The home screen's Weather entry: the weather gate.
    void showWeatherView();
    // Pushes the forecast screen.
    void showWeather();
    // --- forecast screens (AppDelegate_Forecast.cpp) ---
    ForecastScreenServices forecastScreenServices();
    // Presents the position screen over the download screen.
    bool askForPosition(weatherFetchCommander *parent);

    // The home screen's rows and footers are brought up to date soon (coalesced).
    void reloadHomeTable();
    // Hands over to the companion satellite-phone application; false (logged)
    // when the system does not know it.
    bool openCompanionApplication();

    // A mail address opened from another application: queued in the Outbox,
    // and the user is told in an alert what became of it, queued or not.
    OpenedMail openMailUrl(const QString &url);

    // After the first account is saved: the user must choose a connection type.
    void showConfigurationAlert();
    void clickedButtonAtIndex(AlertView *alert, int index) override;

    // --- the one popover of the tablet layout ---
    myPopoverController *pop() const { return m_pop; }
    // A new popover showing content, pointing at rect of view; it replaces
    // the one held before. The commander hears when the user dismisses it.
    // None, and content deleted, when there is no view to point at.
    myPopoverController *presentPopover(ViewController *content, PopoverCommander *commander, const QRect &rect,
                                        QWidget *view, const QSize &contentSize = QSize(320, 480));
    // Dismisses the popover from code; its commander is not told.
    void closePopover();
    // The web access screen: in a popover pointing at anchor on a tablet,
    // presented on a phone.
    void openWebScreen(QWidget *anchor);
    // The social service list, a post screen (pushed), and a new mail that
    // starts with the attachment choice (pushed).
    void openSocialMediaList();
    void openSocialPost(int mode);
    void openSendPhoto();
    void popoverDidDismiss(Popover *popover) override;

Q_SIGNALS:
    // The home screen's rows or footers may have changed. Coalesced: many
    // defaults written in a row give one reload.
    void homeNeedsReload();
    // The quit has begun, and what it still does or waits for, in words for
    // a person (a second start says it); again when that changes.
    void closing(const QString &reason);

private:
    HomeServices homeServices();
    // First step of the quit: every screen goes, and with it the work a
    // screen owns.
    void closeScreens();
    void observeNotifications();
    void presentFirstRunAccountScreen();
    // What keeps the mail store from working, in an alert over the window.
    void tellStoreProblem(const StoreProblem &problem);
    void updateSettings();
    void prefsDidChange();
    void didChangeAccount();
    // Tells the user that a file they keep (the settings, the network
    // configuration) could not be read or written; problems that come while
    // the alert is up join its text.
    void tellOfFileProblem(const QString &text);
    // Names every secret the settings and the store show the user had and
    // that is now missing: those must be entered again.
    void tellOfUnreadableSecrets(const QString &why);
    void tellOfHangUpLeftAtQuit();
    // A settings write failed: one the start made itself, one the program
    // made for itself later, or a change of the user's.
    void tellSettingsNotSaved(const QString &reason, UserDefaults::Writer writer, bool atStart);
    void setUpWeather();
    void showUnconfirmedHangUp(const QStringList &dialerLines);
    // The download screen in the popover, pointing at the Weather button.
    bool presentWeatherPopover(weatherFetchCommander *screen);
    // The active profile's device password, from the secret store.
    QString devicePassword();

    Idiom m_idiom;
    AppLifecycle m_lifecycle;
    std::unique_ptr<MainWindow> m_window;
    QPointer<NavigationController> m_navigationController;
    QPointer<::homeViewController> m_home;
    // Made at the first start and presented a moment after the window shows.
    QPointer<accountConfigView> m_firstRunScreen;
    // The first-run screen waits until the user has read why their earlier
    // mail was set aside.
    bool m_registrationAfterStoreAlert = false;
    // Until the start-up sequence has run; read on any writing thread.
    std::atomic<bool> m_launching{true};
    // What is told once the first-run screen has been presented; a screen
    // pushed over it later hides it, but holds nothing back.
    bool m_firstRunPresented = false;
    std::vector<std::function<void()>> m_afterFirstRunScreen;
    QPointer<myPopoverController> m_pop;
    QPointer<AlertView> m_fileProblemAlert;
    // Outlives every screen: links still hanging up when their screen closed.
    std::shared_ptr<LinkKeeper> m_linkKeeper = std::make_shared<LinkKeeper>();
    QTimer *m_homeReload = nullptr;
    bool m_hasVoice = false;
    bool m_hasSettings = false;
    std::unique_ptr<LocationProvider> m_locationProvider;
    std::unique_ptr<WeatherPositionFix> m_positionFix;
    QPointer<WeatherEntry> m_weatherEntry;
};
