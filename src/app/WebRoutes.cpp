// The routes from the home screen to web access.

#include "AppDelegate_iPhone.h"

#include "platform/Reachability.h"
#include "screens/web/webCommanderiPhone.h"

namespace {

// Tells the web access screen that the user closed its popover; goes with
// the screen.
class WebPopoverCommander : public QObject, public PopoverCommander
{
public:
    // The screen is the QObject parent, so the commander is deleted with the screen and cannot
    // outlive it. This keeps m_screen valid whenever didDismissPopover runs.
    explicit WebPopoverCommander(webCommanderiPhone *screen) : QObject(screen), m_screen(screen) {}

    void didDismissPopover() override { m_screen->didDismissPopover(); }

private:
    webCommanderiPhone *m_screen;
};

} // namespace

WebScreenServices AppDelegate_iPhone::webScreenServices()
{
    // A fresh set of services is built on each call, with a new reachability check. The link
    // keeper is shared, so links still hanging up outlive the screen.
    WebScreenServices services{defaults(),
                               bundle(),
                               timing(),
                               notificationCenter(),
                               urlOpener(),
                               proxySource(),
                               std::make_shared<InterfaceReachability>(),
                               firewall(),
                               m_linkKeeper};
    // These are lambdas so the values are read when the screen asks for them. They capture this,
    // so the delegate must outlive the screen.
    services.netPlistPath = [this] { return networkConfiguration().netPlistPath(); };
    services.accountEmail = [this] { return accountEmail(); };
    services.password = [this] { return password(); };
    services.closePopover = [this] { closePopover(); };
    services.isTablet = isTablet();
    return services;
}

void AppDelegate_iPhone::openWebScreen(QWidget *anchor)
{
    auto *screen = new webCommanderiPhone(webScreenServices());
    // On a tablet with no anchor there is nothing to point at, so the screen takes the phone path
    // and is presented in its own navigation controller.
    if (isTablet() && anchor) {
        presentPopover(new NavigationController(screen), new WebPopoverCommander(screen), anchor->rect(), anchor,
                       QSize(500, 600));
        return;
    }
    m_navigationController->presentViewController(new NavigationController(screen), true);
}
