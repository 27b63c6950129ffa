/*
 * Drives AlertView and ActionSheet inside a phone MainWindow whose root is a NavigationController;
 * init makes a fresh window for each test and cleanup deletes it. Buttons are pressed through
 * UiProbe or by keys sent to the window. The recorders log each delegate call as a line of text,
 * so a test can compare the calls and their order at once. The tests fix the button numbering
 * (cancel first in alerts, destructive first and cancel last in sheets), a click reported before
 * its dismissal, and which keys answer. They also check that the keyboard stays in the topmost
 * overlay or presented screen and returns afterwards to the field that had it.
 */
#include "support/UiProbe.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/MainWindow.h"
#include "ui/NavigationController.h"
#include "ui/Popover.h"
#include "ui/ViewController.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Logs each alert delegate call as text; the click line carries the alert's tag, which tells which
// alert answered.
struct AlertRecorder : AlertViewDelegate
{
    QStringList events;
    void clickedButtonAtIndex(AlertView *alert, int index) override
    {
        events << QStringLiteral("clicked %1 tag %2").arg(index).arg(alert->tag());
    }
    void didDismissWithButtonIndex(AlertView *, int index) override
    {
        events << QStringLiteral("dismissed %1").arg(index);
    }
};

// The same log for action sheets, without a tag.
struct SheetRecorder : ActionSheetDelegate
{
    QStringList events;
    void clickedButtonAtIndex(ActionSheet *, int index) override { events << QStringLiteral("clicked %1").arg(index); }
    void didDismissWithButtonIndex(ActionSheet *, int index) override
    {
        events << QStringLiteral("dismissed %1").arg(index);
    }
};

// A key pressed on the keyboard: it goes to whatever has the focus.
void pressKey(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    // The key goes to the window, and Qt sends it on to the window's focus widget as it would a
    // real key; a widget target would skip that routing.
    QTest::keyClick(window->windowHandle(), key, modifiers);
}

} // namespace

class AlertsTest : public QObject
{
    Q_OBJECT

private:
    // Made anew by init and deleted by cleanup, so each test starts from a fresh window.
    MainWindow *window = nullptr;

private Q_SLOTS:
    void init()
    {
        window = new MainWindow(Idiom::Phone);
        window->setRootViewController(new NavigationController(new ViewController));
        window->show();
        QApplication::setActiveWindow(window);
        // The tests read QApplication::focusWidget, which follows the active window, so init waits
        // for activation.
        QVERIFY(QTest::qWaitForWindowActive(window));
    }

    void cleanup()
    {
        delete window;
        window = nullptr;
    }

    // titlesByIndex lists the titles by button index, and an index of -1 means there is no such
    // button. Alerts number the cancel first, then the other titles, then those added with
    // addButton: in "added after cancel", Ok is 0, Hide Warning 1 and More 2.
    void alertNumbering_data()
    {
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("titlesByIndex");
        QTest::addColumn<int>("cancelIndex");
        QTest::addColumn<int>("firstOther");

        QTest::newRow("cancel only") << "OK" << QStringList{} << QStringList{} << QStringList{"OK"} << 0 << -1;
        QTest::newRow("cancel and other") << "OK" << QStringList{"Don't Show Again"} << QStringList{}
                                          << QStringList{"OK", "Don't Show Again"} << 0 << 1;
        // An empty cancel title gives no cancel button, so cancelButtonIndex is -1 and the others
        // start at 0.
        QTest::newRow("others without cancel") << "" << QStringList{"A", "B"} << QStringList{}
                                               << QStringList{"A", "B"} << -1 << 0;
        QTest::newRow("added after cancel") << "Ok" << QStringList{"Hide Warning"} << QStringList{"More"}
                                            << QStringList{"Ok", "Hide Warning", "More"} << 0 << 1;
    }

