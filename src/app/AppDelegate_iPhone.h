#pragma once

#include "app/AppDelegate_Shared.h"
#include "app/myPopoverController.h"
#include "platform/AppLifecycle.h"
#include "screens/mail/ComposeServices.h"
#include "screens/mail/FolderScreenServices.h"
#include "screens/mail/MessageViewServices.h"
#include "screens/mail/MailScreenServices.h"
#include "screens/settings/AccountScreenServices.h"
#include "ui/AlertViewDelegate.h"
#include "ui/Idiom.h"
#include "ui/NavigationController.h"
#include "ui/PopoverDelegate.h"

#include <QPointer>

#include <atomic>
#include <memory>

struct HomeServices;
class MainWindow;
class QTimer;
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
    ComposeServices composeServices();
    MessageViewServices messageViewServices();
    AccountScreenServices accountScreenServices();

    bool hasVoice() const { return m_hasVoice; }
    // The active connection profile uses a device and review mode is off.
    bool hasSettings();
    bool didFindLocation() const { return m_didFindLocation; }
    bool locationServicesRunning() const { return m_locationServicesRunning; }

    // The home screen's rows and footers are brought up to date soon (coalesced).
    void reloadHomeTable();
    // Hands over to the companion satellite-phone application; false (logged)
    // when the system does not know it.
    bool openCompanionApplication();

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
    void popoverDidDismiss(Popover *popover) override;

Q_SIGNALS:
    // The home screen's rows or footers may have changed. Coalesced: many
    // defaults written in a row give one reload.
    void homeNeedsReload();

private:
    HomeServices homeServices();
    // First step of the quit: every screen goes, and with it the work a
    // screen owns.
    void closeScreens();
    void observeNotifications();
    void presentFirstRunAccountScreen();
    void updateSettings();
    void prefsDidChange();
    void didChangeAccount();

    Idiom m_idiom;
    AppLifecycle m_lifecycle;
    std::unique_ptr<MainWindow> m_window;
    QPointer<NavigationController> m_navigationController;
    QPointer<::homeViewController> m_home;
    // Made at the first start and presented a moment after the window shows.
    QPointer<accountConfigView> m_firstRunScreen;
    QPointer<myPopoverController> m_pop;
    QTimer *m_homeReload = nullptr;
    bool m_hasVoice = false;
    bool m_hasSettings = false;
    std::atomic<bool> m_didFindLocation{false};
    std::atomic<bool> m_locationServicesRunning{false};
};
