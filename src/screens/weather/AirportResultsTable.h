#pragma once

#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"
#include "weather/AirportSearch.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QWidget;
class TableView;
class UserDefaults;

// The airport search's result list, shared by the phone's picker and the
// tablet's station editor: it counts what the text finds once per change of
// the text (not at every question the table asks) and reads the airports a
// page at a time as their rows come into view, shows each airport with its
// city, country and position, and reports the airport a row was chosen for.
class AirportResultsTable : public QObject, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT

public:
    AirportResultsTable(const QString &databasePath, const UserDefaults &defaults, bool withCodes,
                        QObject *parent = nullptr);

    // The search field over the list; its text changes are searched.
    QLineEdit *makeSearchBar(QWidget *parent);
    void attach(TableView *table);
    void setSearchText(const QString &text);
    int airportCount() const { return m_count; }
    // The airport of a row; none past the end.
    std::optional<Airport> airportAt(int row);
    void setOnPick(std::function<void(const Airport &)> onPick) { m_onPick = std::move(onPick); }

    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) override;
    // Says so when this build carries no airport list: the search can then
    // find nothing, whatever is typed.
    QString titleForFooterInSection(TableView *table, int section) override;
    void didSelectRow(TableView *table, const IndexPath &indexPath) override;

private:
    AirportSearch m_search;
    const UserDefaults &m_defaults;
    bool m_withCodes;
    // Rows read at a time.
    static constexpr int kPageSize = 100;

    QString m_text;
    int m_count = 0;
    QHash<int, QList<Airport>> m_pages;
    TableView *m_table = nullptr;
    std::function<void(const Airport &)> m_onPick;
};
