/*
 * Drives the weather settings screen through WeatherScreenFixture. Each test opens a
 * WeatherSettingsVC on the fixture's navigation stack, reads or taps its table rows, and checks
 * the UserDefaults, the weather database file and any alert shown. The first visit creates the
 * database and clears the stored forecast date, so tests that need the date set it after opening.
 * Row checks run on phone and tablet, in and out of edit mode, and save screenshots along the way.
 */
#include "WeatherScreenFixture.h"

#include "screens/weather/SegmentedTableViewCell.h"
#include "screens/weather/WeatherSettingsVC.h"
#include "support/FileSizeLimit.h"
#include "support/ScreenGeometry.h"
#include "support/Screenshots.h"
#include "support/TestFiles.h"
#include "support/UiProbe.h"
#include "ui/AlertView.h"
#include "ui/LabelSwitchViewCell.h"
#include "ui/SegmentedControl.h"
#include "ui/Switch.h"
#include "ui/TableView.h"

#include <QLabel>
#include <QToolButton>

// The weather settings screen: its first visit seeds the database, its rows
// show and store the defaults, and the parameters switch and reorder.
class TestWeatherSettings : public QObject
{
    Q_OBJECT

    struct Screen
    {
        WeatherScreenFixture f;
        // QPointer becomes null if the screen object is deleted, instead of pointing at a
        // destroyed object.
        QPointer<WeatherSettingsVC> screen;
        int stationListsShown = 0;

        explicit Screen(Idiom idiom = Idiom::Phone)
            : f(idiom)
        {
        }
        void open()
        {
            WeatherScreenServices services = f.services();
            // Replaces the station list callback with a counter, so a tap on the Locations row is
            // seen without another screen opening.
            services.showStations = [this](ViewController *) { ++stationListsShown; };
            screen = new WeatherSettingsVC(services);
            f.navigation->pushViewController(screen, false);
            // Lets queued events run so the table is loaded before any test reads it.
            QCoreApplication::processEvents();
        }
        TableView *table() const { return screen->tableView(); }
        TableViewCell *cell(int section, int row) const
        {
            // Scrolls the row into view and lets events run before fetching its cell, so rows
            // further down can be read too.
            table()->scrollToRow(IndexPath{section, row}, TableView::ScrollPosition::Middle, false);
            QCoreApplication::processEvents();
            return table()->cellForRow(IndexPath{section, row});
        }
        QString parameterLabel(int row) const
        {
            auto *c = qobject_cast<LabelSwitchViewCell *>(cell(WeatherSettingsVC::Parameters, row));
            // Gives an empty name when the row is not a switch row.
            return c ? c->name() : QString();
        }
    };

private Q_SLOTS:
    void firstVisitSeedsAndShowsEverything()
    {
        Screen s;
        s.f.defaults.set(WeatherDefaultKeys::lastWeatherUpdateDate, "2014-03-01T00:00:00");
        s.open();
        // The first visit creates the database file and removes the stored update date.
        QVERIFY(QFile::exists(s.f.file("weather.sqldb")));
        QVERIFY(!s.f.defaults.object(WeatherDefaultKeys::lastWeatherUpdateDate).isValid());
        QCOMPARE(s.screen->title(), QStringLiteral("Weather Settings"));
        QCOMPARE(s.table()->numberOfSections(), 4);
        QCOMPARE(s.table()->numberOfRows(0), 3);
        QCOMPARE(s.table()->numberOfRows(1), 1);
        QCOMPARE(s.table()->numberOfRows(2), 6);
        // Section 3 holds 22 parameter rows; the total of 3 + 1 + 6 + 22 = 32 rows is checked
        // again in everyRowFits.
        QCOMPARE(s.table()->numberOfRows(3), 22);
        QVERIFY(Screenshots::save(&s.f.window, QStringLiteral("weather-settings"), Idiom::Phone));
        QCOMPARE(s.cell(0, 0)->textLabel()->text(), QStringLiteral("Locations (1)"));
        QCOMPARE(s.parameterLabel(0), QStringLiteral("Surface Temperature"));
        QCOMPARE(s.parameterLabel(21), QStringLiteral("Thunderstorm probability"));
        // A second visit seeds nothing: the forecast date survives.
        s.f.navigation->popViewController(false);
        // Set again after the pop; a second visit must keep it because the database already
        // exists.
        s.f.defaults.set(WeatherDefaultKeys::lastWeatherUpdateDate, "2014-03-01T00:00:00");
        s.open();
        QVERIFY(s.f.defaults.object(WeatherDefaultKeys::lastWeatherUpdateDate).isValid());
    }

