/*
 * Edits one weather station, new or existing, in a form made of a name field and position fields.
 * The position can be typed or filled from an airport. On a tablet, a search table under the form
 * picks one directly; on a phone, the Airports button presents a separate picker. save refuses
 * reserved and duplicate names and writes the station to the database. It then has the parent
 * setup screen reload its list, removes the last update date from the defaults and dismisses
 * through the parent. Cancel dismisses through the parent without writing anything.
 */
#include "screens/weather/weatherStationDetailVC.h"

#include "platform/UserDefaults.h"
#include "screens/weather/AirportResultsTable.h"
#include "screens/weather/PositionFields.h"
#include "screens/weather/WeatherChangeAlert.h"
#include "screens/weather/airportViewControlleriPhone.h"
#include "screens/weather/myLocationTextField.h"
#include "screens/weather/weatherStationSetupVC.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/SegmentedControl.h"
#include "ui/TableView.h"
#include "weather/WeatherDatabase.h"
#include "weather/WeatherDefaults.h"
#include "weather/locationFormatter.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

// refuseName compares against these ignoring case, so "UPDATE" is refused as well as "Update".
const QStringList weatherStationDetailVC::reservedNames{
    QStringLiteral("interval"), QStringLiteral("version"), QStringLiteral("ref_time"), QStringLiteral("Update"),
    QStringLiteral("weatherVersion")};

weatherStationDetailVC::weatherStationDetailVC(ForecastScreenServices services, weatherStationSetupVC *parentVC,
                                               WeatherDatabase *weatherDB, QWidget *parent)
    : ViewController(parent)
    , m_services(std::move(services))
    , m_parentVC(parentVC)
    , m_weatherDB(weatherDB)
{
    setObjectName(QStringLiteral("weatherStationDetailVC"));
    setTitle(tr("Station"));
}

// Only stores the values; viewDidLoad and viewWillAppear put them into the fields.
void weatherStationDetailVC::setStation(int indexOfStation, const QString &name, double latitude, double longitude)
{
    m_indexOfStation = indexOfStation;
    m_stationName = name;
    m_latitude = latitude;
    m_longitude = longitude;
}

void weatherStationDetailVC::loadView()
{
    auto *layout = new QVBoxLayout(this);
    auto *form = new QGridLayout;
    m_nameField = new TextField(this);
    m_nameField->setObjectName(QStringLiteral("nameField"));
    m_nameField->setAccessibleName(tr("Name"));
    m_nameField->setPlaceholderText(tr("Name"));
    auto *nameLabel = new QLabel(tr("Name"), this);
    nameLabel->setBuddy(m_nameField);
    form->addWidget(nameLabel, 0, 0);
    form->addWidget(m_nameField, 0, 1);
    layout->addLayout(form);
    m_position = new PositionFields(m_services.defaults, this);
    layout->addWidget(m_position);
    connect(m_position, &PositionFields::edited, this, &weatherStationDetailVC::updateSaveButton);
    connect(m_nameField, &QLineEdit::textChanged, this, &weatherStationDetailVC::updateSaveButton);

    if (m_services.isTablet) {
        m_airports = new AirportResultsTable(m_services.airportDatabasePath, m_services.defaults, true, this);
        m_airportSearchBar = m_airports->makeSearchBar(this);
        layout->addWidget(m_airportSearchBar);
        m_airportTable = new TableView(TableView::Style::Plain, this);
        m_airportTable->setObjectName(QStringLiteral("airportTable"));
        layout->addWidget(m_airportTable, 1);
    } else {
        m_showAirPorts = new QPushButton(tr("Airports"), this);
        m_showAirPorts->setObjectName(QStringLiteral("showAirPorts"));
        connect(m_showAirPorts, &QPushButton::clicked, this, &weatherStationDetailVC::showAirports);
        layout->addWidget(m_showAirPorts);
        layout->addStretch(1);
    }

    auto *cancelItem = new BarButtonItem(tr("Cancel"));
    connect(cancelItem, &BarButtonItem::triggered, this, &weatherStationDetailVC::cancel);
    setLeftBarButtonItem(cancelItem);
    m_saveButton = new BarButtonItem(tr("Save"));
    // Return in the last coordinate saves the station once it can be saved.
    m_saveButton->setDefault(true);
    connect(m_saveButton, &BarButtonItem::triggered, this, &weatherStationDetailVC::save);
    setRightBarButtonItem(m_saveButton);
}

void weatherStationDetailVC::viewDidLoad()
{
    if (!m_stationName.isEmpty())
        m_nameField->setText(m_stationName);
    // Save starts enabled only for a named station whose coordinates are both non-zero; a
    // coordinate of exactly 0 counts as unset here.
    m_saveButton->setEnabled(!m_stationName.isEmpty() && m_latitude != 0 && m_longitude != 0);
    if (m_airports) {
        // The tablet's airport table is attached once the view exists, and a pick fills the name
        // and position.
        m_airports->attach(m_airportTable);
        m_airports->setOnPick([this](const Airport &airport) { pickAirport(airport); });
    }
}

