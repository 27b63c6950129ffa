/*
 * Builds the weather settings table and takes back the user's changes. loadSettings, run from
 * viewDidLoad, fills the segmented-row descriptions from the user defaults, opens the weather
 * database (seeding it if it is empty) and counts its parameters. The data-source methods then
 * build a new cell for each row from those lists and from the database. Segmented rows and the GMT
 * switch are handed the user defaults and their keys. Parameter switches report through
 * switchDidChange and move taps through moveRow, which change the database and reload the table. A
 * database that cannot be opened is reported and dropped, leaving the parameter section empty; a
 * failed seed is reported but the database is kept.
 */
#include "WeatherSettingsVC.h"

#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "screens/weather/WeatherChangeAlert.h"
#include "ui/AlertView.h"
#include "ui/Switch.h"
#include "weather/WeatherDatabase.h"
#include "weather/WeatherDefaults.h"
#include "weather/WeatherValueFormatter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QToolButton>

#include <algorithm>

Q_LOGGING_CATEGORY(lcWeatherSettings, "quillon.weather.settings")

namespace {

constexpr int kGeneralRows = 3;
constexpr int kSegmentedRowHeight = 50;
constexpr int kHeaderHeight = 40;

// A parameter's switch row; while the table edits, two buttons move it one
// place up or down within the parameters.
class ParameterSwitchCell : public LabelSwitchViewCell
{
public:
    // row and rows fix which buttons are enabled when the cell is built: the first row cannot move
    // up and the last cannot move down. With 5 rows, row 4 has only its up button enabled. move
    // receives the source row and the target row.
    ParameterSwitchCell(UserDefaults &defaults, int row, int rows, std::function<void(int, int)> move)
        : LabelSwitchViewCell(defaults)
        , m_up(new QToolButton(this))
        , m_down(new QToolButton(this))
    {
        m_up->setText(QStringLiteral("▲"));
        m_down->setText(QStringLiteral("▼"));
        m_up->setObjectName(QStringLiteral("moveUp"));
        m_down->setObjectName(QStringLiteral("moveDown"));
        m_up->setEnabled(row > 0);
        m_down->setEnabled(row + 1 < rows);
        QObject::connect(m_up, &QToolButton::clicked, this, [move, row] { move(row, row - 1); });
        QObject::connect(m_down, &QToolButton::clicked, this, [move, row] { move(row, row + 1); });
        // Both buttons stay hidden until setEditing shows them.
        m_up->hide();
        m_down->hide();
    }

    void setEditing(bool editing, bool animated) override
    {
        LabelSwitchViewCell::setEditing(editing, animated);
        m_up->setVisible(editing);
        m_down->setVisible(editing);
        // Layout is redone at once, because entering or leaving editing moves the switch.
        layoutSubviews();
    }

protected:
    void layoutSubviews() override
    {
        LabelSwitchViewCell::layoutSubviews();
        const int w = width();
        // The buttons take a 40 pixel column ending 4 pixels from the right edge, stacked at y 2
        // and y 22; on a 320 pixel row they start at x 276.
        const int buttonsLeft = w - 44;
        m_up->setGeometry(buttonsLeft, 2, 40, 20);
        m_down->setGeometry(buttonsLeft, 22, 40, 20);
        if (isEditing()) {
            // The move buttons take the right edge: the switch goes left of them.
            const QSize switchSize = value()->sizeHint();
            value()->setGeometry(buttonsLeft - 8 - switchSize.width(), (height() - switchSize.height()) / 2,
                                 switchSize.width(), switchSize.height());
        }
        // The label keeps all the room left of the switch, in two lines if
        // it must ("Significant Wave Height").
        const bool wide = w > 500;
        if (wide && label()->font().pixelSize() != 16) {
            // Rows made while the table edits never had the wide layout's font.
            QFont font = label()->font();
            font.setPixelSize(16);
            label()->setFont(font);
        }
        // Rows wider than 500 pixels indent the label a further 50 pixels. Its width is the room
        // from that indent to 8 pixels before the switch, and never goes below zero.
        const int left = 20 + (wide ? 50 : 0);
        label()->setGeometry(left, 2, std::max(0, value()->x() - 8 - left), std::max(0, height() - 4));
        // Accessible names are set again on every layout, so they follow the parameter's current
        // name.
        m_up->setAccessibleName(QStringLiteral("Move %1 up").arg(name()));
        m_down->setAccessibleName(QStringLiteral("Move %1 down").arg(name()));
    }

private:
    QToolButton *m_up;
    QToolButton *m_down;
};

} // namespace

