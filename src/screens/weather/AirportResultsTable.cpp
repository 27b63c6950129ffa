/*
 * Feeds a TableView with the airports that match a search text. setSearchText stores the text,
 * drops the cached pages and recounts; the table then asks for rows. airportAt reads those rows
 * from AirportSearch kPageSize at a time and caches them by page number. A failed count gives zero
 * rows. cellForRow formats the subtitle with the current position format, and didSelectRow hands
 * the picked airport to the callback.
 */
#include "screens/weather/AirportResultsTable.h"

#include "ui/TableView.h"
#include "weather/locationFormatter.h"

#include <QLabel>
#include <QLineEdit>

AirportResultsTable::AirportResultsTable(const QString &databasePath, const UserDefaults &defaults, bool withCodes,
                                         QObject *parent)
    : QObject(parent)
    , m_search(databasePath)
    , m_defaults(defaults)
    , m_withCodes(withCodes)
    , m_count(m_search.count({}).value_or(0))
{
}

QLineEdit *AirportResultsTable::makeSearchBar(QWidget *parent)
{
    auto *searchBar = new QLineEdit(parent);
    searchBar->setObjectName(QStringLiteral("airportSearchBar"));
    searchBar->setPlaceholderText(tr("Search airports"));
    searchBar->setAccessibleName(tr("Search airports"));
    searchBar->setClearButtonEnabled(true);
    connect(searchBar, &QLineEdit::textChanged, this, &AirportResultsTable::setSearchText);
    return searchBar;
}

void AirportResultsTable::attach(TableView *table)
{
    m_table = table;
    table->setDataSource(this);
    table->setDelegate(this);
    table->setRowHeight(50);
}

void AirportResultsTable::setSearchText(const QString &text)
{
    m_text = text;
    // Cached pages belong to the old text, so they are dropped before the count changes.
    m_pages.clear();
    m_count = m_search.count(text).value_or(0);
    if (m_table)
        m_table->reloadData();
}

std::optional<Airport> AirportResultsTable::airportAt(int row)
{
    if (row < 0 || row >= m_count)
        return std::nullopt;
    // For row 250 with pages of 100, this is page 2: rows 200 to 299 are read once, and the row is
    // at offset 50 within it.
    const int page = row / kPageSize;
    auto found = m_pages.find(page);
    if (found == m_pages.end())
        found = m_pages.insert(page, m_search.page(m_text, page * kPageSize, kPageSize));
    const int offset = row % kPageSize;
    // A page shorter than expected yields no airport rather than an out-of-range read.
    return offset < found->size() ? std::optional<Airport>(found->at(offset)) : std::nullopt;
}

int AirportResultsTable::numberOfRowsInSection(TableView *, int)
{
    return m_count;
}

TableViewCell *AirportResultsTable::cellForRow(TableView *table, const IndexPath &indexPath)
{
    static const QString identifier = QStringLiteral("airportCell");
    TableViewCell *cell = table->dequeueReusableCell(identifier);
    if (!cell)
        cell = new TableViewCell(TableViewCell::Style::Subtitle, identifier);
    const std::optional<Airport> airport = airportAt(indexPath.row);
    // Rows with no airport get blank text, so a reused cell shows nothing stale.
    cell->textLabel()->setText(airport ? airport->name : QString());
    cell->detailTextLabel()->setText(
        airport ? AirportSearch::subtitle(*airport, locationFormatter::currentFormat(m_defaults), m_withCodes)
                : QString());
    return cell;
}

QString AirportResultsTable::titleForFooterInSection(TableView *, int)
{
    return m_search.isOpen() ? QString()
                             : tr("No airport list is installed, so airports cannot be searched. Type the "
                                  "station's position instead.");
}

void AirportResultsTable::didSelectRow(TableView *, const IndexPath &indexPath)
{
    const std::optional<Airport> airport = airportAt(indexPath.row);
    // Nothing is reported for a row past the end or when no callback was set.
    if (airport && m_onPick)
        m_onPick(*airport);
}
