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
    , m_airports(m_search.search({}))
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
    m_airports = m_search.search(text);
    if (m_table)
        m_table->reloadData();
}

int AirportResultsTable::numberOfRowsInSection(TableView *, int)
{
    return int(m_airports.size());
}

TableViewCell *AirportResultsTable::cellForRow(TableView *table, const IndexPath &indexPath)
{
    static const QString identifier = QStringLiteral("airportCell");
    TableViewCell *cell = table->dequeueReusableCell(identifier);
    if (!cell)
        cell = new TableViewCell(TableViewCell::Style::Subtitle, identifier);
    const Airport &airport = m_airports.at(indexPath.row);
    cell->textLabel()->setText(airport.name);
    cell->detailTextLabel()->setText(
        AirportSearch::subtitle(airport, locationFormatter::currentFormat(m_defaults), m_withCodes));
    return cell;
}

void AirportResultsTable::didSelectRow(TableView *, const IndexPath &indexPath)
{
    if (indexPath.row >= 0 && indexPath.row < m_airports.size() && m_onPick)
        m_onPick(m_airports.at(indexPath.row));
}