WeatherSettingsVC::WeatherSettingsVC(WeatherScreenServices services, QWidget *parent)
    : TableViewController(TableView::Style::Grouped, parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("WeatherSettingsVC"));
}

WeatherSettingsVC::~WeatherSettingsVC() = default;

void WeatherSettingsVC::loadView()
{
    TableViewController::loadView();
}

void WeatherSettingsVC::viewDidLoad()
{
    // The settings lists, the database and m_weatherCount are filled before the base class's
    // viewDidLoad runs and before the edit button is set.
    loadSettings();
    TableViewController::viewDidLoad();
    setRightBarButtonItem(editButtonItem());
    setTitle(QStringLiteral("Weather Settings"));
}

void WeatherSettingsVC::viewWillAppear(bool animated)
{
    TableViewController::viewWillAppear(animated);
    // The station list may have changed the count of active stations.
    if (tableView())
        tableView()->reloadData();
}

std::shared_ptr<SegmentedCellData> WeatherSettingsVC::segmented(const QString &title, const QStringList &items,
                                                                const QString &key, int maxIndex)
{
    auto data = std::make_shared<SegmentedCellData>();
    data->title = title;
    data->titleFontSize = 12;
    data->items = items;
    const qlonglong stored = m_services.defaults.integer(key);
    // A non-negative maxIndex clamps the stored index into range. For Days with maxIndex 4, a
    // stored 9 selects index 4 and a stored -2 selects 0. With -1, the stored value is passed
    // through unchecked.
    data->enable = maxIndex >= 0 ? int(std::clamp<qlonglong>(stored, 0, maxIndex)) : int(stored);
    data->key = key;
    return data;
}

void WeatherSettingsVC::loadSettings()
{
    using namespace WeatherDefaultKeys;
    // Row 0 ("Locations") and row 2 (the GMT switch) of the general section
    // are made in cellForRow; only the segmented row needs a description.
    m_generalSettings = {nullptr,
                         segmented(QStringLiteral("Display Frequency"), {"1h", "3h", "6h"}, displayFrequencyIndex, -1),
                         nullptr};
    m_durationSettings = {segmented(QStringLiteral("Days"), {"3", "4", "5", "6", "7"}, durationIndex, 4)};
    m_unitsSettings = {
        segmented(QStringLiteral("Temperature"), {"°C", "°F"}, temperatureIndex, 1),
        segmented(QStringLiteral("Pressure"), WeatherUnitChoices::pressureUnits, pressureIndex, -1),
        segmented(QStringLiteral("Height/Distance"), {"m", "ft"}, heightIndex, -1),
        segmented(QStringLiteral("Speed"), {"m/s", "kt", "kph", "mph", "B"}, windSpeedIndex, -1),
        segmented(QStringLiteral("Lat/Long Format"), {"D.D", "D M.M", "D M S"}, locationFormatIndex, -1),
        segmented(QStringLiteral("Direction Format"), {"Degrees", "Compass"}, showQuadrants, -1),
    };

    // The position thread is started only when both hooks exist and location services are reported
    // as not running.
    if (m_services.locationServicesRunning && !m_services.locationServicesRunning()
        && m_services.dispatchLocationThread)
        m_services.dispatchLocationThread();

    // Calling applicationSupport makes the folder if it is missing, before the database path is
    // built inside it.
    m_db = std::make_unique<WeatherDatabase>(WeatherDatabase::pathIn(m_services.applicationSupport()));
    if (!m_db->open()) {
        qCWarning(lcWeatherSettings) << "can't open the weather.sqldb file?";
        // tellUnusable reads the failure from m_db, so the reset must come after it. Without a
        // database, Locations shows 0 and the parameter section has no rows.
        tellUnusable();
        m_db.reset();
        return;
    }
    // An empty result means seeding failed, but the database stays open and its parameters are
    // still counted. true means it was just filled, so the stored last-update date is removed.
    const std::optional<bool> seeded = m_db->seedIfEmpty();
    if (!seeded)
        tellUnusable();
    else if (*seeded)
        m_services.defaults.remove(WeatherDefaultKeys::lastWeatherUpdateDate);
    // The count is taken once, here. It sizes the parameter section and bounds moveRow until the
    // screen loads again.
    m_weatherCount = m_db->parameterCount();
}

