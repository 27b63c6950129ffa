#pragma once

#include "screens/weather/ForecastScreenServices.h"
#include "ui/ViewController.h"

#include <QPointer>

class AirportResultsTable;
class BarButtonItem;
class QLineEdit;
class TableView;
class weatherStationDetailVC;

// The phone's airport picker, presented over the station editor: a search
// field over the airport list; Save hands the chosen airport to the editor.
class airportViewControlleriPhone : public ViewController
{
    Q_OBJECT

public:
    airportViewControlleriPhone(ForecastScreenServices services, weatherStationDetailVC *parentVC,
                                QWidget *parent = nullptr);

    TableView *airportTable() const { return m_airportTable; }
    QLineEdit *airportSearchBar() const { return m_airportSearchBar; }
    BarButtonItem *saveButton() const { return m_saveButton; }

    void loadView() override;

private:
    void save();

    ForecastScreenServices m_services;
    QPointer<weatherStationDetailVC> m_parentVC;
    QLineEdit *m_airportSearchBar = nullptr;
    TableView *m_airportTable = nullptr;
    AirportResultsTable *m_airports = nullptr;
    BarButtonItem *m_saveButton = nullptr;
    QString m_stationName;
    double m_latitude = 0;
    double m_longitude = 0;
};