    void alertNumbering()
    {
        QFETCH(QString, cancel);
        QFETCH(QStringList, others);
        QFETCH(QStringList, added);
        QFETCH(QStringList, titlesByIndex);
        QFETCH(int, cancelIndex);
        QFETCH(int, firstOther);

        auto *alert = new AlertView(QStringLiteral("Title"), QStringLiteral("Message"), nullptr, cancel, others);
        for (const QString &title : added)
            alert->addButton(title);
        QCOMPARE(alert->cancelButtonIndex(), cancelIndex);
        QCOMPARE(alert->firstOtherButtonIndex(), firstOther);
        QCOMPARE(alert->numberOfButtons(), int(titlesByIndex.size()));
        // This alert stays showing while the loop shows and answers others over it; it is
        // dismissed from code at the end.
        alert->show(window);

        // Pressing each title by the probe answers with that title's index.
        for (int index = 0; index < titlesByIndex.size(); ++index) {
            // A fresh alert for each title, as a press answers and dismisses the alert it lands
            // on.
            auto *shown = new AlertView(QStringLiteral("Title"), QString(), nullptr, cancel, others);
            for (const QString &title : added)
                shown->addButton(title);
            // The spy reads AlertView's clickedButtonAtIndex signal, whose first argument is the
            // index.
            QSignalSpy clicked(shown, &AlertView::clickedButtonAtIndex);
            shown->show(window);
            QVERIFY(UiProbe(window).pressAlertButton(titlesByIndex[index]));
            QCOMPARE(clicked.count(), 1);
            QCOMPARE(clicked.first().first().toInt(), index);
        }
        // The probe reads the titles of the alert shown before the loop, in index order.
        QCOMPARE(UiProbe(window).alertButtonTitles(), titlesByIndex);
        alert->dismissWithClickedButtonIndex(0, false);
    }

    void alertPressReportsClickThenDismissalAndGoes()
    {
        AlertRecorder recorder;
        QPointer<AlertView> alert = new AlertView(QStringLiteral("Additional Configuration Needed"),
                                                  QStringLiteral("You need to select your connection type next."),
                                                  &recorder, QStringLiteral("OK"));
        // The tag is echoed in the click line, which shows that the delegate got this alert.
        alert->setTag(300);
        alert->show(window);

        UiProbe probe(window);
        QCOMPARE(probe.alert(), alert.data());
        QCOMPARE(probe.alert()->title(), QStringLiteral("Additional Configuration Needed"));
        QVERIFY(probe.pressAlertButton(QStringLiteral("OK")));
        // The click is reported before the dismissal, both with index 0.
        QCOMPARE(recorder.events, (QStringList{"clicked 0 tag 300", "dismissed 0"}));
        // After the press the probe sees no alert, and a second press finds no button.
        QVERIFY(!probe.alert());
        QVERIFY(!probe.pressAlertButton(QStringLiteral("OK")));
        // Runs the pending deferred deletions, after which the QPointer shows that the alert
        // deleted itself.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(alert.isNull());
    }

    void alertDismissedFromCodeReportsOnlyDismissal()
    {
        AlertRecorder recorder;
        auto *alert = new AlertView(QStringLiteral("Switching"), QString(), &recorder, QStringLiteral("Ok"),
                                    {QStringLiteral("Hide Warning")});
        alert->show(window);
        // Index 2 is past the last button (Ok is 0, Hide Warning 1), yet it is reported as given.
        // There is no click line, since nothing was pressed.
        alert->dismissWithClickedButtonIndex(2, false);
        QCOMPARE(recorder.events, QStringList{"dismissed 2"});
        // A second dismissal adds nothing to the log.
        alert->dismissWithClickedButtonIndex(2, false);
        QCOMPARE(recorder.events, QStringList{"dismissed 2"});
    }