int WeatherSettingsVC::numberOfSections(TableView *)
{
    // The four sections follow the Section enum, from General to Parameters.
    return 4;
}

int WeatherSettingsVC::numberOfRowsInSection(TableView *, int section)
{
    switch (section) {
    case General:
        return kGeneralRows;
    case Duration:
        return int(m_durationSettings.size());
    case Units:
        return int(m_unitsSettings.size());
    case Parameters:
        return m_weatherCount;
    default:
        return 0;
    }
}

TableViewCell *WeatherSettingsVC::cellForRow(TableView *, const IndexPath &indexPath)
{
    const int row = indexPath.row;
    auto segmentedCell = [this](const std::shared_ptr<SegmentedCellData> &data) {
        auto *cell = new SegmentedTableViewCell(m_services.defaults);
        cell->setDataDictionary(data);
        return cell;
    };
    switch (indexPath.section) {
    case General:
        // The active station count is 0 without a database. The reload in viewWillAppear refreshes
        // it after the station list closes.
        if (row == 0) {
            auto *cell = new TableViewCell();
            cell->textLabel()->setText(
                QStringLiteral("Locations (%1)").arg(m_db ? m_db->activeStationCount() : 0));
            cell->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
            cell->setObjectName(QStringLiteral("locations"));
            return cell;
        }
        if (row == 1)
            return segmentedCell(m_generalSettings[1]);
        if (row == 2) {
            // The fourth field is the switch's target. The GMT switch has none, while parameter
            // switches pass this screen so their changes reach switchDidChange.
            auto *cell = new LabelSwitchViewCell(m_services.defaults);
            cell->setData({QStringLiteral("Use GMT"), m_services.defaults.boolean(WeatherDefaultKeys::useGMT),
                           WeatherDefaultKeys::useGMT, nullptr});
            return cell;
        }
        break;
    case Duration:
        if (row < m_durationSettings.size())
            return segmentedCell(m_durationSettings[row]);
        break;
    case Units:
        if (row < m_unitsSettings.size())
            return segmentedCell(m_unitsSettings[row]);
        break;
    case Parameters:
        if (m_db) {
            // A row the database cannot return falls through to the placeholder cell below.
            if (const std::optional<WeatherParameter> p = m_db->parameterAt(row)) {
                // m_weatherCount, not the database's current count, decides which move buttons are
                // enabled.
                auto *cell = new ParameterSwitchCell(m_services.defaults, row, m_weatherCount,
                                                     [self = QPointer<WeatherSettingsVC>(this)](int from, int to) {
                                                         // The table rebuilds its cells, this one among them,
                                                         // after the tap has returned.
                                                         MainQueue::async([self, from, to] {
                                                             if (self)
                                                                 self->moveRow(from, to);
                                                         });
                                                     });
                // The parameter code is the cell's key, which switchDidChange reads back through
                // cell->code().
                cell->setData({p->label, p->isActive, p->code, this});
                return cell;
            }
        }
        break;
    default:
        break;
    }
    // Any row not handled above gets a visible placeholder instead of a null cell.
    auto *cell = new TableViewCell();
    cell->textLabel()->setText(QStringLiteral("Not set - How did we get here?"));
    return cell;
}

bool WeatherSettingsVC::canEditRow(TableView *, const IndexPath &indexPath)
{
    // Only parameter rows enter edit mode, which is where their move buttons appear.
    return indexPath.section == Parameters;
}

TableViewCell::EditingStyle WeatherSettingsVC::editingStyleForRow(TableView *, const IndexPath &)
{
    // No insert or delete control is shown; rows change place only through their own buttons.
    return TableViewCell::EditingStyle::None;
}

