/*
 * Drives the position screen in a fixture window with a fake location source; a helper struct
 * builds the screen with or without a stored position and counts its continue and exit callbacks.
 * Tests type coordinates and pick hemispheres through segment buttons. They start and cancel GPS
 * searches and have the fake source deliver fixes, failures or nothing. They then check the search
 * log, the button states and what Continue writes to the defaults, and save screenshots for phone
 * and tablet.
 */
#include "ForecastScreenFixture.h"
#include "fakes/FakeLocationProvider.h"
#include "screens/weather/findLocationVC.h"
#include "screens/weather/myLocationTextField.h"
#include "support/Screenshots.h"
#include "ui/SegmentedControl.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

struct PositionScreen
{
    // The source outlives the window that holds the screen.
    FakeLocationProvider locator;
    // Declared after locator, so it is built later and destroyed first.
    ForecastScreenFixture fixture;
    findLocationVC *screen = nullptr;
    // Number of times the continue and exit callbacks have run.
    int continued = 0;
    int exited = 0;

    // timing: the search's time-out of two minutes scaled; by default it
    // never comes within a test.
    explicit PositionScreen(bool storedPosition, Idiom idiom = Idiom::Phone, Timing timing = Timing{10.0})
        : fixture(idiom)
    {
        // Removing both keys before the screen is built makes it open with empty fields and
        // Continue disabled.
        if (!storedPosition) {
            fixture.defaults.remove(WeatherDefaultKeys::lastKnownLatitude);
            fixture.defaults.remove(WeatherDefaultKeys::lastKnownLongitude);
        }
        screen = new findLocationVC(fixture.defaults, &locator, timing, [this] { ++continued; },
                                    [this] { ++exited; });
        fixture.show(screen);
    }

    QString log() const { return screen->searchResultView()->toPlainText(); }
};

void type(QLineEdit *field, const QString &text)
{
    field->setFocus();
    QTest::keyClicks(field, text);
}

QDateTime secondsAgo(int seconds)
{
    // Fix timestamps in UTC, the given number of seconds in the past.
    return QDateTime::currentDateTimeUtc().addSecs(-seconds);
}

} // namespace

class PositionScreenTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensWithTheStoredPosition()
    {
        PositionScreen position(true);
        // The stored -33.9 shows without its sign and with hemisphere segment 1, while 18.4 shows
        // with segment 0; Continue below turns segment 1 back into the negative sign.
        QCOMPARE(position.screen->latitudeField()->text(), QStringLiteral("33.9000"));
        QCOMPARE(position.screen->longitudeField()->text(), QStringLiteral("18.4000"));
        QCOMPARE(position.screen->latitudeTypeControl()->selectedSegmentIndex(), 1);
        QCOMPARE(position.screen->longitudeTypeControl()->selectedSegmentIndex(), 0);
        QVERIFY(position.screen->continueButton()->isEnabled());
        // The search's box, empty until a search, says what it is for.
        QVERIFY(position.log().isEmpty());
        QVERIFY(position.screen->searchResultView()->placeholderText().contains(QStringLiteral("GPS")));
        QVERIFY(Screenshots::save(position.fixture.window.get(), "weather-position", Idiom::Phone));
        QTest::mouseClick(position.screen->continueButton(), Qt::LeftButton);
        QCOMPARE(position.continued, 1);
        // Continue writes the shown values back with their signs taken from the segments.
        QCOMPARE(float(position.fixture.defaults.real(WeatherDefaultKeys::lastKnownLatitude)), -33.9f);
        QCOMPARE(float(position.fixture.defaults.real(WeatherDefaultKeys::lastKnownLongitude)), 18.4f);
    }

    // Continue only for a position the relay can use.
    void continueNeedsAValidTypedPosition()
    {
        PositionScreen position(false);
        findLocationVC *screen = position.screen;
        QVERIFY(!screen->continueButton()->isEnabled());
        // A refused first entry is no position.
        type(screen->latitudeField(), "x");
        type(screen->longitudeField(), "12");
        QVERIFY(!screen->continueButton()->isEnabled());
        // 45 30 reads as 45.5, the value stored at the end.
        type(screen->latitudeField(), "45 30");
        QVERIFY(screen->continueButton()->isEnabled());
        // An emptied field is no position either.
        screen->longitudeField()->selectAll();
        QTest::keyClick(screen->longitudeField(), Qt::Key_Backspace);
        QVERIFY(!screen->continueButton()->isEnabled());
        // Calling continue directly with an invalid position neither runs the callback nor stores
        // a latitude.
        screen->continueWithPosition();
        QCOMPARE(position.continued, 0);
        QVERIFY(!position.fixture.defaults.hasStoredValue(WeatherDefaultKeys::lastKnownLatitude));
        type(screen->longitudeField(), "7");
        // Segment 1 puts the longitude of 7 in the west, so it is stored as -7.
        choose(screen->longitudeTypeControl(), 1);
        QTest::mouseClick(screen->continueButton(), Qt::LeftButton);
        QCOMPARE(position.continued, 1);
        QCOMPARE(float(position.fixture.defaults.real(WeatherDefaultKeys::lastKnownLatitude)), 45.5f);
        QCOMPARE(float(position.fixture.defaults.real(WeatherDefaultKeys::lastKnownLongitude)), -7.0f);
    }

    void aGoodFixIsAccepted()
    {
        PositionScreen position(false);
        findLocationVC *screen = position.screen;
        QTest::mouseClick(screen->searchButton(), Qt::LeftButton);
        QCOMPARE(screen->searchButton()->text(), QStringLiteral("Cancel"));
        QCOMPARE(position.locator.starts, 1);
        // Starting a search asks the source for an accuracy of 3000 metres.
        QCOMPARE(position.locator.lastDesiredAccuracy, 3000.0);
        // Too coarse, then too old: logged, not taken, and the search can still be cancelled.
        QVERIFY(position.locator.deliver(-33.9, 18.4, 800, secondsAgo(10)));
        QVERIFY(position.locator.deliver(-33.9, 18.4, 65, secondsAgo(600)));
        QVERIFY(screen->searchButton()->isVisible());
        QVERIFY(screen->latitudeField()->text().isEmpty());
        QVERIFY(position.locator.deliver(-33.9, 18.4, 65, secondsAgo(10)));
        // Every fix is logged, with latitude and longitude given hemisphere letters and the
        // accuracy in metres.
        QCOMPARE(position.log(), QStringLiteral("Searching for your position…\n"
                                                "found you at 33.9000 S, 18.4000 E +/- 800.0 m\n"
                                                "found you at 33.9000 S, 18.4000 E +/- 65.0 m\n"
                                                "found you at 33.9000 S, 18.4000 E +/- 65.0 m\n"));
        // Taking a fix stops updates, hides the search button and fills both fields and segments.
        QVERIFY(!position.locator.isUpdating());
        QVERIFY(!screen->searchButton()->isVisible());
        QCOMPARE(screen->latitudeField()->text(), QStringLiteral("33.9000"));
        QCOMPARE(screen->latitudeTypeControl()->selectedSegmentIndex(), 1);
        QCOMPARE(screen->longitudeTypeControl()->selectedSegmentIndex(), 0);
        QVERIFY(screen->continueButton()->isEnabled());
    }

    void searchCanBeCancelledAndStopsWithTheScreen()
    {
        PositionScreen position(false);
        findLocationVC *screen = position.screen;
        QTest::mouseClick(screen->searchButton(), Qt::LeftButton);
        // A NaN accuracy replaces the whole log with a warning.
        QVERIFY(position.locator.deliver(1, 1, NAN, secondsAgo(1)));
        QCOMPARE(position.log(), QStringLiteral("Invalid location?"));
        // The second click cancels: updates stop, the log is cleared and its placeholder shows
        // again.
        QTest::mouseClick(screen->searchButton(), Qt::LeftButton);
        QCOMPARE(screen->searchButton()->text(), QStringLiteral("Locate your position (GPS)"));
        QVERIFY(!position.locator.isUpdating());
        QVERIFY(position.log().isEmpty());
        QVERIFY(!position.screen->searchResultView()->placeholderText().isEmpty());

        QTest::mouseClick(screen->searchButton(), Qt::LeftButton);
        QVERIFY(position.locator.isUpdating());
        // Leaving the screen while a search runs stops updates too.
        QTest::mouseClick(screen->findChild<QPushButton *>("exitButton"), Qt::LeftButton);
        QCOMPARE(position.exited, 1);
        QVERIFY(!position.locator.isUpdating());
    }

    void failuresLeaveTypingOpen()
    {
        PositionScreen position(false);
        findLocationVC *screen = position.screen;
        // With the source disabled, no update is started and the log says GPS is unavailable.
        position.locator.enabled = false;
        QTest::mouseClick(screen->searchButton(), Qt::LeftButton);
        QCOMPARE(position.log(), QStringLiteral("GPS is unavailable"));
        QCOMPARE(position.locator.starts, 0);

        QTest::mouseClick(screen->searchButton(), Qt::LeftButton);
        position.locator.enabled = true;
        // With the source enabled the search starts, and a reported error leaves the button ready
        // for another try.
        QTest::mouseClick(screen->searchButton(), Qt::LeftButton);
        QVERIFY(position.locator.fail("denied"));
        QCOMPARE(position.log(), QStringLiteral("An error occurred while locating your position; please enter "
                                                "your location manually."));
        QVERIFY(screen->searchButton()->isVisible());
        QVERIFY(screen->searchButton()->isEnabled());
        QCOMPARE(screen->searchButton()->text(), QStringLiteral("Locate your position (GPS)"));
    }

    // No position comes: the search says it is looking, gives up after its
    // time-out and says so; the position can still be typed, and GPS tried again.
    void searchWithoutAPositionGivesUp()
    {
        for (const Idiom idiom : {Idiom::Phone, Idiom::Tablet}) {
            // Timing 0.001 scales the 120-second time-out to about 0.12 seconds, yet the message
            // still names 120 seconds.
            PositionScreen position(false, idiom, Timing{0.001});
            findLocationVC *screen = position.screen;
            QTest::mouseClick(screen->searchButton(), Qt::LeftButton);
            QCOMPARE(position.log(), QStringLiteral("Searching for your position…\n"));
            QVERIFY(position.locator.isUpdating());
            // Waits up to 30 seconds for the time-out to stop updates.
            QTRY_VERIFY_WITH_TIMEOUT(!position.locator.isUpdating(), 30000);
            QCOMPARE(position.log(), QStringLiteral("No position came within 120 seconds; please enter your "
                                                    "location manually."));
            QCOMPARE(screen->searchButton()->text(), QStringLiteral("Locate your position (GPS)"));
            QVERIFY(screen->searchButton()->isVisible() && screen->searchButton()->isEnabled());
            QVERIFY(Screenshots::save(position.fixture.window.get(), "weather-position-gave-up", idiom));
            type(screen->latitudeField(), "45 30");
            type(screen->longitudeField(), "7");
            QVERIFY(screen->continueButton()->isEnabled());
            QTest::mouseClick(screen->searchButton(), Qt::LeftButton);
            // GPS can be tried again after giving up; this is the second start for this screen.
            QCOMPARE(position.locator.starts, 2);
        }
    }

    void tabletScreenshot()
    {
        PositionScreen position(true, Idiom::Tablet);
        QVERIFY(Screenshots::save(position.fixture.window.get(), "weather-position", Idiom::Tablet));
    }

private:
    static void choose(SegmentedControl *control, int index)
    {
        // Segment buttons are found by object name, e.g. segment1. A failing QVERIFY returns from
        // this helper only, so the calling test goes on with the failure already recorded.
        auto *button = control->findChild<QAbstractButton *>(QStringLiteral("segment%1").arg(index));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
};

QTEST_MAIN(PositionScreenTest)
#include "tst_positionscreen.moc"
