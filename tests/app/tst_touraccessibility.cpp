/*
 * Drives the app to each stop of a ScreenTour, in phone and tablet layouts, and checks at each
 * stop how the screen reads for a screen reader and answers the keyboard. The three data-driven
 * tests follow one shape: the data slot lists rows, the test finds the stop, and ScreenTour::visit
 * runs the checks in a callback while the screen is up. When the stop cannot be reached, visit
 * returns false and explains why. The anonymous-namespace helpers find a stop by name, spy on
 * every button's clicks, and gather a screen's bar items, so a test can prove that a key pressed
 * nothing.
 */
#include "support/AccessibilityAudit.h"
#include "support/ScreenTour.h"
#include "ui/BarButtonItem.h"
#include "ui/MainWindow.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

// Lets Idiom serve as a QTest data column type and be read back with QFETCH.
Q_DECLARE_METATYPE(Idiom)

namespace {

// Returns the first stop whose name matches, or null when no stop has that name, so callers must
// check before dereferencing.
const ScreenTour::Stop *stopNamed(const QString &name)
{
    const QList<ScreenTour::Stop> &stops = ScreenTour::stops();
    const auto found = std::find_if(stops.cbegin(), stops.cend(), [&](const auto &s) { return s.name == name; });
    return found != stops.cend() ? &*found : nullptr;
}

// One spy on every button of the window, to see what a key pressed.
std::vector<std::unique_ptr<QSignalSpy>> clickSpies(QWidget *window)
{
    // Only buttons that exist at this moment are watched; a button created after the call gets no
    // spy. The spies are heap-held because QSignalSpy cannot be copied.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
        spies.push_back(std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked));
    return spies;
}

QList<BarButtonItem *> barItems(ViewController *screen)
{
    // Gathers the toolbar items plus the left and right bar items; either slot may be empty.
    QList<BarButtonItem *> items = screen->toolbarItems();
    items << screen->leftBarButtonItem() << screen->rightBarButtonItem();
    // Drops the null entries left by a missing left or right item, and any null toolbar entries,
    // so callers can dereference every item.
    items.removeAll(nullptr);
    return items;
}

} // namespace