    void alertDelegateDestroyedFirstIsNotCalled()
    {
        // A delegate that is also a QObject; it is deleted while its alert still shows.
        struct ScreenDelegate : QObject, AlertViewDelegate
        {
            int *calls;
            explicit ScreenDelegate(int *c) : calls(c) {}
            void clickedButtonAtIndex(AlertView *, int) override { ++*calls; }
        };
        int calls = 0;
        auto *screen = new ScreenDelegate(&calls);
        auto *alert = new AlertView(QStringLiteral("Error"), QString(), screen, QStringLiteral("Ok"));
        alert->show(window);
        delete screen;
        // The press still answers the alert, but no call reaches the deleted delegate.
        QVERIFY(UiProbe(window).pressAlertButton(QStringLiteral("Ok")));
        QCOMPARE(calls, 0);
    }

    // Sheets number the destructive title first, then the others and those added, with the cancel
    // last: in "added stay before cancel", File is 0, Photo from Camera Roll 1, Photo from Camera
    // 2 and Cancel 3.
    void actionSheetNumbering_data()
    {
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("destructive");
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("titlesByIndex");
        QTest::addColumn<int>("destructiveIndex");
        QTest::addColumn<int>("cancelIndex");

        QTest::newRow("destructive and cancel")
            << "Cancel" << "Send/Receive Mail" << QStringList{} << QStringList{}
            << QStringList{"Send/Receive Mail", "Cancel"} << 0 << 1;
        QTest::newRow("destructive, other, cancel")
            << "Continue Editing" << "Exit, Save Draft" << QStringList{"Exit"} << QStringList{}
            << QStringList{"Exit, Save Draft", "Exit", "Continue Editing"} << 0 << 2;
        QTest::newRow("others then cancel")
            << "Cancel" << "" << QStringList{"File", "Photo from Camera Roll"} << QStringList{}
            << QStringList{"File", "Photo from Camera Roll", "Cancel"} << -1 << 2;
        QTest::newRow("added stay before cancel")
            << "Cancel" << "" << QStringList{"File", "Photo from Camera Roll"} << QStringList{"Photo from Camera"}
            << QStringList{"File", "Photo from Camera Roll", "Photo from Camera", "Cancel"} << -1 << 3;
        // An empty cancel title gives no cancel button, so cancelButtonIndex is -1.
        QTest::newRow("no cancel") << "" << "Replace" << QStringList{"Keep"} << QStringList{}
                                   << QStringList{"Replace", "Keep"} << 0 << -1;
    }

    void actionSheetNumbering()
    {
        QFETCH(QString, cancel);
        QFETCH(QString, destructive);
        QFETCH(QStringList, others);
        QFETCH(QStringList, added);
        QFETCH(QStringList, titlesByIndex);
        QFETCH(int, destructiveIndex);
        QFETCH(int, cancelIndex);

        // A fresh sheet and recorder for each title, as each press dismisses its sheet; the
        // recorder lives until after that press.
        for (int index = 0; index < titlesByIndex.size(); ++index) {
            SheetRecorder recorder;
            auto *sheet = new ActionSheet(QStringLiteral("Title"), &recorder, cancel, destructive, others);
            for (const QString &title : added)
                sheet->addButton(title);
            QCOMPARE(sheet->destructiveButtonIndex(), destructiveIndex);
            QCOMPARE(sheet->cancelButtonIndex(), cancelIndex);
            sheet->showInView(window);
            // The probe reads the titles in index order, so this also checks the shown order.
            QCOMPARE(UiProbe(window).actionSheetButtonTitles(), titlesByIndex);
            QVERIFY(UiProbe(window).pressActionSheetButton(titlesByIndex[index]));
            QCOMPARE(recorder.events, (QStringList{QStringLiteral("clicked %1").arg(index),
                                                   QStringLiteral("dismissed %1").arg(index)}));
        }
    }