int WeatherSettingsVC::heightForRow(TableView *, const IndexPath &indexPath)
{
    // The segmented rows, General row 1 and every row of Duration and Units, get 50 pixels.
    const bool segmentedRow = (indexPath.section == General && indexPath.row == 1) || indexPath.section == Duration
                              || indexPath.section == Units;
    return segmentedRow ? kSegmentedRowHeight : -1;
}

int WeatherSettingsVC::heightForHeaderInSection(TableView *, int)
{
    return kHeaderHeight;
}

QWidget *WeatherSettingsVC::viewForHeaderInSection(TableView *, int section)
{
    static const QStringList titles{QString(), QStringLiteral("Duration (Days)"), QStringLiteral("Units"),
                                    QStringLiteral("Weather Parameters")};
    // General, and any section past the titles, gets no header; titles[0] is never used.
    if (section <= General || section >= titles.size())
        return nullptr;
    // The header takes the height and width the table gives it: a header
    // taller than its section's header height would lie over the first row.
    auto *header = new QWidget;
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(25, 2, 15, 2);
    auto *label = new QLabel(titles[section]);
    QFont font = label->font();
    font.setPixelSize(14);
    label->setFont(font);
    layout->addWidget(label);
    return header;
}

void WeatherSettingsVC::didSelectRow(TableView *table, const IndexPath &indexPath)
{
    // The tapped row is deselected, animated, whichever row it is.
    table->deselectRow(indexPath, true);
    // Only the "Locations" row leads anywhere.
    if (indexPath.section == General && indexPath.row == 0 && m_services.showStations)
        m_services.showStations(this);
}

void WeatherSettingsVC::switchDidChange(LabelSwitchViewCell *cell)
{
    // Without a database there is nowhere to store the change, so nothing is written.
    if (!m_db || !cell)
        return;
    const bool on = cell->value()->isOn();
    // The code identifies the parameter to the database. The failure alert quotes its label
    // instead, as in Switching “Wave height” off.
    if (!m_db->setParameterActive(cell->code(), on)) {
        WeatherChangeAlert::show(alertContext(),
                                 (on ? QStringLiteral("Switching \u201C%1\u201D on")
                                     : QStringLiteral("Switching \u201C%1\u201D off"))
                                     .arg(cell->name()),
                                 *m_db);
        // The switch goes back to what is stored.
        if (tableView())
            tableView()->reloadData();
        return;
    }
    // A parameter switched on is missing from the stored forecast.
    if (on)
        m_services.defaults.remove(WeatherDefaultKeys::lastWeatherUpdateDate);
}

void WeatherSettingsVC::tellUnusable()
{
    // Without this the screen would only show no stations and no parameters,
    // as if the user had none.
    const QString why = m_db->failureText();
    qCWarning(lcWeatherSettings).noquote() << "cannot set up weather.sqldb:" << why;
    auto *alert = new AlertView(QStringLiteral("Weather Settings Unavailable"),
                                QStringLiteral("Your weather stations and parameters could not be read: %1. The file "
                                               "was left as it is: nothing in it was changed or deleted. Until it can "
                                               "be read, the weather cannot be updated; to start the weather settings "
                                               "afresh, move that file to another folder.")
                                    .arg(why),
                                nullptr, QStringLiteral("Ok"));
    alert->show(alertContext());
}

QWidget *WeatherSettingsVC::alertContext()
{
    // Falls back to this screen when the services give no window.
    return m_services.window ? m_services.window : this;
}

void WeatherSettingsVC::moveRow(int from, int to)
{
    // to must lie between 0 and m_weatherCount minus 1, so an up move from row 0, which asks for
    // -1, is ignored. A move onto the same row does nothing.
    if (!m_db || from == to || to < 0 || to >= m_weatherCount)
        return;
    // A failed move is reported, and the table below is reloaded anyway, so the rows show the
    // order that is actually stored.
    if (!m_db->moveParameter(from, to))
        WeatherChangeAlert::show(alertContext(), QStringLiteral("The new order of the parameters"), *m_db);
    // Leave the table in edit mode with the new order.
    if (tableView()) {
        tableView()->reloadData();
        // The reload builds new cells; setting the editing state again makes their move buttons
        // show.
        tableView()->setEditing(isEditing(), false);
    }
}
