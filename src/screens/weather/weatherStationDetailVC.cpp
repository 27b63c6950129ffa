#include "screens/weather/weatherStationDetailVC.h"

#include "platform/UserDefaults.h"
#include "screens/weather/AirportResultsTable.h"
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
    auto addLabel = [this, form](const QString &text, int row) {
        auto *label = new QLabel(text, this);
        form->addWidget(label, row, 0);
        return label;
    };

    m_nameField = new TextField(this);
    m_nameField->setObjectName(QStringLiteral("nameField"));
    m_nameField->setAccessibleName(tr("Name"));
    m_nameField->setPlaceholderText(tr("Name"));
    addLabel(tr("Name"), 0)->setBuddy(m_nameField);
    form->addWidget(m_nameField, 0, 1, 1, 2);

    m_latitudeField = new myLocationTextField(this);
    m_latitudeField->setObjectName(QStringLiteral("latitudeField"));
    m_latitudeField->setAccessibleName(tr("Latitude"));
    m_latitudeTypeControl = new SegmentedControl({QStringLiteral("N"), QStringLiteral("S")}, this);
    m_latitudeTypeControl->setObjectName(QStringLiteral("latitudeTypeControl"));
    m_latitudeTypeControl->setAccessibleName(tr("North or south"));
    m_latitudeTypeControl->setSelectedSegmentIndex(0);
    addLabel(tr("Latitude"), 1)->setBuddy(m_latitudeField);
    form->addWidget(m_latitudeField, 1, 1);
    form->addWidget(m_latitudeTypeControl, 1, 2);

    m_longitudeField = new myLocationTextField(this);
    m_longitudeField->setObjectName(QStringLiteral("longitudeField"));
    m_longitudeField->setAccessibleName(tr("Longitude"));
    m_longitudeTypeControl = new SegmentedControl({QStringLiteral("E"), QStringLiteral("W")}, this);
    m_longitudeTypeControl->setObjectName(QStringLiteral("longitudeTypeControl"));
    m_longitudeTypeControl->setAccessibleName(tr("East or west"));
    m_longitudeTypeControl->setSelectedSegmentIndex(0);
    addLabel(tr("Longitude"), 2)->setBuddy(m_longitudeField);
    form->addWidget(m_longitudeField, 2, 1);
    form->addWidget(m_longitudeTypeControl, 2, 2);
    layout->addLayout(form);

    // Where no on-screen keyboard offers a key bar, the blank between degrees,
    // minutes and seconds has a button of its own; it never takes the focus
    // from the field being typed in.
    m_spaceButton = new QPushButton(tr("Space"), this);
    m_spaceButton->setObjectName(QStringLiteral("spaceButton"));
    m_spaceButton->setFocusPolicy(Qt::NoFocus);
    connect(m_spaceButton, &QPushButton::clicked, this, &weatherStationDetailVC::addSpace);
    layout->addWidget(m_spaceButton);

    for (auto [field, maximum] : {std::pair{m_latitudeField, 90}, std::pair{m_longitudeField, 180}}) {
        myLocationTextField *coordinate = field;
        const int limit = maximum;
        coordinate->setShouldChange([this, coordinate, limit](TextField::Change &change) {
            bool shouldChange = false;
            const float value = coordinate->verifyValue(change, limit, shouldChange);
            (coordinate == m_latitudeField ? m_latitude : m_longitude) = value;
            return shouldChange;
        });
        connect(coordinate, &QLineEdit::textChanged, this, &weatherStationDetailVC::updateSaveButton);
    }
    connect(m_nameField, &QLineEdit::textChanged, this, &weatherStationDetailVC::updateSaveButton);
    connect(m_latitudeTypeControl, &SegmentedControl::valueChanged, this, [this](int segment) {
        m_latitude = segment == 1 ? -std::fabs(m_latitude) : std::fabs(m_latitude);
    });
    connect(m_longitudeTypeControl, &SegmentedControl::valueChanged, this, [this](int segment) {
        m_longitude = segment == 1 ? -std::fabs(m_longitude) : std::fabs(m_longitude);
    });

    if (m_services.isTablet) {
        m_airportSearchBar = new QLineEdit(this);
        m_airportSearchBar->setObjectName(QStringLiteral("airportSearchBar"));
        m_airportSearchBar->setPlaceholderText(tr("Search airports"));
        m_airportSearchBar->setAccessibleName(tr("Search airports"));
        m_airportSearchBar->setClearButtonEnabled(true);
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
    connect(m_saveButton, &BarButtonItem::triggered, this, &weatherStationDetailVC::save);
    setRightBarButtonItem(m_saveButton);
}