    void actionSheetOutsideTapCancelsOnlyWhenAnchored()
    {
        SheetRecorder inView;
        auto *phoneSheet = new ActionSheet(QStringLiteral("Send/Receive Mail"), &inView, QStringLiteral("Cancel"),
                                           QStringLiteral("Send/Receive Mail"));
        phoneSheet->showInView(window);
        // A click at the sheet's top-left corner is ignored: nothing is reported, and the probe
        // still finds the sheet.
        QTest::mouseClick(phoneSheet, Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(inView.events.isEmpty());
        QCOMPARE(UiProbe(window).actionSheet(), phoneSheet);
        // Dismissed from code, so the next sheet is the only one showing.
        phoneSheet->dismissWithClickedButtonIndex(phoneSheet->cancelButtonIndex(), false);

        SheetRecorder anchored;
        auto *tabletSheet = new ActionSheet(QStringLiteral("Message options"), &anchored, QStringLiteral("Cancel"),
                                            QString(), {QStringLiteral("Reply"), QStringLiteral("Forward")});
        // Anchored to a rect of the window, as a tablet shows it.
        tabletSheet->showFromRect(QRect(10, 10, 40, 30), window, true);
        QTest::mouseClick(tabletSheet, Qt::LeftButton, {}, QPoint(window->width() - 2, window->height() - 2));
        // The outside click answers with the cancel index: Reply is 0, Forward 1 and Cancel 2.
        QCOMPARE(anchored.events, (QStringList{"clicked 2", "dismissed 2"}));
        QVERIFY(!UiProbe(window).actionSheet());
    }

    void buttonsUnderAnAlertCannotBePressed()
    {
        auto *root = qobject_cast<NavigationController *>(window->rootViewController());
        int saved = 0;
        auto *save = new BarButtonItem(QStringLiteral("Save"));
        connect(save, &BarButtonItem::triggered, this, [&] { ++saved; });
        root->topViewController()->setRightBarButtonItem(save);
        auto *alert = new AlertView(QStringLiteral("Account Config"), QString(), nullptr, QStringLiteral("Ok"));
        alert->show(window);

        UiProbe probe(window);
        // While the alert shows, the probe cannot press Save under it; Ok answers the alert, Save
        // then works again, and it is counted once.
        QVERIFY(!probe.pressButton(QStringLiteral("Save")));
        QVERIFY(probe.pressButton(QStringLiteral("Ok")));
        QVERIFY(probe.pressButton(QStringLiteral("Save")));
        QCOMPARE(saved, 1);
    }

    // Keys answer as in a desktop dialog. answered -1: nothing is pressed and the
    // overlay stays.
    void keysAnswerLikeADialog_data()
    {
        QTest::addColumn<bool>("sheet");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("destructive");
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("answered");

        // With Cancel and Delete, an alert's Return presses Delete (1) and Escape presses Cancel
        // (0); with one button, both keys press it. A sheet with Exit, Save Draft (0), Exit (1)
        // and Continue Editing (2) presses Exit on Return and the cancel (2) on Escape.
        const QStringList remove{"Delete"};
        QTest::newRow("alert: Return presses the other button") << false << "Cancel" << "" << remove
                                                                << int(Qt::Key_Return) << 1;
        QTest::newRow("alert: keypad Enter too") << false << "Cancel" << "" << remove << int(Qt::Key_Enter) << 1;
        QTest::newRow("alert: Escape cancels") << false << "Cancel" << "" << remove << int(Qt::Key_Escape) << 0;
        QTest::newRow("alert with one button: Return") << false << "OK" << "" << QStringList{}
                                                       << int(Qt::Key_Return) << 0;
        QTest::newRow("alert with one button: Escape") << false << "OK" << "" << QStringList{}
                                                       << int(Qt::Key_Escape) << 0;
        // With no cancel button, Escape has nothing to press and the alert stays.
        QTest::newRow("alert without cancel: Escape has nothing to press")
            << false << "" << "" << QStringList{"Keep", "Replace"} << int(Qt::Key_Escape) << -1;
        QTest::newRow("sheet: Return presses the first other button")
            << true << "Continue Editing" << "Exit, Save Draft" << QStringList{"Exit"} << int(Qt::Key_Return) << 1;
        QTest::newRow("sheet: Escape cancels") << true << "Continue Editing" << "Exit, Save Draft"
                                               << QStringList{"Exit"} << int(Qt::Key_Escape) << 2;
        // Delete Draft is 0 and Cancel 1: with no other button, Return presses Cancel, never the
        // destructive one.
        QTest::newRow("sheet: a destructive button is not the default")
            << true << "Cancel" << "Delete Draft" << QStringList{} << int(Qt::Key_Return) << 1;
    }

    void keysAnswerLikeADialog()
    {
        QFETCH(bool, sheet);
        QFETCH(QString, cancel);
        QFETCH(QString, destructive);
        QFETCH(QStringList, others);
        QFETCH(int, key);
        QFETCH(int, answered);

        AlertRecorder alerts;
        SheetRecorder sheets;
        // The ButtonOverlay base serves both kinds; the QPointer goes null if the overlay is
        // deleted after it answers.
        QPointer<ButtonOverlay> overlay;
        if (sheet) {
            auto *actionSheet = new ActionSheet(QStringLiteral("Draft"), &sheets, cancel, destructive, others);
            actionSheet->showInView(window);
            overlay = actionSheet;
        } else {
            auto *alert = new AlertView(QStringLiteral("Delete?"), QString(), &alerts, cancel, others);
            alert->show(window);
            overlay = alert;
        }
        // The overlay takes the focus as it shows, so the key goes to it.
        QVERIFY(overlay->isAncestorOf(QApplication::focusWidget()));
        pressKey(window, Qt::Key(key));

        // Copied after the key, so the list holds what the key did.
        const QStringList events = sheet ? sheets.events : alerts.events;
        if (answered < 0) {
            QVERIFY(events.isEmpty());
            QVERIFY(overlay->isShowing());
            // Dismissed from code, since no key answered it.
            overlay->dismissWithClickedButtonIndex(0, false);
            return;
        }
        // Only the first two words are compared, which drops the tag that an alert line adds:
        // "clicked 1 tag 0" becomes "clicked 1".
        QCOMPARE(events.value(0).section(QLatin1Char(' '), 0, 1), QStringLiteral("clicked %1").arg(answered));
        // The overlay is either gone or no longer showing.
        QVERIFY(!overlay || !overlay->isShowing());
    }

    // Tab goes round the alert's buttons and never to the screen beneath; Return
    // presses the button Tab reached; the focus then goes back where it was.
    void keyboardStaysInsideTheAlert()
    {
        auto *field = new QLineEdit(window->rootViewController());
        field->setObjectName(QStringLiteral("fieldBehind"));
        field->show();
        field->setFocus();
        // The field behind the alert has the focus before the alert shows.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));

        AlertRecorder recorder;
        auto *alert = new AlertView(QStringLiteral("Forecast"), QStringLiteral("Not for navigation."), &recorder,
                                    QStringLiteral("Cancel"), {QStringLiteral("Agree")});
        alert->show(window);
        // The other button, Agree at index 1, is the default and takes the first focus.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(alert->button(1)));
        // Five Tabs and then five Shift+Tabs, each checked to stay inside the alert; Shift+Tab
        // arrives as Key_Backtab.
        for (Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers{}, Qt::KeyboardModifiers{Qt::ShiftModifier}}) {
            for (int step = 0; step < 5; ++step) {
                pressKey(window, modifiers ? Qt::Key_Backtab : Qt::Key_Tab, modifiers);
                QVERIFY2(alert->isAncestorOf(QApplication::focusWidget()),
                         qPrintable(QApplication::focusWidget()->objectName()));
            }
        }
        // The ten presses, five each way, end back on Agree, so one more Tab lands on Cancel.
        pressKey(window, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(alert->button(0)));
        // Return presses the button Tab reached, Cancel, not the default Agree.
        pressKey(window, Qt::Key_Return);
        QCOMPARE(recorder.events, (QStringList{"clicked 0 tag 0", "dismissed 0"}));
        // The focus goes back to the field that had it before the alert.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
    }

