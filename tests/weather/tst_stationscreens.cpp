/*
 * Qt Test cases drive the weather station list and its station editor through the widgets, as a
 * user or a screen reader would, on phone and tablet layouts. StationScreens seeds a station file
 * and an airport database in the fixture's directory, builds a weatherStationSetupVC on services
 * that point at them, and shows it. Each test then acts through UiProbe, QTest key and mouse
 * events or direct controller calls. It checks two things: the list as the controller holds it
 * (names) and the station file read back from disk (station). The file-size-limit test needs the
 * limit lifted before its final Save, so that Save can succeed.
 */
#include "ForecastScreenFixture.h"
#include "screens/weather/PositionFields.h"
#include "screens/weather/airportViewControlleriPhone.h"
#include "screens/weather/myLocationTextField.h"
#include "screens/weather/weatherStationDetailVC.h"
#include "screens/weather/weatherStationSetupVC.h"
#include "support/AirportFixture.h"
#include "support/DeleteQuestionRows.h"
#include "support/FileSizeLimit.h"
#include "support/Screenshots.h"
#include "support/UiProbe.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/LabelSwitchViewCell.h"
#include "ui/SegmentedControl.h"
#include "ui/Switch.h"
#include "ui/TableView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// Per-test harness: the constructor seeds "Home", "Boat" and "Mooring" and only then builds the
// list, so the list loads them; the tests expect "Current Location" at row 0 and the seeded
// stations after it, so "Boat" is row 2.
struct StationScreens
{
    // Owns the window, the temporary directory, the stored defaults and the navigation the screens
    // are shown in.
    ForecastScreenFixture fixture;
    // Set once in the constructor and handed to fixture.show; tests reach the table and the open
    // editor through it.
    weatherStationSetupVC *list = nullptr;
    Idiom idiom;

    // Defaults to the phone layout; the tablet tests pass Idiom::Tablet, which also selects the
    // services built for that layout.
    explicit StationScreens(Idiom idiom = Idiom::Phone)
        : fixture(idiom)
        , idiom(idiom)
    {
        fixture.seedStations({"Home", "Boat", "Mooring"});
        // The airport file is written before the services are taken, and its path is put into
        // them, so every list made here can search airports.
        AirportFixture::write(fixture.dir.filePath("airport.db"));
        ForecastScreenServices services = fixture.services(idiom);
        services.airportDatabasePath = fixture.dir.filePath("airport.db");
        list = new weatherStationSetupVC(services);
        fixture.show(list);
    }

    // A new probe over the fixture window on each call; it holds nothing between calls.
    UiProbe probe() const { return UiProbe(fixture.window.get()); }
    TableView *table() const { return list->tableView(); }
    // Reads the controller's in-memory list in row order, so it shows what the screen would show,
    // not what reached the file.
    QStringList names() const
    {
        QStringList names;
        for (const WeatherStation &station : list->listOfStations())
            names << station.name;
        return names;
    }
    // Opens the station file afresh on every call, so the result is what was actually written.
    // Returns nullopt when the file will not open or no station has exactly this name
    // (case-sensitive); with two equal names the first in file order wins.
    std::optional<WeatherStation> station(const QString &name) const
    {
        WeatherDatabase db(WeatherDatabase::pathIn(fixture.support()));
        if (!db.open())
            return std::nullopt;
        for (const WeatherStation &station : db.stations()) {
            if (station.name == name)
                return station;
        }
        return std::nullopt;
    }
    // Clicks the switch of a row in section 0. A failed QVERIFY here only returns from this helper
    // and marks the test failed; the caller's later checks still run.
    void tapSwitch(int row) const
    {
        auto *cell = qobject_cast<LabelSwitchViewCell *>(probe().cell(table(), {0, row}));
        QVERIFY(cell);
        QTest::mouseClick(cell->value(), Qt::LeftButton);
    }
};

// Focus comes first so the key events land where a user's would; keys go in at the cursor and
// existing text is kept, so callers clear a field first when they need it empty.
void type(QLineEdit *field, const QString &text)
{
    field->setFocus();
    QTest::keyClicks(field, text);
}