void weatherStationDetailVC::viewWillAppear(bool)
{
    m_position->spaceButton()->setVisible(locationFormatter::currentFormat(m_services.defaults) > 0);
    if (!m_stationName.isEmpty())
        showStationInFields();
}

void weatherStationDetailVC::showStationInFields()
{
    m_nameField->setText(m_stationName);
    m_position->showValue(PositionFields::Axis::Latitude, m_latitude);
    m_position->showValue(PositionFields::Axis::Longitude, m_longitude);
    updateSaveButton();
}

void weatherStationDetailVC::setName(const QString &name, double latitude, double longitude)
{
    m_stationName = name;
    m_latitude = latitude;
    m_longitude = longitude;
    // Enables Save without the checks in updateSaveButton. The fields are not refreshed here;
    // showStationInFields or viewWillAppear shows the values.
    m_saveButton->setEnabled(true);
}

void weatherStationDetailVC::pickAirport(const Airport &airport)
{
    setName(airport.name, airport.latitude, airport.longitude);
    showStationInFields();
}

void weatherStationDetailVC::showAirports()
{
    auto *picker = new airportViewControlleriPhone(m_services, this);
    presentViewController(new NavigationController(picker), true);
}

void weatherStationDetailVC::updateSaveButton()
{
    // Save needs a non-empty name and some text in the position fields. The numbers themselves are
    // only read when saving.
    m_saveButton->setEnabled(!m_nameField->text().isEmpty() && m_position->holdsText());
}

bool weatherStationDetailVC::refuseName(const QString &name)
{
    // Shows an alert with the reason and returns true. The station being edited is skipped by its
    // index, so renaming it to its own name in another case passes. When several stations clash,
    // the last one found is named.
    QString reason;
    if (reservedNames.contains(name, Qt::CaseInsensitive)) {
        reason = tr("\"%1\" is a name the forecast uses for itself; please choose another.").arg(name);
    } else if (m_weatherDB) {
        for (const WeatherStation &station : m_weatherDB->stations()) {
            if (station.indexOfStation != m_indexOfStation && station.name.compare(name, Qt::CaseInsensitive) == 0)
                reason = tr("There is already a station named \"%1\".").arg(station.name);
        }
    }
    if (reason.isEmpty())
        return false;
    auto *alert = new AlertView(tr("Station Name"), reason, nullptr, tr("Ok"));
    alert->show(m_services.window ? m_services.window : this);
    return true;
}

void weatherStationDetailVC::save()
{
    const QString name = m_nameField->text().trimmed();
    // An empty name stops silently; a refused name has already shown its alert.
    if (name.isEmpty() || refuseName(name) || !m_weatherDB)
        return;
    m_latitude = m_position->signedValue(PositionFields::Axis::Latitude);
    m_longitude = m_position->signedValue(PositionFields::Axis::Longitude);
    bool saved = false;
    // A new station is stored as active with index 0. An edit keeps the station's active flag as
    // it stands in the database.
    if (m_isNewStation) {
        saved = m_weatherDB->addStation({name, m_latitude, m_longitude, true, 0});
    } else {
        bool active = true;
        for (const WeatherStation &station : m_weatherDB->stations()) {
            if (station.indexOfStation == m_indexOfStation)
                active = station.isActive;
        }
        saved = m_weatherDB->updateStation(m_indexOfStation, {name, m_latitude, m_longitude, active, m_indexOfStation});
    }
    if (!saved) {
        // The editor stays open with what was typed, for another try or Cancel.
        WeatherChangeAlert::show(m_services.window ? m_services.window : this,
                                 tr("The station \u201C%1\u201D").arg(name), *m_weatherDB);
        return;
    }
    // The parent's list is reloaded before the dismissal.
    if (m_parentVC)
        m_parentVC->loadStations();
    m_services.defaults.remove(WeatherDefaultKeys::lastWeatherUpdateDate);
    if (m_parentVC)
        m_parentVC->dismissViewController(true);
}

void weatherStationDetailVC::cancel()
{
    // The editor opens with the keyboard in Name, so Cancel leaves however
    // the fields stand: were it only to end the typing, its first press would
    // do nothing the user could see, and Escape would only drop the focus.
    if (m_parentVC)
        m_parentVC->dismissViewController(true);
}

myLocationTextField *weatherStationDetailVC::latitudeField() const
{
    return m_position->field(PositionFields::Axis::Latitude);
}

myLocationTextField *weatherStationDetailVC::longitudeField() const
{
    return m_position->field(PositionFields::Axis::Longitude);
}

SegmentedControl *weatherStationDetailVC::latitudeTypeControl() const
{
    return m_position->selector(PositionFields::Axis::Latitude);
}

SegmentedControl *weatherStationDetailVC::longitudeTypeControl() const
{
    return m_position->selector(PositionFields::Axis::Longitude);
}