    // An alert that comes up while the window is in the background (the
    // program starting behind another window) gives the focus back to the
    // field that had it, once the user comes back and answers it.
    void alertShownInTheBackgroundGivesTheFocusBack()
    {
        auto *cancel = new QPushButton(QStringLiteral("Cancel"), window->rootViewController());
        cancel->show();
        auto *field = new QLineEdit(window->rootViewController());
        field->show();
        field->setFocus();
        // Another window takes the activation, so the main window loses the focus with the field
        // as its focus widget.
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(QApplication::focusWidget() != field);

        auto *alert = new AlertView(QStringLiteral("Account Config"), QStringLiteral("Enter your name."), nullptr,
                                    QStringLiteral("Ok"));
        alert->show(window);
        // The user comes back: the window is activated again before the key.
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        pressKey(window, Qt::Key_Return);
        // QTRY_COMPARE waits, because the focus comes back through events after the alert goes.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
    }

    // Keys reach a window that was never activated (a bare X server has no
    // window manager to do it): an alert answered there still gives the
    // focus back to the field under it, never to the Cancel beside it.
    void alertAnsweredInAnInactiveWindowGivesTheFocusBack()
    {
        auto *cancel = new QPushButton(QStringLiteral("Cancel"), window->rootViewController());
        cancel->show();
        auto *field = new QLineEdit(window->rootViewController());
        field->show();
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        QVERIFY(QTest::qWaitForWindowActive(&other));
        // setFocus while the window is inactive makes the field the window's focus widget without
        // giving it the application's focus.
        field->setFocus();

        auto *alert = new AlertView(QStringLiteral("Account Config"), QStringLiteral("Enter your name."), nullptr,
                                    QStringLiteral("Ok"));
        alert->show(window);
        // The window is still inactive, yet the key sent to its handle reaches the alert.
        QVERIFY(!window->isActiveWindow());
        pressKey(window, Qt::Key_Return);
        // Waits until findChild finds no AlertView in the window.
        QTRY_VERIFY(!window->findChild<AlertView *>());
        // The window's own focus widget is checked, since QApplication::focusWidget follows the
        // active window.
        QCOMPARE(window->focusWidget(), static_cast<QWidget *>(field));
    }