// Finds the segment by the object name "segment<index>", so it depends on SegmentedControl naming
// its buttons that way.
void choose(SegmentedControl *control, int index)
{
    auto *button = control->findChild<QAbstractButton *>(QStringLiteral("segment%1").arg(index));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

// Lets Idiom be a data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(Idiom)

class StationScreensTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listShowsStationsAndSwitchesThem()
    {
        StationScreens screens;
        QCOMPARE(screens.list->title(), QStringLiteral("Stations"));
        QCOMPARE(screens.names(), (QStringList{"Current Location", "Home", "Boat", "Mooring"}));
        UiProbe probe = screens.probe();
        // Row 0 ("Current Location") shows no disclosure arrow, while station rows do, as they
        // open an editor.
        QCOMPARE(probe.cell(screens.table(), {0, 0})->accessoryType(), TableViewCell::AccessoryType::None);
        QCOMPARE(probe.cell(screens.table(), {0, 1})->accessoryType(),
                 TableViewCell::AccessoryType::DisclosureIndicator);
        QVERIFY(!screens.list->canEditRow(screens.table(), {0, 0}));
        QVERIFY(Screenshots::save(screens.fixture.window.get(), "weather-stations", Idiom::Phone));

        // Off keeps the stored forecast; on makes it absent.
        screens.tapSwitch(2);
        // Row 2 is "Boat", because "Current Location" takes row 0.
        QVERIFY(!screens.station("Boat")->isActive);
        QVERIFY(screens.fixture.defaults.hasStoredValue(WeatherDefaultKeys::lastWeatherUpdateDate));
        screens.tapSwitch(2);
        QVERIFY(screens.station("Boat")->isActive);
        QVERIFY(!screens.fixture.defaults.hasStoredValue(WeatherDefaultKeys::lastWeatherUpdateDate));

        // "Current Location" switched on restarts the position fix.
        screens.tapSwitch(0);
        // Switching "Current Location" off restarts nothing; only the second tap, which turns it
        // on, adds one restart.
        QCOMPARE(screens.fixture.positionFixesRestarted, 0);
        screens.tapSwitch(0);
        QCOMPARE(screens.fixture.positionFixesRestarted, 1);
        // The first row opens nothing.
        QVERIFY(probe.tapRow(screens.table(), {0, 0}));
        QVERIFY(!screens.list->editor());
    }

    void deletesAStation()
    {
        StationScreens screens;
        // Row 2 is "Boat"; the deletion is checked both in the list and in the file.
        screens.list->commitEditingStyle(screens.table(), TableViewCell::EditingStyle::Delete, {0, 2});
        QCOMPARE(screens.names(), (QStringList{"Current Location", "Home", "Mooring"}));
        QVERIFY(!screens.station("Boat"));
        // The first row cannot go.
        screens.list->commitEditingStyle(screens.table(), TableViewCell::EditingStyle::Delete, {0, 0});
        QCOMPARE(screens.names().first(), QStringLiteral("Current Location"));
    }

    void addsATypedStation()
    {
        StationScreens screens;
        UiProbe probe = screens.probe();
        screens.list->addStation();
        weatherStationDetailVC *editor = screens.list->editor();
        QVERIFY(editor);
        // Save stays disabled until name, latitude and longitude all have text; two of the three
        // are not enough.
        QVERIFY(!editor->saveButton()->isEnabled());
        type(editor->nameField(), "Anchorage");
        type(editor->latitudeField(), "33.9");
        QVERIFY(!editor->saveButton()->isEnabled());
        type(editor->longitudeField(), "18.4");
        QVERIFY(editor->saveButton()->isEnabled());
        // Emptying the name disables Save again.
        editor->nameField()->selectAll();
        QTest::keyClick(editor->nameField(), Qt::Key_Backspace);
        QVERIFY(!editor->saveButton()->isEnabled());
        type(editor->nameField(), "Anchorage");
        // The segment is toggled back and forth; index 1 is chosen last, which is why 33.9 is
        // stored as -33.9.
        choose(editor->latitudeTypeControl(), 1);
        choose(editor->latitudeTypeControl(), 0);
        choose(editor->latitudeTypeControl(), 1);
        QVERIFY(probe.pressButton("Save"));
        QCOMPARE(screens.names().last(), QStringLiteral("Anchorage"));
        const auto stored = screens.station("Anchorage");
        QVERIFY(stored);
        // Compared as float so that the stored double's rounding does not break an exact match.
        QCOMPARE(float(stored->latitude), -33.9f);
        QCOMPARE(float(stored->longitude), 18.4f);
        QVERIFY(stored->isActive);
        // Adding an active station clears lastWeatherUpdateDate, just as switching a station on
        // does.
        QVERIFY(!screens.fixture.defaults.hasStoredValue(WeatherDefaultKeys::lastWeatherUpdateDate));
        // A successful Save dismisses the editor.
        QVERIFY(!screens.fixture.navigation->presentedViewController());
    }

    void refusesNamesTheForecastUsesOrAnotherStationHas_data()
    {
        QTest::addColumn<QString>("name");
        // "Update" and "UPDATE", and "home" against the seeded "Home", expect refusal whatever the
        // case of the letters.
        for (const QString &name : {"interval", "version", "ref_time", "Update", "weatherVersion", "UPDATE", "home"})
            QTest::newRow(qPrintable(name)) << name;
    }

    void refusesNamesTheForecastUsesOrAnotherStationHas()
    {
        QFETCH(QString, name);
        StationScreens screens;
        screens.list->addStation();
        weatherStationDetailVC *editor = screens.list->editor();
        type(editor->nameField(), name);
        type(editor->latitudeField(), "10");
        type(editor->longitudeField(), "10");
        UiProbe probe = screens.probe();
        QVERIFY(probe.pressButton("Save"));
        QVERIFY(probe.alert());
        QCOMPARE(probe.alert()->title(), QStringLiteral("Station Name"));
        QVERIFY(probe.pressAlertButton("Ok"));
        // Still the four original rows; the refused name added nothing.
        QCOMPARE(screens.names().size(), 4);
        QVERIFY(screens.list->editor()); // still open for another name
    }

    // The editor opens with the keyboard in Name; one press of Cancel, by
    // pointer or by a screen reader, or Escape in a field, leaves it with
    // nothing saved, on both layouts.
    void onePressLeavesTheEditor_data()
    {
        QTest::addColumn<Idiom>("idiom");
        QTest::addColumn<QString>("way");
        // Each layout is crossed with each way of leaving, giving eight rows.
        for (const auto &[layout, idiom] : {std::pair{"phone", Idiom::Phone}, std::pair{"tablet", Idiom::Tablet}}) {
            for (const char *way : {"pointer", "accessible press", "Escape in name", "Escape in latitude"})
                QTest::addRow("%s, %s", layout, way) << idiom << QString::fromLatin1(way);
        }
    }

    void onePressLeavesTheEditor()
    {
        QFETCH(Idiom, idiom);
        QFETCH(QString, way);
        StationScreens screens(idiom);
        // The window is made active first, because hasFocus reports focus only inside the active
        // window.
        QApplication::setActiveWindow(screens.fixture.window.get());
        QVERIFY(QTest::qWaitForWindowActive(screens.fixture.window.get()));
        screens.list->addStation();
        weatherStationDetailVC *editor = screens.list->editor();
        QVERIFY(editor);
        // Opening the editor puts the keyboard in the name field.
        QVERIFY(editor->nameField()->hasFocus());
        type(editor->nameField(), "Draft");
        QWidget *cancel = editor->leftBarButtonItem()->widget();
        if (way == QLatin1String("pointer")) {
            QTest::mouseClick(cancel, Qt::LeftButton);
        } else if (way == QLatin1String("accessible press")) {
            // The screen-reader press is made while the name field is still editing, so Cancel
            // must work in the middle of an edit.
            QVERIFY(editor->nameField()->isEditing());
            QAccessible::queryAccessibleInterface(cancel)->actionInterface()->doAction(
                QAccessibleActionInterface::pressAction());
        } else {
            // latitudeField is cast to QLineEdit so that both branches of the conditional have the
            // same type.
            QLineEdit *field = way.endsWith(QLatin1String("latitude")) ? static_cast<QLineEdit *>(editor->latitudeField())
                                                                       : editor->nameField();
            // A character is typed first so that Escape arrives while the field has an edit in
            // progress.
            type(field, "1");
            QTest::keyClick(field, Qt::Key_Escape);
        }
        // Polls for up to 30 s, because the editor need not be dismissed within the event that
        // triggered it.
        QTRY_VERIFY_WITH_TIMEOUT(!screens.fixture.navigation->presentedViewController(), 30000);
        QCOMPARE(screens.names().size(), 4);
        QVERIFY(!screens.station("Draft"));
    }

    // A change the station file does not take (here a full disk) is told
    // with the file and the reason; the stations stay as they were stored,
    // the list shows them so, and a typed station stays in its editor for
    // another try rather than vanishing with the editor.
    void aChangeTheFileDoesNotTakeIsTold_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("words");
        QTest::newRow("new station") << "add" << "The station \u201CAnchorage\u201D could not be saved";
        QTest::newRow("edited station") << "edit" << "The station \u201CAnchorage\u201D could not be saved";
        QTest::newRow("switched off") << "switch" << "Switching the station \u201CBoat\u201D off could not be saved";
        QTest::newRow("deleted") << "delete" << "Deleting the station \u201CBoat\u201D could not be saved";
    }

    void aChangeTheFileDoesNotTakeIsTold()
    {
        QFETCH(QString, change);
        QFETCH(QString, words);
        StationScreens screens;
        UiProbe probe = screens.probe();
        const QString file = WeatherDatabase::pathIn(screens.fixture.support());
        // The station file is read before any change; it must exist and have content for the later
        // checks to mean anything.
        const QByteArray before = [&] {
            QFile in(file);
            return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        }();
        QVERIFY(!before.isEmpty());
        const QStringList stored{"Current Location", "Home", "Boat", "Mooring"};
        weatherStationDetailVC *editor = nullptr;
        // The add and edit cases open an editor. The edit case opens "Boat" (row 2) and renames
        // it; only a new station needs a position typed in.
        if (change == QLatin1String("add") || change == QLatin1String("edit")) {
            if (change == QLatin1String("add"))
                screens.list->addStation();
            else
                QVERIFY(probe.tapRow(screens.table(), {0, 2}));
            editor = screens.list->editor();
            QVERIFY(editor);
            editor->nameField()->clear();
            type(editor->nameField(), "Anchorage");
            if (change == QLatin1String("add")) {
                type(editor->latitudeField(), "33.9");
                type(editor->longitudeField(), "18.4");
            }
        }
        {
            // Nothing written may grow a file: the station file's journal cannot be made.
            const FileSizeLimit full(0);
            // Without this check a limit that failed to arm would let the change succeed, and the
            // test would fail for the wrong reason.
            QVERIFY(full.isArmed());
            if (editor)
                QVERIFY(probe.pressButton("Save"));
            else if (change == QLatin1String("switch"))
                screens.tapSwitch(2);
            else
                screens.list->commitEditingStyle(screens.table(), TableViewCell::EditingStyle::Delete, {0, 2});
        }
        // By now the limit object has gone out of scope and the file can grow again; the alert
        // comes from the attempt made while it was armed.
        AlertView *alert = probe.alert();
        QVERIFY(alert);
        QCOMPARE(alert->title(), QStringLiteral("Cannot Save"));
        QVERIFY2(alert->message().startsWith(words), qPrintable(alert->message()));
        // The message names the file in native separators, as a user of the platform would see it.
        QVERIFY2(alert->message().contains(QDir::toNativeSeparators(file)), qPrintable(alert->message()));
        QVERIFY(probe.pressAlertButton("Ok"));

        // In every case the list and the file keep all four stations, and "Boat" stays active with
        // its switch still on, even in the case where the switch was tapped.
        QCOMPARE(screens.names(), stored);
        QVERIFY(screens.station("Boat")->isActive);
        auto *boat = qobject_cast<LabelSwitchViewCell *>(probe.cell(screens.table(), {0, 2}));
        QVERIFY(boat);
        QVERIFY(boat->value()->isOn());
        if (editor) {
            // The same editor object is still presented and still holds the typed name.
            QCOMPARE(screens.list->editor(), editor);
            QCOMPARE(editor->nameField()->text(), QStringLiteral("Anchorage"));
            QVERIFY(screens.fixture.navigation->presentedViewController());
            // Once the disk has room, the same Save keeps the station.
            QVERIFY(probe.pressButton("Save"));
            // In the edit case this Save renames "Boat", so "Anchorage" now exists in the file.
            QTRY_VERIFY_WITH_TIMEOUT(!screens.fixture.navigation->presentedViewController(), 30000);
            QVERIFY(screens.station("Anchorage"));
        }
    }

    // The Delete key on a station row asks first, on both layouts: Cancel
    // (and Return) keep the station, only Delete removes it.
    void deleteKeyAsksFirst_data() { addDeleteQuestionRows(); }

    // The idiom, answer and deletes columns come from addDeleteQuestionRows.
    void deleteKeyAsksFirst()
    {
        QFETCH(Idiom, idiom);
        QFETCH(QString, answer);
        QFETCH(bool, deletes);
        StationScreens screens(idiom);
        QApplication::setActiveWindow(screens.fixture.window.get());
        QVERIFY(QTest::qWaitForWindowActive(screens.fixture.window.get()));
        UiProbe probe = screens.probe();
        TableViewCell *row = probe.cell(screens.table(), {0, 2});
        QVERIFY(row);
        // Keyboard focus on the row, as Tab would give it, so the Delete key goes to that row.
        row->setFocus(Qt::TabFocusReason);
        QTest::keyClick(row, Qt::Key_Delete);
        AlertView *question = probe.alert();
        QVERIFY(question);
        QCOMPARE(question->title(), QStringLiteral("Delete Station?"));
        QCOMPARE(question->message(),
                 QStringLiteral("The station Boat and its position will be deleted. This cannot be undone."));
        // While the question is showing, nothing has been removed yet.
        QVERIFY(screens.station("Boat"));
        if (answer == QLatin1String("Delete"))
            QVERIFY(Screenshots::save(screens.fixture.window.get(), "weather-station-delete-question", idiom));
        QVERIFY(probe.answerAlert(answer));
        const QStringList kept = deletes ? QStringList{"Current Location", "Home", "Mooring"}
                                         : QStringList{"Current Location", "Home", "Boat", "Mooring"};
        QCOMPARE(screens.names(), kept);
        QCOMPARE(screens.station("Boat").has_value(), !deletes);
        // "Current Location" offers no deletion, so asks nothing.
        TableViewCell *first = probe.cell(screens.table(), {0, 0});
        first->setFocus(Qt::TabFocusReason);
        QTest::keyClick(first, Qt::Key_Delete);
        QVERIFY(!probe.alert());
    }

    // Editing a southern station and picking a northern, western airport on a
    // phone saves it north and west.
    void phonePickerSetsBothHemispheres()
    {
        StationScreens screens;
        {
            // Scoped, so the database is closed before the list reloads from it.
            WeatherDatabase db(WeatherDatabase::pathIn(screens.fixture.support()));
            QVERIFY(db.open());
            QVERIFY(db.updateStation(1, {"Home", -33.9, 18.4, true, 1}));
        }
        // The list does not see a direct write to the file until it is reloaded.
        screens.list->loadStations();
        UiProbe probe = screens.probe();
        QVERIFY(probe.tapRow(screens.table(), {0, 1}));
        weatherStationDetailVC *editor = screens.list->editor();
        QVERIFY(editor);
        // The editor shows the size of the latitude to four decimals and selects segment 1 for
        // south.
        QCOMPARE(editor->latitudeField()->text(), QStringLiteral("33.9000"));
        QCOMPARE(editor->latitudeTypeControl()->selectedSegmentIndex(), 1);
        QVERIFY(editor->saveButton()->isEnabled());

        QVERIFY(probe.pressButton("Airports"));
        auto *picker = screens.fixture.window->findChild<airportViewControlleriPhone *>();
        QVERIFY(picker);
        // The picker's Save stays disabled until an airport row is chosen.
        QVERIFY(!picker->saveButton()->isEnabled());
        type(picker->airportSearchBar(), "lon");
        // "lon" matches four airports in AirportFixture's data; row 2 is Heathrow.
        QCOMPARE(picker->airportTable()->numberOfRows(0), 4);
        QCOMPARE(probe.cellDetailText(picker->airportTable(), {0, 2}),
                 QStringLiteral("London, United Kingdom; 51.4706 N, 0.4619 W"));
        QVERIFY(Screenshots::save(screens.fixture.window.get(), "weather-airport-picker", Idiom::Phone));
        QVERIFY(probe.tapRow(picker->airportTable(), {0, 2}));
        QVERIFY(picker->saveButton()->isEnabled());
        QVERIFY(probe.pressButton("Save"));
        QCOMPARE(editor->nameField()->text(), QStringLiteral("Heathrow"));
        // The pick sets latitude to segment 0 (north) and longitude to segment 1 (west), replacing
        // the station's earlier south.
        QCOMPARE(editor->latitudeTypeControl()->selectedSegmentIndex(), 0);
        QCOMPARE(editor->longitudeTypeControl()->selectedSegmentIndex(), 1);
        QVERIFY(Screenshots::save(screens.fixture.window.get(), "weather-station-editor", Idiom::Phone));
        // This Save is the editor's; the picker's Save was pressed before it.
        QVERIFY(probe.pressButton("Save"));

        // "Home" is replaced in place by "Heathrow" rather than added as a new row.
        QCOMPARE(screens.names(), (QStringList{"Current Location", "Heathrow", "Boat", "Mooring"}));
        const auto stored = screens.station("Heathrow");
        QVERIFY(stored);
        QCOMPARE(stored->latitude, 51.4706);
        // The file keeps the full longitude, while the picker showed it rounded to 0.4619.
        QCOMPARE(stored->longitude, -0.461941);
    }

    void tabletSearchesInTheEditor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("subtitles");
        // A subtitle ends with iata and icao codes only when the airport has them; the rows cover
        // both, one, the other and none, and a search with an apostrophe.
        QTest::newRow("both codes") << "cape"
                                    << QStringList{"Cape Town, South Africa; 33.9648 S, 18.6017 E, iata: CPT, icao: FACT"};
        QTest::newRow("iata only") << "bolonia" << QStringList{"Tarifa, Spain; 36.0000 N, 5.6000 W, iata: BLN"};
        QTest::newRow("icao only") << "yellowknife"
                                   << QStringList{"Yellowknife, Canada; 62.4628 N, 114.4400 W, icao: CYZF"};
        QTest::newRow("no codes") << "alice" << QStringList{"Alice Springs, Australia; 23.8067 S, 133.9020 E"};
        QTest::newRow("quote") << "o'hare"
                               << QStringList{"Chicago, United States; 41.9786 N, 87.9048 W, iata: ORD, icao: KORD"};
    }

    void tabletSearchesInTheEditor()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, subtitles);
        StationScreens screens(Idiom::Tablet);
        screens.list->addStation();
        weatherStationDetailVC *editor = screens.list->editor();
        // On the tablet layout the airport search sits inside the editor itself.
        QVERIFY(editor->airportTable());
        type(editor->airportSearchBar(), text);
        UiProbe probe = screens.probe();
        QStringList shown;
        // Gathers every row's detail text, so extra matches fail the comparison as well.
        for (int row = 0; row < editor->airportTable()->numberOfRows(0); ++row)
            shown << probe.cellDetailText(editor->airportTable(), {0, row});
        QCOMPARE(shown, subtitles);
    }

    void tabletPickSetsFieldsAndSelectors()
    {
        StationScreens screens(Idiom::Tablet);
        QVERIFY(Screenshots::save(screens.fixture.window.get(), "weather-stations", Idiom::Tablet));
        screens.list->addStation();
        weatherStationDetailVC *editor = screens.list->editor();
        // West is chosen before the pick, to show that the airport's east longitude overrides it
        // with segment 0.
        choose(editor->longitudeTypeControl(), 1);
        type(editor->airportSearchBar(), "cape");
        UiProbe probe = screens.probe();
        QVERIFY(probe.tapRow(editor->airportTable(), {0, 0}));
        QCOMPARE(editor->nameField()->text(), QStringLiteral("Cape Town International Airport"));
        QCOMPARE(editor->latitudeField()->text(), QStringLiteral("33.9648"));
        QCOMPARE(editor->latitudeTypeControl()->selectedSegmentIndex(), 1);
        QCOMPARE(editor->longitudeTypeControl()->selectedSegmentIndex(), 0);
        QVERIFY(editor->saveButton()->isEnabled());
        // A new search after the pick does not change the fields; Save still stores Cape Town.
        editor->airportSearchBar()->clear();
        type(editor->airportSearchBar(), "l");
        QVERIFY(Screenshots::save(screens.fixture.window.get(), "weather-station-editor", Idiom::Tablet));
        QVERIFY(probe.pressButton("Save"));
        const auto stored = screens.station("Cape Town International Airport");
        QVERIFY(stored);
        QVERIFY(stored->latitude < 0 && stored->longitude > 0);
    }

    void withoutAirportDatabaseTheSearchIsEmpty()
    {
        ForecastScreenFixture fixture(Idiom::Tablet);
        // No stations are seeded here, and the airport path points at a file that is never
        // written.
        QVERIFY(fixture.seedStations({}));
        ForecastScreenServices services = fixture.services(Idiom::Tablet);
        services.airportDatabasePath = fixture.dir.filePath("absent.db");
        auto *list = new weatherStationSetupVC(services);
        fixture.show(list);
        list->addStation();
        TableView *airports = list->editor()->airportTable();
        // The table is empty even before anything is typed.
        QCOMPARE(airports->numberOfRows(0), 0);
        type(list->editor()->airportSearchBar(), "lon");
        QCOMPARE(airports->numberOfRows(0), 0);
        // Said, not an empty list that looks like nothing matched.
        QWidget *footer = airports->footerView(0);
        QVERIFY(footer);
        // The footer may itself be the label, so it is added to its child labels; a failed cast
        // gives null, which the loop skips.
        const QList<QLabel *> labels = footer->findChildren<QLabel *>() << qobject_cast<QLabel *>(footer);
        QStringList texts;
        for (const QLabel *label : labels)
            if (label)
                texts << label->text();
        QVERIFY2(texts.join(u' ').contains(QStringLiteral("No airport list is installed")), qPrintable(texts.join(u' ')));
    }

    // A latitude or longitude above its bound is set to the bound at once,
    // and a line under the fields says so; a good value takes the line away.
    void aValueAboveItsBoundIsSetToItAndSaid_data()
    {
        QTest::addColumn<bool>("latitude");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("said");
        QTest::newRow("latitude 95") << true << "95" << "90" << "A latitude is at most 90\u00B0; 95 was set to 90.";
        QTest::newRow("longitude 200")
            << false << "200" << "180" << "A longitude is at most 180\u00B0; 200 was set to 180.";
    }

    void aValueAboveItsBoundIsSetToItAndSaid()
    {
        QFETCH(bool, latitude);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, said);
        StationScreens screens;
        screens.list->addStation();
        weatherStationDetailVC *editor = screens.list->editor();
        QVERIFY(editor);
        QLineEdit *field = latitude ? editor->latitudeField() : editor->longitudeField();
        QLabel *note = editor->position()->boundNote();
        // The note is hidden until a value goes past its bound.
        QVERIFY(note->isHidden());
        type(field, typed);
        // The value is clamped at once, while typing, not on Save.
        QCOMPARE(field->text(), shown);
        QCOMPARE(note->text(), said);
        QVERIFY(note->isVisible());
        // Screen readers get the same sentence through the accessible description.
        QCOMPARE(field->accessibleDescription(), said);
        // Backspace turns "90" into "9", or "180" into "18", values inside the bound, so the note
        // and the description are cleared.
        QTest::keyClick(field, Qt::Key_Backspace);
        QVERIFY(note->isHidden());
        QVERIFY(field->accessibleDescription().isEmpty());
    }
};

// Expands to the test's main function, so this file builds as its own test program.
QTEST_MAIN(StationScreensTest)
#include "tst_stationscreens.moc"