void weatherStationDetailVC::viewDidLoad()
{
    if (!m_stationName.isEmpty())
        m_nameField->setText(m_stationName);
    m_saveButton->setEnabled(!m_stationName.isEmpty() && m_latitude != 0 && m_longitude != 0);
    if (m_airportTable) {
        m_airports = new AirportResultsTable(m_services.airportDatabasePath, m_services.defaults, true, this);
        m_airports->attach(m_airportTable);
        m_airports->setOnPick([this](const Airport &airport) { pickAirport(airport); });
        connect(m_airportSearchBar, &QLineEdit::textChanged, m_airports, &AirportResultsTable::setSearchText);
    }
}

void weatherStationDetailVC::viewWillAppear(bool)
{
    m_spaceButton->setVisible(locationFormatter::currentFormat(m_services.defaults) > 0);
    if (!m_stationName.isEmpty())
        showStationInFields();
}

void weatherStationDetailVC::showStationInFields()
{
    m_nameField->setText(m_stationName);
    m_latitudeField->setText(locationFormatter::formatLocation(float(m_latitude), 0, m_services.defaults));
    m_longitudeField->setText(locationFormatter::formatLocation(float(m_longitude), 1, m_services.defaults));
    m_latitudeField->setTheValue(float(std::fabs(m_latitude)));
    m_longitudeField->setTheValue(float(std::fabs(m_longitude)));
    setSelectorsFromSigns();
    updateSaveButton();
}

void weatherStationDetailVC::setSelectorsFromSigns()
{
    // Both ways: a northern airport picked after S was chosen must not be
    // saved in the south.
    m_latitudeTypeControl->setSelectedSegmentIndex(m_latitude < 0 ? 1 : 0);
    m_longitudeTypeControl->setSelectedSegmentIndex(m_longitude < 0 ? 1 : 0);
}

void weatherStationDetailVC::setName(const QString &name, double latitude, double longitude)
{
    m_stationName = name;
    m_latitude = latitude;
    m_longitude = longitude;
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
    m_saveButton->setEnabled(!m_nameField->text().isEmpty() && !m_latitudeField->text().isEmpty()
                             && !m_longitudeField->text().isEmpty());
}

void weatherStationDetailVC::addSpace()
{
    for (myLocationTextField *field : {m_latitudeField, m_longitudeField}) {
        if (field->isEditing()) {
            field->setText(field->text() + u' ');
            return;
        }
    }
}

bool weatherStationDetailVC::refuseName(const QString &name)
{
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
    auto *alert = new AlertView(tr("Station Name"), reason, nullptr, tr("OK"));
    alert->show(m_services.window ? m_services.window : this);
    return true;
}

void weatherStationDetailVC::save()
{
    const QString name = m_nameField->text().trimmed();
    if (name.isEmpty() || refuseName(name) || !m_weatherDB)
        return;
    if (m_latitudeTypeControl->selectedSegmentIndex() == 1 && m_latitude > 0)
        m_latitude = -m_latitude;
    if (m_longitudeTypeControl->selectedSegmentIndex() == 1 && m_longitude > 0)
        m_longitude = -m_longitude;
    bool saved = false;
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
    if (!saved)
        qWarning("Err %d: %s", m_weatherDB->file().lastErrorCode(), qPrintable(m_weatherDB->file().lastErrorMessage()));
    if (m_parentVC)
        m_parentVC->loadStations();
    m_services.defaults.remove(WeatherDefaultKeys::lastWeatherUpdateDate);
    if (m_parentVC)
        m_parentVC->dismissViewController(true);
}

void weatherStationDetailVC::cancel()
{
    for (TextField *field : {static_cast<TextField *>(m_nameField), static_cast<TextField *>(m_latitudeField),
                             static_cast<TextField *>(m_longitudeField)}) {
        if (field->isEditing()) {
            field->resignFirstResponder();
            return;
        }
    }
    if (m_parentVC)
        m_parentVC->dismissViewController(true);
}
