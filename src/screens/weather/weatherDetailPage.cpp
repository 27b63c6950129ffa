/*
 * One station's forecast page: a day selector above a scrolling grid. The grid's first row holds
 * times and icons, and each further row shows one active parameter. setDictionary() takes the
 * station's data, reloads the parameter table from the database, chooses and orders the codes to
 * show, and reloads the grid, for which the page is the data source. Choosing a day scrolls the
 * grid to that day's first column. Scrolling the grid snaps it to whole columns and rows and moves
 * the selector to the day in view. A change of units in the defaults redraws the values.
 */
#include "screens/weather/weatherDetailPage.h"

#include "platform/UserDefaults.h"
#include "screens/weather/weatherCollectionCells.h"
#include "screens/weather/weatherCollectionViewLayout.h"
#include "ui/CollectionView.h"
#include "ui/SegmentedControl.h"
#include "weather/WeatherDefaults.h"
#include "weather/WeatherValueFormatter.h"

#include <QLabel>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

const QString iconCellID = QStringLiteral("iconCellID");
const QString weatherCellID = QStringLiteral("weatherCellID");
const QString weatherHeaderID = QStringLiteral("weatherHeaderID");
constexpr int selectorTop = 35;
constexpr int selectorHeight = 32;

// These settings are read once, at construction; later changes to these keys do not reach m_axis.
ForecastTimeAxis::Settings axisSettings(const UserDefaults &defaults)
{
    ForecastTimeAxis::Settings settings;
    settings.referenceTime = defaults.string(WeatherDefaultKeys::lastWeatherUpdateDate);
    settings.interval = int(defaults.integer(WeatherDefaultKeys::weatherInterval));
    settings.numberOfDays = int(defaults.integer(WeatherDefaultKeys::weatherNumberOfDays));
    settings.useGMT = defaults.boolean(WeatherDefaultKeys::useGMT);
    return settings;
}

// Every word with a capital first letter and the rest lower case.
QString capitalised(const QString &text)
{
    // For example, "wind SPEED" becomes "Wind Speed". A digit can also start a word, so "2nd"
    // stays "2nd".
    QString result = text.toLower();
    bool wordStart = true;
    for (QChar &c : result) {
        if (c.isLetterOrNumber()) {
            if (wordStart)
                c = c.toUpper();
            wordStart = false;
        } else {
            wordStart = true;
        }
    }
    return result;
}

int leadingInteger(const QVariant &value)
{
    // A non-numeric, infinite or out-of-range value (beyond ±1e9) gives 0, so the int conversion
    // cannot overflow. 3.7 gives 3.
    const double number = value.toDouble();
    return std::isfinite(number) && std::fabs(number) < 1e9 ? int(number) : 0;
}

} // namespace

