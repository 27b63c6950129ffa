// The routes from the home screen to web access and social posting.

#include "AppDelegate_iPhone.h"

#include "screens/mail/composeMessageVC.h"
#include "screens/web/SocialMediaTopLevelVC.h"
#include "screens/web/webCommanderiPhone.h"
#include "ui/FileDialogImagePicker.h"
#include "ui/MainWindow.h"

namespace {

// Tells the web access screen that the user closed its popover; goes with
// the screen.
class WebPopoverCommander : public QObject, public PopoverCommander
{
public:
    // Parented to the screen, so it is destroyed with it and m_screen never dangles when the
    // popover reports a dismissal.
    explicit WebPopoverCommander(webCommanderiPhone *screen) : QObject(screen), m_screen(screen) {}

    void didDismissPopover() override { m_screen->didDismissPopover(); }

private:
    webCommanderiPhone *m_screen;
};

} // namespace

WebScreenServices AppDelegate_iPhone::webScreenServices()
{
    // Built anew on each call. The link keeper is the delegate's shared one, so links still
    // hanging up survive the web screen closing.
    WebScreenServices services{defaults(),
                               bundle(),
                               timing(),
                               notificationCenter(),
                               urlOpener(),
                               proxySource(),
                               sessionDriverEnvironment(),
                               m_linkKeeper};
    // Read lazily through lambdas that capture this: the screen gets the account and password
    // current when it asks, and the delegate must outlive it.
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
    // A popover is used only when there is both a tablet and an anchor, sized 500x600. Otherwise
    // the screen is presented in its own navigation controller.
    if (isTablet() && anchor) {
        presentPopover(new NavigationController(screen), new WebPopoverCommander(screen), anchor->rect(), anchor,
                       QSize(500, 600));
        return;
    }
    m_navigationController->presentViewController(new NavigationController(screen), true);
}

SocialPostServices AppDelegate_iPhone::socialPostServices()
{
    // A new image picker is made per call. isTablet() is taken as a value at the moment of the
    // call.
    return {mailStore(), std::make_shared<FileDialogImagePicker>(), defaults(), secretStore(), isTablet()};
}

SocialMediaServices AppDelegate_iPhone::socialMediaServices()
{
    return {defaults(), secretStore(), urlOpener(), nullptr, isTablet()};
}

void AppDelegate_iPhone::openSocialMediaList()
{
    m_navigationController->pushViewController(new SocialMediaTopLevelVC(socialPostServices()), true);
}

void AppDelegate_iPhone::openSocialPost(int mode)
{
    // mode picks the post screen. The home screen passes 1 for its Facebook entry and 0 for its
    // Twitter entry.
    SocialMediaTopLevelVC::openPost(socialPostServices(), mode, m_navigationController, m_window.get());
}

void AppDelegate_iPhone::openSendPhoto()
{
    auto *screen = new composeMessageVC(composeServices());
    m_navigationController->pushViewController(screen, true);
    // Called after the push, so the compose screen is already on the stack when it starts with the
    // attachment choice.
    screen->actions();
}