    // A question whose other answer cannot be undone: Return and the first
    // focus are on Cancel.
    void cancelCanBeTheDefault()
    {
        AlertRecorder recorder;
        auto *alert = new AlertView(QStringLiteral("Delete for good?"), QStringLiteral("7 messages will be deleted."),
                                    &recorder, QStringLiteral("Cancel"), {QStringLiteral("Delete")});
        // Cancel becomes the default, so it takes the first focus and Return presses it.
        alert->setDefaultButtonIndex(alert->cancelButtonIndex());
        alert->show(window);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(alert->button(0)));
        pressKey(window, Qt::Key_Return);
        QCOMPARE(recorder.events, (QStringList{"clicked 0 tag 0", "dismissed 0"}));
    }

    // An alert shown while a screen is being presented (a first start's help)
    // keeps the keyboard: the screen coming up under it does not take the
    // focus, and neither Tab nor typing reaches its fields.
    void alertKeepsTheKeyboardFromAScreenPresentedUnderIt()
    {
        QPointer<AlertView> alert = new AlertView(QStringLiteral("Account Config"), QStringLiteral("Enter your account."),
                                                  nullptr, QStringLiteral("Ok"));
        alert->show(window);
        auto *screen = new ViewController;
        auto *layout = new QVBoxLayout(screen);
        auto *name = new QLineEdit(screen);
        name->setObjectName(QStringLiteral("name"));
        layout->addWidget(name);
        auto *root = qobject_cast<NavigationController *>(window->rootViewController());
        // The screen is presented after the alert and comes up under it.
        QVERIFY(root->presentViewController(new NavigationController(screen), false));
        QVERIFY(alert->isAncestorOf(QApplication::focusWidget()));
        // Even a focus given to the screen's field as if by a mouse click stays in the alert.
        name->setFocus(Qt::MouseFocusReason);
        QVERIFY(alert->isAncestorOf(QApplication::focusWidget()));
        for (int step = 0; step < 4; ++step) {
            pressKey(window, Qt::Key_Tab);
            QVERIFY(alert->isAncestorOf(QApplication::focusWidget()));
        }
        // Typed into whatever has the focus; the name field stays empty, so the typing went to the
        // alert.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ann"));
        QVERIFY(name->text().isEmpty());
        pressKey(window, Qt::Key_Return);
        // Return answers the alert.
        QVERIFY(!alert || !alert->isShowing());
        // Once the alert is gone the screen has the keyboard.
        QVERIFY(screen->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == screen);
    }

    // A screen presented from a popover covers the whole window: Tab goes
    // round it only, never to the list that lies hidden behind it, and it
    // gives the focus back to the popover when it goes.
    void screenPresentedOverTheWindowHoldsTab()
    {
        auto *root = qobject_cast<NavigationController *>(window->rootViewController());
        // A button on the root screen: the popover is anchored to it, and the presented screen
        // hides it.
        auto *behind = new QPushButton(QStringLiteral("Connection"), root->topViewController());
        behind->show();
        auto *chooser = new ViewController;
        auto *chooserLayout = new QVBoxLayout(chooser);
        auto *configure = new QPushButton(QStringLiteral("Configure device"), chooser);
        chooserLayout->addWidget(configure);
        QPointer<Popover> popover = new Popover(new NavigationController(chooser), window);
        QVERIFY(popover->presentFromRect(QRect(10, 10, 20, 20), behind, false));
        // The popover's button has the focus before the device screen is presented, and the focus
        // must come back to it.
        configure->setFocus(Qt::TabFocusReason);

        auto *device = new ViewController;
        auto *deviceLayout = new QVBoxLayout(device);
        auto *address = new QLineEdit(device);
        auto *save = new QPushButton(QStringLiteral("Save"), device);
        deviceLayout->addWidget(address);
        deviceLayout->addWidget(save);
        // Presented from the popover's content, so it covers the whole window, popover included.
        QVERIFY(chooser->presentViewController(new NavigationController(device), false));
        QVERIFY(device->navigationController()->isAncestorOf(QApplication::focusWidget())
                || QApplication::focusWidget() == device->navigationController());
        QSet<QWidget *> reached;
        // Six Tabs, each checked to stay in the device screen, must together reach both its
        // address field and Save.
        for (int step = 0; step < 6; ++step) {
            pressKey(window, Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            QVERIFY2(device->isAncestorOf(focus), focus ? qPrintable(focus->objectName()) : "no focus");
            reached << focus;
        }
        QVERIFY(reached.contains(address));
        QVERIFY(reached.contains(save));
        // Clicking what lies behind does not take the keyboard either.
        behind->setFocus(Qt::MouseFocusReason);
        QVERIFY(device->isAncestorOf(QApplication::focusWidget()));

        // Dismissing the device screen gives the focus back to the popover's button, and the
        // popover still shows.
        device->dismissViewController(false);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(configure));
        QVERIFY(popover->isShowing());
        popover->dismiss(false);
    }

    void alertStaysAboveScreenPresentedAfterIt()
    {
        auto *alert = new AlertView(QStringLiteral("Can't save"), QStringLiteral("Operation could not be completed"),
                                    nullptr, QStringLiteral("Ok"));
        alert->show(window);
        auto *root = qobject_cast<NavigationController *>(window->rootViewController());
        QVERIFY(root->presentViewController(new ViewController, false));
        // childAt gives the topmost visible child at the centre. It must be the alert or part of
        // it, so the screen presented later lies under the alert.
        QWidget *atCentre = window->childAt(window->rect().center());
        QVERIFY(atCentre);
        QVERIFY(atCentre == alert || alert->isAncestorOf(atCentre));
    }
};

// Runs every private slot, with init before each one and cleanup after.
QTEST_MAIN(AlertsTest)
#include "tst_alerts.moc"
