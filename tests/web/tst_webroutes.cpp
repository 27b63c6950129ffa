// The home screen's routes to web access and social posting, in the whole
// program: the Web row and button, the Social Media row, the tablet's
// Facebook button and Send Photo.

#include "app/homeViewController.h"
#include "mail/AccountSetup.h"
#include "screens/mail/composeMessageVC.h"
#include "screens/web/SocialMediaEntryVC.h"
#include "screens/web/SocialMediaTopLevelVC.h"
#include "screens/web/webCommanderiPhone.h"
#include "support/LaunchedApp.h"
#include "ui/ActionSheet.h"
#include "ui/Popover.h"

#include <QAbstractButton>

namespace {

// Every test starts here: an earlier account is registered first, then the program launches in the
// phone or tablet idiom.
AppDelegate_iPhone &startWithAccount(LaunchedApp &app, Idiom idiom)
{
    app.earlierAccount(QStringLiteral("Ann Sailor"), QStringLiteral("ann"), QStringLiteral("secret"));
    return app.launch(idiom);
}

// Looks the entry up among section 0's rows instead of using a fixed row number; indexOf gives -1
// when the entry is absent.
int rowOf(homeViewController *home, homeViewController::Entry entry)
{
    return int(home->rowsInSection(0).indexOf(entry));
}

} // namespace

class tst_WebRoutes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void webRowPresentsWebAccess()
    {
        LaunchedApp app;
        AppDelegate_iPhone &delegate = startWithAccount(app, Idiom::Phone);
        auto *home = qobject_cast<homeViewController *>(delegate.homeViewController());
        // On a phone, tapping the Web row presents a navigation controller whose top screen is the
        // web access screen.
        QVERIFY(app.probe().tapRow(home->myTableView(), {0, rowOf(home, homeViewController::Web)}));
        auto *shown = qobject_cast<NavigationController *>(delegate.navigationController()->presentedViewController());
        QVERIFY(shown);
        auto *screen = qobject_cast<webCommanderiPhone *>(shown->topViewController());
        QVERIFY(screen);
        QVERIFY(screen->leftBarButtonItem()); // Cancel closes it on a phone
        screen->cancel();
        // Dismissal is awaited for up to 30 seconds rather than checked at once.
        QTRY_VERIFY_WITH_TIMEOUT(!delegate.navigationController()->presentedViewController(), 30000);
    }

    void webButtonOpensAPopoverThatCancelsWhenClosed()
    {
        LaunchedApp app;
        AppDelegate_iPhone &delegate = startWithAccount(app, Idiom::Tablet);
        // On a tablet the Web button opens a popover of 500 by 600 instead of a presented screen.
        QVERIFY(app.probe().pressButton(QStringLiteral("Web")));
        Popover *popover = app.probe().popover();
        QVERIFY(popover);
        QCOMPARE(popover->contentSize(), QSize(500, 600));
        auto *shown = qobject_cast<NavigationController *>(popover->contentViewController());
        QVERIFY(shown);
        // QPointer because closing the popover may destroy the screen; the check after the tap
        // accepts either a destroyed screen or one marked cancelled.
        QPointer<webCommanderiPhone> screen = qobject_cast<webCommanderiPhone *>(shown->topViewController());
        QVERIFY(screen);
        // On a tablet the screen has no left button, so closing the popover is its way out.
        QVERIFY(!screen->leftBarButtonItem());
        QVERIFY(app.probe().tapOutsidePopover());
        QVERIFY(!screen || screen->isCancelled());
        // delegate.pop() must give nothing back, as the popover put nothing on the navigation
        // stack.
        QVERIFY(!delegate.pop());
    }

    void socialMediaRowPushesTheServiceList()
    {
        LaunchedApp app;
        AppDelegate_iPhone &delegate = startWithAccount(app, Idiom::Phone);
        auto *home = qobject_cast<homeViewController *>(delegate.homeViewController());
        QVERIFY(app.probe().tapRow(home->myTableView(), {0, rowOf(home, homeViewController::SocialMedia)}));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<SocialMediaTopLevelVC *>(delegate.navigationController()->topViewController()), 30000);
    }

    void facebookButtonPushesThePostScreen()
    {
        LaunchedApp app;
        AppDelegate_iPhone &delegate = startWithAccount(app, Idiom::Tablet);
        // A Facebook address is stored before the button is pressed, and the pushed screen must
        // then be in Facebook mode.
        delegate.defaults().set(QStringLiteral("fb_email"), QStringLiteral("wall@post.example.net"));
        QVERIFY(app.probe().pressButton(QStringLiteral("Facebook")));
        auto *post = qobject_cast<SocialMediaEntryVC *>(delegate.navigationController()->topViewController());
        QVERIFY(post);
        QCOMPARE(post->mode(), SocialMediaEntryVC::Facebook);
    }

    void sendPhotoStartsAMailWithTheAttachmentChoice()
    {
        LaunchedApp app;
        AppDelegate_iPhone &delegate = startWithAccount(app, Idiom::Phone);
        auto *home = qobject_cast<homeViewController *>(delegate.homeViewController());
        QVERIFY(app.probe().tapRow(home->myTableView(), {0, rowOf(home, homeViewController::SendPhoto)}));
        // The compose screen is awaited first and the action sheet afterwards, each for up to 30
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<composeMessageVC *>(delegate.navigationController()->topViewController()), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(app.probe().actionSheet(), 30000);
    }
};

QTEST_MAIN(tst_WebRoutes)
#include "tst_webroutes.moc"
