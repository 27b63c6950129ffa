#pragma once

#include "app/AppDelegate_iPhone.h"
#include "mail/AccountSetup.h"
#include "screens/settings/accountConfigView.h"
#include "support/FakeUrlOpener.h"
#include "support/TestEnvironment.h"
#include "support/UiProbe.h"
#include "ui/MainWindow.h"
#include "ui/TextField.h"

#include <QApplication>
#include <QTest>

#include <functional>
#include <memory>

// The program started as a person starts it, on a data folder of its own, and
// the touches a person makes on its screens. Earlier runs (an account made,
// defaults changed) are separate starts on the same folder.
class LaunchedApp
{
public:
    TestEnvironment env;
    std::unique_ptr<AppDelegate_iPhone> delegate;

    // A whole earlier run: start, do, quit.
    void earlierRun(const std::function<void(AppDelegate_iPhone &)> &step)
    {
        AppDelegate_iPhone earlier(env.environment(), Idiom::Phone);
        earlier.didFinishLaunching();
        step(earlier);
    }

    void earlierAccount(const QString &name, const QString &userName, const QString &password)
    {
        earlierRun([&](AppDelegate_iPhone &earlier) {
            QVERIFY(AccountSetup::createAccount(earlier.mailStore(), name, userName, password).isValid());
            QVERIFY(earlier.mocSave());
        });
    }

    AppDelegate_iPhone &launch(Idiom idiom = Idiom::Phone)
    {
        delegate = std::make_unique<AppDelegate_iPhone>(env.environment(), idiom);
        delegate->didFinishLaunching();
        // Text fields only hear of focus in an active window.
        QApplication::setActiveWindow(delegate->window());
        return *delegate;
    }

    UiProbe probe() const { return UiProbe(delegate->window()); }

    // The account screen shown over everything, in its navigation controller.
    accountConfigView *accountScreen() const
    {
        auto *shown = qobject_cast<NavigationController *>(delegate->navigationController()->presentedViewController());
        return shown ? qobject_cast<accountConfigView *>(shown->topViewController()) : nullptr;
    }

    // The first-run account screen comes a moment after the window.
    bool waitForAccountScreen() const
    {
        return QTest::qWaitFor([this] { return accountScreen() && accountScreen()->isVisible(); }, 30000);
    }

    // Opens the account screen as the settings do.
    accountConfigView *openAccountScreen() const
    {
        auto *screen = new accountConfigView(delegate->accountScreenServices());
        return delegate->navigationController()->presentViewController(new NavigationController(screen), false)
                   ? screen
                   : nullptr;
    }

    TextField *field(const QString &objectName) const
    {
        return accountScreen() ? accountScreen()->findChild<TextField *>(objectName) : nullptr;
    }

    static void tapInto(TextField *field)
    {
        QTest::mouseClick(field, Qt::LeftButton);
        QVERIFY(field->hasFocus());
    }

    static void type(TextField *field, const QString &text)
    {
        if (!field->hasFocus())
            tapInto(field);
        field->end(false);
        QTest::keyClicks(field, text);
    }

    static void erase(TextField *field)
    {
        if (!field->hasFocus())
            tapInto(field);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
    }

    void fillAccount(const QString &name, const QString &userName, const QString &password) const
    {
        type(field(QStringLiteral("nameField")), name);
        type(field(QStringLiteral("userNameField")), userName);
        type(field(QStringLiteral("passwordField")), password);
    }
};
