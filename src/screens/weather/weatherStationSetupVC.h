#pragma once

#include "screens/weather/ForecastScreenServices.h"
#include "ui/LabelSwitchViewCell.h"
#include "ui/TableViewController.h"
#include "weather/WeatherDatabase.h"

#include <QList>

#include <memory>

class weatherStationDetailVC;

// The stations a forecast is asked for: one switch row per station in their
// order, "Current Location" first. Other rows open the station editor and can
// be deleted, once the user answers that they want it gone; the add button opens the editor for a new station. Switching a
// station on (or adding or editing one) makes the stored forecast count as
// absent until the next download.
class weatherStationSetupVC : public TableViewController, public LabelSwitchTarget
{
    Q_OBJECT

public:
    explicit weatherStationSetupVC(ForecastScreenServices services, QWidget *parent = nullptr);

    void loadStations();
    QList<WeatherStation> listOfStations() const { return m_listOfStations; }
    // The editor presented now, if any.
    weatherStationDetailVC *editor() const;
    void addStation();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) override;
    bool canEditRow(TableView *table, const IndexPath &indexPath) override;
    std::optional<DeleteQuestion> deleteQuestion(TableView *table, const IndexPath &indexPath) override;
    void commitEditingStyle(TableView *table, TableViewCell::EditingStyle style, const IndexPath &indexPath) override;
    void didSelectRow(TableView *table, const IndexPath &indexPath) override;
    void switchDidChange(LabelSwitchViewCell *cell) override;

private:
    void presentEditor(weatherStationDetailVC *editor);
    // Where an alert about a change not saved is shown.
    QWidget *alertContext();

    ForecastScreenServices m_services;
    WeatherDatabase m_weatherDB;
    QList<WeatherStation> m_listOfStations;
    QPointer<weatherStationDetailVC> m_editor;
};
