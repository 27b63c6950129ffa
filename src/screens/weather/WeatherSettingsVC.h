#pragma once

#include "screens/weather/SegmentedTableViewCell.h"
#include "screens/weather/WeatherScreenServices.h"
#include "ui/LabelSwitchViewCell.h"
#include "ui/TableViewController.h"

#include <QList>

#include <memory>

class WeatherDatabase;

// The weather settings: the forecast step, GMT or local times, the length of
// the forecast, the display units and the forecast parameters, which the user
// switches on and off and reorders. Loading it creates and seeds
// "weather.sqldb" when needed; the "Locations" row opens the station list.
class WeatherSettingsVC : public TableViewController, public LabelSwitchTarget
{
    Q_OBJECT

public:
    enum Section { General = 0, Duration = 1, Units = 2, Parameters = 3 };

    explicit WeatherSettingsVC(WeatherScreenServices services, QWidget *parent = nullptr);
    ~WeatherSettingsVC() override;

    // The parameter rows counted when the screen loaded.
    int weatherCount() const { return m_weatherCount; }
    // The open database; none when it could not be opened.
    WeatherDatabase *db() const { return m_db.get(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfSections(TableView *table) override;
    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) override;
    bool canEditRow(TableView *table, const IndexPath &indexPath) override;
    int heightForRow(TableView *table, const IndexPath &indexPath) override;
    int heightForHeaderInSection(TableView *table, int section) override;
    QWidget *viewForHeaderInSection(TableView *table, int section) override;
    void didSelectRow(TableView *table, const IndexPath &indexPath) override;
    TableViewCell::EditingStyle editingStyleForRow(TableView *table, const IndexPath &indexPath) override;

    // A parameter's switch.
    void switchDidChange(LabelSwitchViewCell *cell) override;
    // Moves the parameter row from one position to another (section 3 only).
    void moveRow(int from, int to);

private:
    void loadSettings();
    // Says that "weather.sqldb" cannot be set up, and why.
    void tellUnusable();
    // Where an alert about a change not saved is shown.
    QWidget *alertContext();
    std::shared_ptr<SegmentedCellData> segmented(const QString &title, const QStringList &items, const QString &key,
                                                 int maxIndex);

    WeatherScreenServices m_services;
    std::unique_ptr<WeatherDatabase> m_db;
    QList<std::shared_ptr<SegmentedCellData>> m_generalSettings;
    QList<std::shared_ptr<SegmentedCellData>> m_durationSettings;
    QList<std::shared_ptr<SegmentedCellData>> m_unitsSettings;
    int m_weatherCount = 0;
};