// Every screen of the tour, in both layouts, as a screen reader and a keyboard
// meet it: every control named in words, no invisible characters, and Tab
// going the way the eye reads.
class TourAccessibilityTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyScreenReadsWellAndTabsInOrder_data()
    {
        // Each row holds a layout and the stop's index into ScreenTour::stops(); the test reads
        // the stop back by that index.
        QTest::addColumn<Idiom>("idiom");
        QTest::addColumn<int>("stop");
        for (Idiom idiom : {Idiom::Phone, Idiom::Tablet}) {
            const QList<ScreenTour::Stop> &stops = ScreenTour::stops();
            for (int i = 0; i < stops.size(); ++i) {
                // Stops that are not part of a layout get no row for it, so row counts differ per
                // layout.
                if (ScreenTour::isIn(stops[i], idiom))
                    QTest::addRow("%s-%s", qPrintable(ScreenTour::layoutName(idiom)), qPrintable(stops[i].name))
                        << idiom << i;
            }
        }
    }

    void everyScreenReadsWellAndTabsInOrder()
    {
        QFETCH(Idiom, idiom);
        QFETCH(int, stop);
        QStringList found;
        QString why;
        // The audit runs over the whole window while the stop is shown; its findings outlive the
        // callback through the captured list.
        const bool reached = ScreenTour::visit(ScreenTour::stops().at(stop), idiom,
                                               [&](const ScreenTour::Visit &visit) {
                                                   found = AccessibilityAudit::findings(visit.app.delegate->window());
                                               },
                                               &why);
        QVERIFY2(reached, qPrintable(why));
        // Each finding becomes one line of the failure message.
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }

    // A screen opens with the keyboard where its work starts: a screen for
    // typing in its first field, the others on what they show; never on
    // Cancel. A Return pressed at once presses no button and leaves the
    // screen open.
    void screensOpenWhereTheirWorkStarts_data()
    {
        QTest::addColumn<Idiom>("idiom");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("focus");
        // Each row names a stop, the object name of the ViewController expected on screen, and the
        // object name of the widget that should hold focus. Every row runs in both layouts, which
        // gives 16 rows.
        const struct
        {
            const char *stop;
            const char *screen;
            const char *focus;
        } rows[] = {
            {"registration", "accountConfigView", "nameField"},
            {"account", "accountConfigView", "nameField"},
            {"weather-station-editor", "weatherStationDetailVC", "nameField"},
            {"connection-detail", "connectionDetailVC", "IPAddress1"},
            {"connection-detection", "autoConfigViewController", "resultsView"},
            {"mail-compose", "composeMessageVC", "field0"},
            {"mail-draft", "composeMessageVC", "field0"},
            {"web", "webCommanderiPhone", "statusTextView"},
        };
        for (Idiom idiom : {Idiom::Phone, Idiom::Tablet}) {
            for (const auto &row : rows)
                QTest::addRow("%s-%s", qPrintable(ScreenTour::layoutName(idiom)), row.stop)
                    << idiom << row.stop << row.screen << row.focus;
        }
    }

    void screensOpenWhereTheirWorkStarts()
    {
        QFETCH(Idiom, idiom);
        QFETCH(QString, stop);
        QFETCH(QString, screen);
        QFETCH(QString, focus);
        const ScreenTour::Stop *found = stopNamed(stop);
        // Fails with the stop's name when the table names a stop the tour does not have.
        QVERIFY2(found, qPrintable(stop));
        // Set only at the end of the callback. A failing QVERIFY or QCOMPARE inside the lambda
        // returns only from the lambda, so the outer check on this flag catches it, and also
        // catches a visit that never ran the callback.
        bool checked = false;
        QString why;
        const bool reached = ScreenTour::visit(*found, idiom, [&](const ScreenTour::Visit &visit) {
            QWidget *window = visit.app.delegate->window();
            // Held in a QPointer so that, if the screen is deleted after Return, the later check
            // sees null instead of a dangling pointer.
            const QPointer<ViewController> shown = window->findChild<ViewController *>(screen);
            QVERIFY(shown && shown->isVisible());
            QWidget *focused = QApplication::focusWidget();
            // Focus must be inside the shown screen and not merely somewhere in the window; the
            // message names the focused widget, or "nothing".
            QVERIFY2(focused && shown->isAncestorOf(focused),
                     qPrintable(focused ? focused->objectName() : QStringLiteral("nothing")));
            QCOMPARE(focused->objectName(), focus);

            // Every spy is created before the key press, so any click or trigger it causes is
            // counted.
            const auto clicks = clickSpies(window);
            const QList<BarButtonItem *> items = barItems(shown);
            std::vector<std::unique_ptr<QSignalSpy>> triggered;
            for (BarButtonItem *item : std::as_const(items))
                triggered.push_back(std::make_unique<QSignalSpy>(item, &BarButtonItem::triggered));

            QTest::keyClick(focused, Qt::Key_Return);
            // Lets work queued by the key press run before the results are checked.
            ScreenTour::Guide::settle();
            QVERIFY(shown && shown->isVisible());
            // Return must trigger no bar item, Cancel included, and click no button anywhere in
            // the window.
            for (const auto &spy : triggered)
                QCOMPARE(spy->size(), 0);
            for (const auto &spy : clicks)
                QCOMPARE(spy->size(), 0);
            checked = true;
        }, &why);
        QVERIFY2(reached, qPrintable(why));
        QVERIFY(checked);
    }

    // Return in a field of these screens goes on to the next single-line
    // field, and from the last one presses the screen's default, or stays
    // there where the screen has none to press unasked. It presses nothing
    // else (never Cancel, never a button that spends the link), and what was
    // typed stays.
    void returnMovesOnThroughTheFieldsToTheDefault_data()
    {
        QTest::addColumn<Idiom>("idiom");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("screen");
        // The fields in the order Return goes through them, and what is typed in each.
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("typed");
        // The item Return presses from the last field; none: it stays there.
        QTest::addColumn<QString>("pressed");
        // Fields and typed texts pair up by index, so both lists must be the same length. An empty
        // pressed means the screen has no default item and Return from the last field just stays
        // there.
        QTest::newRow("SMS notice") << Idiom::Phone << "account-sms" << "textSettingsVC" << QStringList{"number"}
                                    << QStringList{"8816 1234 5678"} << "Save";
        QTest::newRow("remote fetch") << Idiom::Tablet << "account-remote-fetch" << "remoteFetchControlVC"
                                      << QStringList{"numberToFetch"} << QStringList{"12"} << "Done";
        QTest::newRow("images") << Idiom::Tablet << "settings-images" << "ImageSettingsVC" << QStringList{"pixels"}
                                << QStringList{"640"} << QString();
        QTest::newRow("social media") << Idiom::Tablet << "settings-social" << "SocialMediaSettingsVC"
                                      << QStringList{"fbemail"} << QStringList{"posts@social.example"} << QString();
        // Traced: Return in nameField moves focus to latitudeField, then to longitudeField, and
        // from there presses Save.
        QTest::newRow("station editor") << Idiom::Tablet << "weather-station-editor" << "weatherStationDetailVC"
                                        << QStringList{"nameField", "latitudeField", "longitudeField"}
                                        << QStringList{"Kestrel Point", "12", "34"} << "Save";
        QTest::newRow("position") << Idiom::Phone << "weather-position" << "findLocationVC"
                                  << QStringList{"latitudeField", "longitudeField"} << QStringList{"12", "34"}
                                  << QString();
    }

    void returnMovesOnThroughTheFieldsToTheDefault()
    {
        QFETCH(Idiom, idiom);
        QFETCH(QString, stop);
        QFETCH(QString, screen);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, typed);
        QFETCH(QString, pressed);
        const ScreenTour::Stop *found = stopNamed(stop);
        QVERIFY2(found, qPrintable(stop));
        bool checked = false;
        QString why;
        const bool reached = ScreenTour::visit(*found, idiom, [&](const ScreenTour::Visit &visit) {
            QWidget *window = visit.app.delegate->window();
            const QPointer<ViewController> shown = window->findChild<ViewController *>(screen);
            QVERIFY(shown && shown->isVisible());
            QList<TextField *> inOrder;
            for (const QString &name : std::as_const(fields)) {
                // Fields are looked up under the shown screen only; a missing one fails with its
                // name.
                inOrder << shown->findChild<TextField *>(name);
                QVERIFY2(inOrder.last(), qPrintable(name));
            }

            // Every control of the window and every item of the screen, to see what Return presses.
            const auto clicks = clickSpies(window);
            const QList<BarButtonItem *> items = barItems(shown);
            BarButtonItem *defaultItem = nullptr;
            std::vector<std::unique_ptr<QSignalSpy>> othersTriggered;
            for (BarButtonItem *item : std::as_const(items)) {
                // An item must be the default exactly when its title equals the expected one, so a
                // second default, or one with the wrong title, fails here.
                QCOMPARE(item->isDefault(), item->title() == pressed);
                if (item->isDefault())
                    defaultItem = item;
                else
                    othersTriggered.push_back(std::make_unique<QSignalSpy>(item, &BarButtonItem::triggered));
            }
            // A default item must exist exactly when the row expects one.
            QCOMPARE(defaultItem != nullptr, !pressed.isEmpty());
            std::unique_ptr<QSignalSpy> defaultTriggered;
            if (defaultItem)
                defaultTriggered = std::make_unique<QSignalSpy>(defaultItem, &BarButtonItem::triggered);

            // Each field is cleared, filled and left with Return. Every Return except the last
            // must move focus to the next field and keep what was typed; the last is the one that
            // may press the default.
            for (int i = 0; i < inOrder.size(); ++i) {
                LaunchedApp::erase(inOrder[i]);
                LaunchedApp::type(inOrder[i], typed[i]);
                QTest::keyClick(inOrder[i], Qt::Key_Return);
                if (i + 1 < inOrder.size()) {
                    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(inOrder[i + 1]));
                    QCOMPARE(inOrder[i]->text(), typed[i]);
                }
            }
            if (defaultTriggered) {
                QCOMPARE(defaultTriggered->size(), 1);
                // Pressing the default is expected to close the screen: this waits up to 30000 ms
                // for it to be hidden or deleted.
                QVERIFY(QTest::qWaitFor([&] { return !shown || !shown->isVisible(); }, 30000));
            } else {
                // With no default, focus stays on the last field, its text is kept, and the screen
                // stays open.
                QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(inOrder.last()));
                QCOMPARE(inOrder.last()->text(), typed.last());
                QVERIFY(shown->isVisible());
            }
            // Across all the Returns, no non-default item fired and no button in the window was
            // clicked.
            for (const auto &spy : othersTriggered)
                QCOMPARE(spy->size(), 0);
            for (const auto &spy : clicks)
                QCOMPARE(spy->size(), 0);
            checked = true;
        }, &why);
        QVERIFY2(reached, qPrintable(why));
        QVERIFY(checked);
    }
};

// Builds the QApplication and runs every private slot as a test; the moc include supplies the
// meta-object code Q_OBJECT needs for a class declared in a .cpp.
QTEST_MAIN(TourAccessibilityTest)
#include "tst_touraccessibility.moc"
