#pragma once

#include "app/AppDelegate_Shared.h"
#include "platform/AppLifecycle.h"
#include "ui/AlertViewDelegate.h"
#include "ui/Idiom.h"

#include "ui/NavigationController.h"

#include <QPointer>

#include <atomic>
#include <memory>

class MainWindow;
class QTimer;

// The application delegate: runs the start-up sequence, answers the life-cycle
// events, owns the window and its navigation controller, and keeps the
// application-wide flags. One object serves phones and tablets.
class AppDelegate_iPhone : public AppDelegate_Shared, public AlertViewDelegate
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
    ViewController *homeViewController() const { return m_home; }
    AppLifecycle &lifecycle() { return m_lifecycle; }

    bool hasVoice() const { return m_hasVoice; }
    // The active connection profile uses a device and review mode is off.
    bool hasSettings();
    bool didFindLocation() const { return m_didFindLocation; }
    bool locationServicesRunning() const { return m_locationServicesRunning; }

    // After the first account is saved: the user must choose a connection type.
    void showConfigurationAlert();
    void clickedButtonAtIndex(AlertView *alert, int index) override;

Q_SIGNALS:
    // The home screen's rows or footers may have changed. Coalesced: many
    // defaults written in a row give one reload.
    void homeNeedsReload();

private:
    void observeNotifications();
    void updateSettings();
    void prefsDidChange();
    void didChangeAccount();

    Idiom m_idiom;
    AppLifecycle m_lifecycle;
    std::unique_ptr<MainWindow> m_window;
    QPointer<NavigationController> m_navigationController;
    QPointer<ViewController> m_home;
    QTimer *m_homeReload = nullptr;
    bool m_hasVoice = false;
    bool m_hasSettings = false;
    std::atomic<bool> m_didFindLocation{false};
    std::atomic<bool> m_locationServicesRunning{false};
};
