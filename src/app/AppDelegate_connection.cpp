// The application delegate's part in the connection screens: their services
// and the routes that open them.
#include "AppDelegate_iPhone.h"

#include "common/ConnectionProfile.h"
#include "common/DevicePassword.h"
#include "platform/Reachability.h"
#include "screens/connection/connectionControlVC.h"
#include "screens/connection/connectionTypeVC.h"
#include "ui/MainWindow.h"

#include <QAbstractButton>

namespace {

// Tells a screen shown in the popover that the user dismissed it; lives as
// the screen's child, so it goes with the screen.
class DismissRelay : public QObject, public PopoverCommander
{
public:
    DismissRelay(QObject *screen, std::function<void()> dismissed)
        : QObject(screen)
        , m_dismissed(std::move(dismissed))
    {
    }
    void didDismissPopover() override { m_dismissed(); }

private:
    std::function<void()> m_dismissed;
};

} // namespace

QString AppDelegate_iPhone::devicePassword()
{
    // The secret key follows the active connection profile's name, so switching profiles switches
    // which device password is read.
    const QString name = ConnectionProfile::active(defaults()).name;
    return secretStore().secret(DevicePassword::secretKey(name));
}

DialerSetup AppDelegate_iPhone::dialerSetup()
{
    // Passed as a callback, so the device password is read when a dialer needs it, not when this
    // setup is built.
    return {defaults(), bundle(), timing(), firewall(), [this] { return devicePassword(); }};
}

SessionDriverEnvironment AppDelegate_iPhone::sessionDriverEnvironment()
{
    // Each session environment gets its own reachability; the last callback reports whether the
    // account has a relay password, which is empty when none is stored.
    return {dialerSetup(), std::make_shared<InterfaceReachability>(), DialerFactory::make,
            [this] { return !password().isEmpty(); }};
}

ConnectionControlServices AppDelegate_iPhone::connectionControlServices()
{
    return {dialerSetup(), isTablet()};
}

ConnectionTypeServices AppDelegate_iPhone::connectionTypeServices()
{
    // The folder and INI callbacks let the screen install a network configuration; the firewall
    // callback clears the flag the dialers set once a device took the firewall setting.
    return {defaults(),
            bundle(),
            notificationCenter(),
            timing(),
            {[this] { return applicationSupportDirectory(); },
             [this](const QString &text) { return processINIFile(text); }},
            [this] { clearFirewallIsSet(); },
            [this](const QString &name) { return secretStore().secret(DevicePassword::secretKey(name)); },
            [this](const QString &name, const QString &password) {
                const QString key = DevicePassword::secretKey(name);
                // An empty password deletes the stored secret instead of saving an empty one.
                return password.isEmpty() ? secretStore().removeSecret(key) : secretStore().setSecret(key, password);
            }};
}

ServerSettingsServices AppDelegate_iPhone::serverSettingsServices()
{
    return {defaults(),
            {[this] { return applicationSupportDirectory(); },
             [this](const QString &text) { return processINIFile(text); }},
            [this] { clearFirewallIsSet(); }};
}

WebSettingsServices AppDelegate_iPhone::webSettingsServices()
{
    return {defaults(),
            {[this] { return applicationSupportDirectory(); },
             [this](const QString &text) { return processINIFile(text); }}};
}

void AppDelegate_iPhone::openConnectionControl(QWidget *anchor)
{
    auto *screen = new connectionControlVC(connectionControlServices());
    if (!isTablet()) {
        m_navigationController->pushViewController(screen, true);
        return;
    }
    // The relay is the screen's child, so the raw screen pointer it captures cannot outlive the
    // screen.
    auto *relay = new DismissRelay(screen, [screen] { screen->didDismissPopover(); });
    // Without an anchor the popover points at a 1×1 spot at (100, 100) in the main window.
    QWidget *view = anchor ? anchor->parentWidget() : m_window.get();
    const QRect rect = anchor ? anchor->geometry() : QRect(100, 100, 1, 1);
    presentPopover(screen, relay, rect, view, QSize(400, 500));
}

void AppDelegate_iPhone::openConnectionType()
{
    auto *screen = new connectionTypeVC(connectionTypeServices());
    if (!isTablet()) {
        m_navigationController->pushViewController(screen, true);
        return;
    }
    // No commander is given, so this screen is not told when the user dismisses the popover.
    presentPopover(new NavigationController(screen), nullptr, QRect(100, 100, 320, 480), m_window.get(),
                   QSize(320, 480));
}