weatherDetailPage::weatherDetailPage(const QSize &size, UserDefaults &defaults, bool datedSegments, QWidget *parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_axis(axisSettings(defaults))
    , m_units(WeatherUnitChoices::fromDefaults(defaults))
    , m_daysOfTheWeek(new SegmentedControl(m_axis.segmentTitles(datedSegments), this))
    , m_collectionView(new CollectionView(std::make_unique<weatherCollectionViewLayout>(), this))
{
    setObjectName(QStringLiteral("weatherDetail"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    m_daysOfTheWeek->setObjectName(QStringLiteral("daysOfTheWeek"));
    m_daysOfTheWeek->setAccessibleName(tr("Day"));
    // The selector starts on the segment for the current moment.
    m_daysOfTheWeek->setSelectedSegmentIndex(m_axis.segmentForDate(QDateTime::currentDateTimeUtc()));
    connect(m_daysOfTheWeek, &SegmentedControl::valueChanged, this, &weatherDetailPage::daysDidChange);
    connect(&m_defaults, &UserDefaults::changed, this, &weatherDetailPage::followUnitChoices);

    m_collectionView->setObjectName(QStringLiteral("theCollectionView"));
    m_collectionView->setAccessibleName(tr("Forecast"));
    m_collectionView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_collectionView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette gridPalette = m_collectionView->viewport()->palette();
    // Grey shows only where no white cell covers the viewport.
    gridPalette.setColor(QPalette::Base, QColor(0xd3, 0xd3, 0xd3));
    gridPalette.setColor(QPalette::Window, QColor(0xd3, 0xd3, 0xd3));
    m_collectionView->viewport()->setPalette(gridPalette);
    m_collectionView->registerCell(weatherCellID, [] { return new weatherCollectionViewCell; });
    m_collectionView->registerCell(iconCellID, [] { return new weatherCollectionIconCell; });
    m_collectionView->registerSupplementaryView(CollectionView::sectionHeaderKind, weatherHeaderID,
                                                [] { return new collectionHeaderView; });
    m_collectionView->setDataSource(this);
    connect(m_collectionView, &CollectionView::didScroll, this, &weatherDetailPage::gridDidScroll);
    resize(size);
}

void weatherDetailPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeGrid();
}

void weatherDetailPage::placeGrid()
{
    // A column cut at the right edge reads as a wrong value ("1013 m"), and
    // grey below the last row as a row without a name.
    const int column = weatherCollectionViewLayout::columnWidth;
    // The grid is a whole number of columns within width - 10, and at least one. A 435-wide page
    // gives 400, centred at left = 17.
    const int gridWidth = std::max(column, (width() - 10) / column * column);
    const int left = std::max(0, (width() - gridWidth) / 2);
    m_daysOfTheWeek->setGeometry(left, selectorTop, gridWidth, selectorHeight);
    const int gridTop = selectorTop + selectorHeight + 5;
    const int room = std::max(0, height() - gridTop);
    const int rows = m_collectionView->collectionLayout()->contentSize().height();
    // Before any content exists, the grid takes all the room.
    int gridHeight = rows > 0 ? std::min(rows, room) : room;
    if (rows > room) {
        // Rows that do not all fit end on a whole row, as a scroll stops on one.
        const int pitch = weatherCollectionViewLayout::rowPitch;
        // For example, a room of 300 gives (300 - 72) / 61 = 3 rows, so the height is 72 + 183 =
        // 255.
        const int below = std::max(0, room - weatherCollectionViewLayout::timeRowHeight) / pitch * pitch;
        gridHeight = std::min(room, weatherCollectionViewLayout::timeRowHeight + below);
    }
    m_collectionView->setGeometry(left, gridTop, gridWidth, gridHeight);
}

void weatherDetailPage::setDictionary(const QVariantMap &station)
{
    m_weatherDict = station;
    // Without an open database the table stays empty, no code passes filterCodes, and only the
    // time row remains.
    m_parameters.clear();
    if (m_weatherDB && m_weatherDB->isOpen()) {
        for (const WeatherParameter &parameter : m_weatherDB->parameters())
            m_parameters.insert(parameter.code.toUpper(), parameter);
    }
    // Codes keep the table's case. entryFor() bridges any difference in case from the station's
    // keys.
    m_sectionCodes = filterCodes(station.keys());
    m_collectionView->reloadData();
    placeGrid();
}

QStringList weatherDetailPage::filterCodes(const QStringList &keys) const
{
    QSet<QString> present;
    for (const QString &key : keys)
        present.insert(key.toUpper());
    QList<WeatherParameter> active;
    for (const WeatherParameter &parameter : std::as_const(m_parameters)) {
        // Only active parameters whose code appears among the station's keys, compared in upper
        // case, become rows.
        if (parameter.isActive && present.contains(parameter.code.toUpper()))
            active.append(parameter);
    }
    std::sort(active.begin(), active.end(),
              [](const WeatherParameter &a, const WeatherParameter &b) { return a.indexOfSetting < b.indexOfSetting; });
    QStringList codes;
    for (const WeatherParameter &parameter : active)
        codes << parameter.code;
    return codes;
}

QVariant weatherDetailPage::entryFor(const QString &code) const
{
    auto it = m_weatherDict.constFind(code);
    if (it != m_weatherDict.constEnd())
        return *it;
    // The relay's keys may differ in case from the table's codes.
    for (auto entry = m_weatherDict.constBegin(); entry != m_weatherDict.constEnd(); ++entry) {
        if (entry.key().compare(code, Qt::CaseInsensitive) == 0)
            return entry.value();
    }
    return {};
}

QString weatherDetailPage::formatValue(const QVariant &value, const QString &code) const
{
    std::optional<QString> units;
    auto it = m_parameters.constFind(code.toUpper());
    // A code missing from the table passes no units to the formatter.
    if (it != m_parameters.constEnd())
        units = it->units;
    return WeatherValueFormatter::formatValue(value, code, units, m_units);
}

void weatherDetailPage::followUnitChoices()
{
    // The defaults change for many reasons; only a change of units redraws.
    const WeatherUnitChoices chosen = WeatherUnitChoices::fromDefaults(m_defaults);
    if (chosen == m_units)
        return;
    m_units = chosen;
    m_collectionView->reloadData();
}

QString weatherDetailPage::headerTitle(const QString &code) const
{
    auto it = m_parameters.constFind(code.toUpper());
    if (it == m_parameters.constEnd())
        return QStringLiteral("Section Header");
    const QString label = capitalised(it->label);
    // The wind speed band gains a Beaufort note only for one stored wind speed choice.
    if (code.compare(QStringLiteral("WNDSPD"), Qt::CaseInsensitive) == 0
        && m_defaults.integer(WeatherDefaultKeys::windSpeedIndex) == 4)
        return QStringLiteral("%1 (Beaufort)").arg(label);
    return label;
}

int weatherDetailPage::longestSeries() const
{
    int longest = 0;
    for (const QString &code : m_sectionCodes) {
        const QVariant entry = entryFor(code);
        // A value that is not a list counts as one column.
        longest = std::max(longest, entry.typeId() == QMetaType::QVariantList ? int(entry.toList().size()) : 1);
    }
    return longest;
}

int weatherDetailPage::numberOfSections(CollectionView *)
{
    // Without a usable time axis there is no grid to show.
    return m_axis.isValid() ? int(m_sectionCodes.size()) + 1 : 0;
}

int weatherDetailPage::numberOfItemsInSection(CollectionView *, int section)
{
    if (section == 0) {
        // The stored days decide the time row, read at every call; a longer
        // series gets columns of its own.
        const int interval = int(m_defaults.integer(WeatherDefaultKeys::weatherInterval));
        const int days = int(std::clamp<qlonglong>(m_defaults.integer(WeatherDefaultKeys::weatherNumberOfDays), 0, 31));
        // For example, 3 days at a 6-hour interval give 3 * 24 / 6 + 1 = 13 columns. Clamping the
        // days to 31 keeps the product small, and an interval of 0 or less gives no columns from
        // the settings.
        const int columns = interval > 0 ? days * 24 / interval + 1 : 0;
        return std::max(columns, longestSeries());
    }
    const QVariant entry = entryFor(m_sectionCodes.value(section - 1));
    // A value that is not a list fills a single cell.
    return entry.typeId() == QMetaType::QVariantList ? int(entry.toList().size()) : 1;
}

CollectionReusableView *weatherDetailPage::cellForItem(CollectionView *view, const IndexPath &indexPath)
{
    if (indexPath.section == 0) {
        auto *cell = static_cast<weatherCollectionIconCell *>(view->dequeueReusableCell(iconCellID));
        // The first step of each day names its day: the day selector above
        // does not stand over the columns it means.
        const bool beginsDay = m_axis.beginsDay(indexPath.row);
        cell->setDateText(beginsDay ? m_axis.dayLabel(indexPath.row) : QString(), m_axis.stepLabel(indexPath.row));
        // Column 0 gets no rule, since nothing lies to its left.
        cell->setBeginsDay(beginsDay && indexPath.row > 0);
        // Every column's day, for a screen reader that meets a column alone.
        cell->setAccessibleDescription(m_axis.dayAndTimeLabel(indexPath.row));
        const QVariantList icons = entryFor(QStringLiteral("ICON")).toList();
        // When the ICON entry is missing or shorter than the row, the column gets icon number 0.
        cell->setImageUsingIdentifier(indexPath.row < icons.size() ? leadingInteger(icons[indexPath.row]) : 0);
        return cell;
    }
    auto *cell = static_cast<weatherCollectionViewCell *>(view->dequeueReusableCell(weatherCellID));
    const QString code = m_sectionCodes.value(indexPath.section - 1);
    const QVariant entry = entryFor(code);
    // List entries are formatted with their units; a single value is shown as its raw string.
    if (entry.typeId() == QMetaType::QVariantList)
        cell->setTitle(formatValue(entry.toList().value(indexPath.row), code));
    else
        cell->setTitle(entry.toString());
    cell->setBeginsDay(indexPath.row > 0 && m_axis.beginsDay(indexPath.row));
    // A value alone says little to a screen reader: what it is, and when.
    cell->setAccessibleDescription(
        QStringLiteral("%1, %2").arg(headerTitle(code), m_axis.dayAndTimeLabel(indexPath.row)));
    return cell;
}

CollectionReusableView *weatherDetailPage::supplementaryView(CollectionView *view, const QString &kind,
                                                             const IndexPath &indexPath)
{
    auto *band = static_cast<collectionHeaderView *>(view->dequeueReusableSupplementaryView(kind, weatherHeaderID));
    // Section 0's band gets no title, and a null band is returned as it is.
    if (band && indexPath.section > 0)
        band->setTitle(headerTitle(m_sectionCodes.value(indexPath.section - 1)));
    return band;
}

void weatherDetailPage::daysDidChange(int segment)
{
    const QList<int> firstColumns = m_axis.firstColumnOfDays();
    // A segment without a first column is ignored.
    if (segment < 0 || segment >= firstColumns.size())
        return;
    // The scroll this causes must not choose a day of its own.
    m_scrollingToDay = true;
    m_collectionView->scrollToItemAtLeft({0, firstColumns[segment]});
    m_scrollingToDay = false;
}

bool weatherDetailPage::snapToWholeSteps()
{
    const QPoint offset = m_collectionView->contentOffset();
    const auto snapped = [](int value, int last, int step) {
        // Rounds down to a multiple of step, negatives included: -30 with a step of 100 gives
        // -100.
        const int below = value >= 0 ? value / step * step : -((-value + step - 1) / step * step);
        // Moving forward rounds up and moving back rounds down. From 0 to 130 snaps to 200; from
        // 230 to 130 snaps to 100.
        return value == below || value < last ? below : below + step;
    };
    const QPoint whole(snapped(offset.x(), m_lastOffset.x(), weatherCollectionViewLayout::columnWidth),
                       snapped(offset.y(), m_lastOffset.y(), weatherCollectionViewLayout::rowPitch));
    if (whole == offset) {
        m_lastOffset = offset;
        return false;
    }
    // The view keeps the offset within its content; the next report is of
    // the snapped offset, whole already.
    m_lastOffset = whole;
    m_collectionView->setContentOffset(whole);
    m_lastOffset = m_collectionView->contentOffset();
    return true;
}

void weatherDetailPage::gridDidScroll()
{
    // Setting the snapped offset triggers another report, so the selector follows only offsets
    // that were already whole.
    if (snapToWholeSteps())
        return;
    if (m_scrollingToDay)
        return;
    // After snapping, this is a whole column index: an offset of 300 gives 3.0.
    const double position = m_collectionView->contentOffset().x() / double(weatherCollectionViewLayout::columnWidth);
    const int segment = m_axis.segmentForColumnPosition(position);
    if (segment != m_daysOfTheWeek->selectedSegmentIndex())
        m_daysOfTheWeek->setSelectedSegmentIndex(segment);
}