    void tabletScreenshot()
    {
        Screen s(Idiom::Tablet);
        s.open();
        // Edit mode is on for the tablet shot, so the rows appear as they do while being edited.
        s.screen->setEditing(true, false);
        QCoreApplication::processEvents();
        QVERIFY(Screenshots::save(&s.f.window, QStringLiteral("weather-settings"), Idiom::Tablet));
    }

    // Every row can be read and touched, in and out of edit mode: titles,
    // segments, switches and move buttons inside the row and apart.
    void everyRowFits_data()
    {
        QTest::addColumn<Idiom>("idiom");
        QTest::addColumn<bool>("editing");
        QTest::newRow("phone") << Idiom::Phone << false;
        QTest::newRow("phone, editing") << Idiom::Phone << true;
        QTest::newRow("tablet") << Idiom::Tablet << false;
        QTest::newRow("tablet, editing") << Idiom::Tablet << true;
    }

    void everyRowFits()
    {
        QFETCH(Idiom, idiom);
        QFETCH(bool, editing);
        Screen s(idiom);
        s.open();
        s.screen->setEditing(editing, false);
        QCoreApplication::processEvents();
        QStringList faults;
        int rows = 0;
        for (int section = 0; section < s.table()->numberOfSections(); ++section) {
            for (int row = 0; row < s.table()->numberOfRows(section); ++row) {
                TableViewCell *cell = s.cell(section, row);
                QVERIFY(cell);
                ++rows;
                // The cell's rectangle in window coordinates; any part left of 0, or at or past
                // the window's width, is a fault.
                const QRect inWindow(cell->mapTo(&s.f.window, QPoint(0, 0)), cell->size());
                if (inWindow.left() < 0 || inWindow.right() >= s.f.window.width())
                    faults << QStringLiteral("row %1/%2 is wider than the window").arg(section).arg(row);
                // Faults are collected rather than failed at once, so one run lists every cut-off
                // control with its row.
                for (const QString &fault : ScreenGeometry::cutOffControls(cell))
                    faults << QStringLiteral("row %1/%2: %3").arg(section).arg(row).arg(fault);
            }
        }
        // Guards against the loops skipping rows: all 32 must have been visited.
        QCOMPARE(rows, 3 + 1 + 6 + 22);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        s.table()->scrollToRow(IndexPath{WeatherSettingsVC::Units, 0}, TableView::ScrollPosition::Top, false);
        QCoreApplication::processEvents();
        // Screenshot names gain "-editing" in edit mode, so the four data rows save distinct
        // files.
        QVERIFY(Screenshots::save(&s.f.window, QStringLiteral("weather-settings-units") + (editing ? "-editing" : ""),
                                  idiom));
        s.table()->scrollToRow(IndexPath{WeatherSettingsVC::Parameters, 0}, TableView::ScrollPosition::Top, false);
        QCoreApplication::processEvents();
        QVERIFY(Screenshots::save(&s.f.window,
                                  QStringLiteral("weather-settings-parameters") + (editing ? "-editing" : ""), idiom));
    }

