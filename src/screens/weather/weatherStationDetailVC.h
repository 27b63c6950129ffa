#pragma once

#include "screens/weather/ForecastScreenServices.h"
#include "ui/ViewController.h"

#include <QPointer>

class AirportResultsTable;
class BarButtonItem;
class PositionFields;
class QLineEdit;
class QPushButton;
class SegmentedControl;
class TableView;
class TextField;
class WeatherDatabase;
class myLocationTextField;
class weatherStationSetupVC;
struct Airport;

// Adds or edits one station: its name, and its latitude and longitude as
// magnitudes with N/S and E/W selectors, typed or picked from the airport
// database (phones: the airport picker; tablets: a search table in the
// editor). Save is possible only with a name and both coordinates; names the
// relay's reply uses for itself and names of other stations are refused.
class weatherStationDetailVC : public ViewController
{
    Q_OBJECT

public:
    // Names a reply uses for its own values: a station so named would lose its forecast.
    static const QStringList reservedNames;

    weatherStationDetailVC(ForecastScreenServices services, weatherStationSetupVC *parentVC,
                           WeatherDatabase *weatherDB, QWidget *parent = nullptr);

    void setIsNewStation(bool isNew) { m_isNewStation = isNew; }
    // The station edited, by its place in the list (new stations: none).
    void setStation(int indexOfStation, const QString &name, double latitude, double longitude);
    // An airport was picked (the phone's picker).
    void setName(const QString &name, double latitude, double longitude);

    PositionFields *position() const { return m_position; }
    BarButtonItem *saveButton() const { return m_saveButton; }
    TextField *nameField() const { return m_nameField; }
    myLocationTextField *latitudeField() const;
    myLocationTextField *longitudeField() const;
    SegmentedControl *latitudeTypeControl() const;
    SegmentedControl *longitudeTypeControl() const;
    TableView *airportTable() const { return m_airportTable; }
    QLineEdit *airportSearchBar() const { return m_airportSearchBar; }

    void save();
    void cancel();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void showAirports();
    void pickAirport(const Airport &airport);
    void showStationInFields();
    void updateSaveButton();
    bool refuseName(const QString &name);

    ForecastScreenServices m_services;
    QPointer<weatherStationSetupVC> m_parentVC;
    WeatherDatabase *m_weatherDB;
    bool m_isNewStation = true;
    int m_indexOfStation = -1;
    QString m_stationName;
    double m_latitude = 0;
    double m_longitude = 0;

    TextField *m_nameField = nullptr;
    PositionFields *m_position = nullptr;
    QPushButton *m_showAirPorts = nullptr;
    BarButtonItem *m_saveButton = nullptr;
    QLineEdit *m_airportSearchBar = nullptr;
    TableView *m_airportTable = nullptr;
    AirportResultsTable *m_airports = nullptr;
};
