/*
 * Lists the stored weather stations as switch rows and keeps them in step with the weather
 * database this controller owns. loadStations reads the database into m_listOfStations and reloads
 * the table; each switch change, deletion or selection then goes back to the database by the
 * station's indexOfStation, not by row. Row 0 cannot be edited, deleted or opened. Other rows and
 * the add button create a detail editor that gets this controller and a pointer to the same
 * database, and m_editor tracks the one presented.
 */
#include "screens/weather/weatherStationSetupVC.h"

#include "platform/UserDefaults.h"
#include "screens/weather/WeatherChangeAlert.h"
#include "screens/weather/weatherStationDetailVC.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/Switch.h"
#include "weather/WeatherDefaults.h"

// With no applicationSupport service, the database path is built from an empty string.
weatherStationSetupVC::weatherStationSetupVC(ForecastScreenServices services, QWidget *parent)
    : TableViewController(TableView::Style::Plain, parent)
    , m_services(std::move(services))
    , m_weatherDB(WeatherDatabase::pathIn(m_services.applicationSupport ? m_services.applicationSupport() : QString()))
{
    setObjectName(QStringLiteral("weatherStationSetupVC"));
    // A database that will not open is only warned about; loadStations then finds it closed and
    // shows an empty list.
    if (!m_weatherDB.open())
        qWarning("can't open the weather.sqldb file?");
}

weatherStationDetailVC *weatherStationSetupVC::editor() const
{
    return m_editor;
}

void weatherStationSetupVC::viewDidLoad()
{
    // Fills m_listOfStations before the bar is set up; loadStations reloads the table only if one
    // exists.
    loadStations();
    auto *add = new BarButtonItem(QStringLiteral("+"));
    add->setObjectName(QStringLiteral("addStation"));
    add->setAccessibleName(QStringLiteral("Add Station"));
    connect(add, &BarButtonItem::triggered, this, &weatherStationSetupVC::addStation);
    setRightBarButtonItem(add);
    setTitle(QStringLiteral("Stations"));
}

void weatherStationSetupVC::viewDidAppear(bool)
{
    // Redraws from m_listOfStations as it stands; the database is not read again here.
    tableView()->reloadData();
}

void weatherStationSetupVC::loadStations()
{
    // A closed database gives an empty list instead of a query.
    m_listOfStations = m_weatherDB.isOpen() ? m_weatherDB.stations() : QList<WeatherStation>();
    if (tableView())
        tableView()->reloadData();
}

int weatherStationSetupVC::numberOfRowsInSection(TableView *, int)
{
    return int(m_listOfStations.size());
}

TableViewCell *weatherStationSetupVC::cellForRow(TableView *, const IndexPath &indexPath)
{
    const WeatherStation &station = m_listOfStations.at(indexPath.row);
    // A new cell for each row. The station's name is passed in as the cell's code as well, which
    // switchDidChange uses to find the station again, and this controller is the switch target.
    auto *cell = new LabelSwitchViewCell(m_services.defaults);
    cell->setData({station.name, station.isActive, station.name, this});
    // Only rows after the first show the disclosure arrow, which matches didSelectRow opening
    // nothing for row 0.
    if (indexPath.row > 0)
        cell->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
    return cell;
}

bool weatherStationSetupVC::canEditRow(TableView *, const IndexPath &indexPath)
{
    return indexPath.row > 0;
}

std::optional<TableViewDataSource::DeleteQuestion> weatherStationSetupVC::deleteQuestion(TableView *,
                                                                                        const IndexPath &indexPath)
{
    // There is no question for row 0 or for a row past the end of the list.
    if (indexPath.row <= 0 || indexPath.row >= m_listOfStations.size())
        return std::nullopt;
    return DeleteQuestion{QStringLiteral("Delete Station?"),
                          QStringLiteral("The station %1 and its position will be deleted. This cannot be undone.")
                              .arg(m_listOfStations.at(indexPath.row).name)};
}

void weatherStationSetupVC::commitEditingStyle(TableView *, TableViewCell::EditingStyle style,
                                               const IndexPath &indexPath)
{
    if (style != TableViewCell::EditingStyle::Delete || indexPath.row <= 0 || indexPath.row >= m_listOfStations.size())
        return;
    const WeatherStation &station = m_listOfStations.at(indexPath.row);
    // Deletes by the stored index of the station; on failure an alert names the station.
    if (!m_weatherDB.deleteStation(station.indexOfStation))
        WeatherChangeAlert::show(alertContext(), tr("Deleting the station \u201C%1\u201D").arg(station.name),
                                 m_weatherDB);
    // Reloaded whether or not the delete worked, so the table shows what is stored.
    loadStations();
}

void weatherStationSetupVC::didSelectRow(TableView *table, const IndexPath &indexPath)
{
    // Deselected first, so the row does not stay highlighted even when nothing opens.
    table->deselectRow(indexPath, true);
    if (indexPath.row <= 0 || indexPath.row >= m_listOfStations.size())
        return;
    const WeatherStation &station = m_listOfStations.at(indexPath.row);
    // The editor works on this controller's own database and starts from the station's stored
    // values.
    auto *editor = new weatherStationDetailVC(m_services, this, &m_weatherDB);
    editor->setIsNewStation(false);
    editor->setStation(station.indexOfStation, station.name, station.latitude, station.longitude);
    presentEditor(editor);
}

void weatherStationSetupVC::addStation()
{
    auto *editor = new weatherStationDetailVC(m_services, this, &m_weatherDB);
    editor->setIsNewStation(true);
    presentEditor(editor);
}

void weatherStationSetupVC::presentEditor(weatherStationDetailVC *editor)
{
    // m_editor is a QPointer, so editor() returns null once the editor is deleted.
    m_editor = editor;
    presentViewController(new NavigationController(editor), true);
}

void weatherStationSetupVC::switchDidChange(LabelSwitchViewCell *cell)
{
    const QString name = cell->code();
    const bool on = cell->value()->isOn();
    const WeatherStation *station = nullptr;
    // Looked up by the name given as the cell's code; if two stations share a name, the last one
    // wins.
    for (const WeatherStation &candidate : std::as_const(m_listOfStations)) {
        if (candidate.name == name)
            station = &candidate;
    }
    if (!station)
        return;
    // Switching on the station whose name matches currentLocationName, ignoring case, first starts
    // the location lookup when that service is provided.
    if (on && name.compare(WeatherDatabase::currentLocationName, Qt::CaseInsensitive) == 0
        && m_services.dispatchLocationThread)
        m_services.dispatchLocationThread();
    if (!m_weatherDB.setStationActive(station->indexOfStation, on)) {
        WeatherChangeAlert::show(alertContext(),
                                 (on ? tr("Switching the station \u201C%1\u201D on")
                                     : tr("Switching the station \u201C%1\u201D off"))
                                     .arg(name),
                                 m_weatherDB);
        // The switch goes back to what is stored.
        loadStations();
        return;
    }
    // Only switching on clears the last update date; switching off leaves it.
    if (on)
        m_services.defaults.remove(WeatherDefaultKeys::lastWeatherUpdateDate);
    // The list is refreshed without reloading the table, because the switch already shows the new
    // state.
    m_listOfStations = m_weatherDB.stations();
}

QWidget *weatherStationSetupVC::alertContext()
{
    // Uses the services' window when one is given, otherwise this controller.
    return m_services.window ? m_services.window : this;
}