    void segmentedRows_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QStringList>("items");
        // A stored index of 9 is shown as 4, the last of five day choices; -1 is shown as 0.
        QTest::newRow("days held to 7") << 1 << 0 << "durationIndex" << 9 << 4
                                        << QStringList{"3", "4", "5", "6", "7"};
        QTest::newRow("temperature held to °C") << 2 << 0 << "temperatureIndex" << -1 << 0
                                                << QStringList{"°C", "°F"};
        // A stored index within range is shown unchanged.
        QTest::newRow("step") << 0 << 1 << "displayFrequencyIndex" << 2 << 2 << QStringList{"1h", "3h", "6h"};
        QTest::newRow("speed") << 2 << 3 << "windSpeedIndex" << 4 << 4
                               << QStringList{"m/s", "kt", "kph", "mph", "B"};
        QTest::newRow("direction") << 2 << 5 << "showQuadrants" << 1 << 1 << QStringList{"Degrees", "Compass"};
    }
    void segmentedRows()
    {
        QFETCH(int, section);
        QFETCH(int, row);
        QFETCH(QString, key);
        QFETCH(int, stored);
        QFETCH(int, shown);
        QFETCH(QStringList, items);
        Screen s;
        // Stored before opening, so the control shows it from the start.
        s.f.defaults.set(key, stored);
        s.f.defaults.set(WeatherDefaultKeys::lastWeatherUpdateDate, "2014-03-01T00:00:00");
        s.open();
        // Set again after opening because the first visit clears it; the tap below must not clear
        // it.
        s.f.defaults.set(WeatherDefaultKeys::lastWeatherUpdateDate, "2014-03-01T00:00:00");
        auto *cell = qobject_cast<SegmentedTableViewCell *>(s.cell(section, row));
        QVERIFY(cell);
        SegmentedControl *control = cell->segmented();
        QCOMPARE(control->selectedSegmentIndex(), shown);
        QStringList titles;
        for (int i = 0; i < control->numberOfSegments(); ++i)
            titles << control->titleForSegment(i);
        QCOMPARE(titles, items);
        // A tap stores the index; the stored forecast stays valid.
        const int other = shown == 0 ? 1 : 0;
        // Relies on the control's buttons being found in segment order.
        auto *button = control->findChildren<QAbstractButton *>().value(other);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        // The tapped index is stored as it is.
        QCOMPARE(s.f.defaults.integer(key), other);
        QVERIFY(s.f.defaults.object(WeatherDefaultKeys::lastWeatherUpdateDate).isValid());
    }

    void sameDataTwiceInsertsSegmentsOnce()
    {
        UserDefaults defaults(QDir::temp().filePath("unused-defaults.plist"));
        SegmentedTableViewCell cell(defaults);
        auto data = std::make_shared<SegmentedCellData>();
        data->items = {"a", "b"};
        data->enable = 1;
        // changed marks the data as new, and applying it must reset the flag.
        data->changed = true;
        cell.setDataDictionary(data);
        SegmentedControl *first = cell.segmented();
        QVERIFY(!data->changed);
        // Applying the same data again, now unchanged, must keep the same control and add no
        // segments.
        cell.setDataDictionary(data);
        QCOMPARE(cell.segmented(), first);
        QCOMPARE(first->numberOfSegments(), 2);
        QVERIFY(!cell.additionalText());
    }

    void switchingParameters()
    {
        Screen s;
        s.open();
        // Set after opening, since the first visit clears it.
        s.f.defaults.set(WeatherDefaultKeys::lastWeatherUpdateDate, "2014-03-01T00:00:00");
        auto *tmp = qobject_cast<LabelSwitchViewCell *>(s.cell(3, 0));
        QVERIFY(tmp->value()->isOn());
        // Switching a parameter off keeps the stored forecast valid.
        QTest::mouseClick(tmp->value(), Qt::LeftButton); // off
        QVERIFY(s.f.defaults.object(WeatherDefaultKeys::lastWeatherUpdateDate).isValid());
        // Row 8 is VIS, which starts off; switching it on clears the forecast date.
        auto *vis = qobject_cast<LabelSwitchViewCell *>(s.cell(3, 8));
        QTest::mouseClick(vis->value(), Qt::LeftButton); // on: the stored forecast lacks it
        QVERIFY(!s.f.defaults.object(WeatherDefaultKeys::lastWeatherUpdateDate).isValid());
        WeatherDatabase db(WeatherDatabase::pathIn(s.f.dir.path()));
        QVERIFY(db.open());
        // Active codes read in stored order: TMP is gone and VIS is among them.
        QCOMPARE(db.activeParameterCodes(), (QStringList{"PRES", "PRMSL", "WNDSPD", "WNDDIR", "VIS"}));
        QVERIFY(!s.f.defaults.object("TMP").isValid()); // the switch went to the table, not the defaults
    }

    // A station file that cannot be read is told on opening, not shown as
    // a user with no stations and no parameters, and is left as it was: not
    // seeded over, and the stored forecast's date stays.
    void aFileThatCannotBeReadIsToldAndKept()
    {
        Screen s;
        // The file is damaged before the first visit, so the screen meets it instead of creating a
        // new database.
        const QString path = s.f.file("weather.sqldb");
        const QByteArray damaged(8192, 'x');
        QVERIFY(TestFiles::writeFile(path, damaged));
        s.f.defaults.set(WeatherDefaultKeys::lastWeatherUpdateDate, "2014-03-01T00:00:00");
        s.open();
        UiProbe probe(&s.f.window);
        AlertView *alert = probe.alert();
        QVERIFY(alert);
        QCOMPARE(alert->title(), QStringLiteral("Weather Settings Unavailable"));
        // The message must name the file, give the reason and say that nothing was changed.
        for (const QString &words : {QStringLiteral("could not be read: the file %1 is damaged").arg(QDir::toNativeSeparators(path)),
                                     QStringLiteral("nothing in it was changed or deleted")})
            QVERIFY2(alert->message().contains(words), qPrintable(alert->message()));
        QVERIFY(probe.pressAlertButton("Ok"));
        // The file's bytes are unchanged and the forecast date survives.
        QCOMPARE(TestFiles::readFile(path), damaged);
        QVERIFY(s.f.defaults.object(WeatherDefaultKeys::lastWeatherUpdateDate).isValid());
    }

    // A parameter switched while the disk is full is told, and its switch
    // shows again what is stored.
    void aSwitchTheFileDoesNotTakeIsToldAndUndone()
    {
        Screen s;
        s.open();
        UiProbe probe(&s.f.window);
        auto *tmp = qobject_cast<LabelSwitchViewCell *>(s.cell(3, 0));
        QVERIFY(tmp->value()->isOn());
        {
            // An armed size limit of 0 makes the save behind the switch fail. It is lifted when
            // the block ends, before the alert is read.
            const FileSizeLimit full(0);
            QVERIFY(full.isArmed());
            QTest::mouseClick(tmp->value(), Qt::LeftButton);
        }
        AlertView *alert = probe.alert();
        QVERIFY(alert);
        QCOMPARE(alert->title(), QStringLiteral("Cannot Save"));
        QVERIFY2(alert->message().startsWith(QStringLiteral("Switching \u201CSurface Temperature\u201D off could not be saved")),
                 qPrintable(alert->message()));
        QVERIFY(probe.pressAlertButton("Ok"));
        // Fetched again, the row's switch shows on, matching what is stored.
        auto *shown = qobject_cast<LabelSwitchViewCell *>(s.cell(3, 0));
        QVERIFY(shown->value()->isOn());
        WeatherDatabase db(WeatherDatabase::pathIn(s.f.dir.path()));
        QVERIFY(db.open());
        // TMP stays active in the database.
        QVERIFY(db.activeParameterCodes().contains(QStringLiteral("TMP")));
    }

    void reorderingInEditMode()
    {
        Screen s;
        s.open();
        s.screen->setEditing(true, false);
        QCoreApplication::processEvents();
        auto *first = s.cell(3, 0);
        // The first parameter row cannot move up and the last row cannot move down.
        QVERIFY(!first->findChild<QToolButton *>("moveUp")->isEnabled()); // nothing above the parameters
        QVERIFY(!s.cell(3, 21)->findChild<QToolButton *>("moveDown")->isEnabled());
        // Moving row 1 down swaps it with row 2, so Surface Pressure and Mean Sea Level Pressure
        // change places.
        QTest::mouseClick(s.cell(3, 1)->findChild<QToolButton *>("moveDown"), Qt::LeftButton);
        // qWaitFor lets the event loop finish the move before the labels are compared.
        QVERIFY(QTest::qWaitFor([&] { return s.parameterLabel(1) == QStringLiteral("Mean Sea Level Pressure"); }));
        QCOMPARE(s.parameterLabel(2), QStringLiteral("Surface Pressure"));
        QVERIFY(s.cell(3, 2)->isEditing());
        WeatherDatabase db(WeatherDatabase::pathIn(s.f.dir.path()));
        QVERIFY(db.open());
        // The new order is stored: index 1 now holds PRMSL.
        QCOMPARE(db.parameterAt(1)->code, QStringLiteral("PRMSL"));
        // Rows in section 2 cannot be edited.
        QVERIFY(!s.screen->canEditRow(s.table(), IndexPath{2, 0}));
    }

    void locationsRowOpensStations()
    {
        Screen s;
        s.open();
        UiProbe probe(&s.f.window);
        // Tapping the Locations row calls showStations once; tapping a row in section 2 does not
        // call it again.
        QVERIFY(probe.tapRow(s.table(), IndexPath{0, 0}));
        QCOMPARE(s.stationListsShown, 1);
        QVERIFY(probe.tapRow(s.table(), IndexPath{2, 0}));
        QCOMPARE(s.stationListsShown, 1);
    }
};

// QTEST_MAIN creates a full application object here, as the screen is built from widgets.
QTEST_MAIN(TestWeatherSettings)
#include "tst_weathersettings.moc"
