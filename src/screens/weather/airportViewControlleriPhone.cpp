/*
 * Lets the user pick an airport from a searchable list and hands it to the station editor that
 * presented this screen. Picking a row only records the airport's name and coordinates and enables
 * Save. Save passes them to the editor's setName and dismisses, while Cancel only dismisses.
 */
#include "screens/weather/airportViewControlleriPhone.h"

#include "screens/weather/AirportResultsTable.h"
#include "screens/weather/weatherStationDetailVC.h"
#include "ui/BarButtonItem.h"
#include "ui/TableView.h"

#include <QLineEdit>
#include <QVBoxLayout>

airportViewControlleriPhone::airportViewControlleriPhone(ForecastScreenServices services,
                                                         weatherStationDetailVC *parentVC, QWidget *parent)
    : ViewController(parent)
    , m_services(std::move(services))
    , m_parentVC(parentVC)
{
    setObjectName(QStringLiteral("airportViewControlleriPhone"));
    setTitle(tr("Airports"));
}

void airportViewControlleriPhone::loadView()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_airports = new AirportResultsTable(m_services.airportDatabasePath, m_services.defaults, false, this);
    m_airportSearchBar = m_airports->makeSearchBar(this);
    layout->addWidget(m_airportSearchBar);
    m_airportTable = new TableView(TableView::Style::Plain, this);
    m_airportTable->setObjectName(QStringLiteral("airportTable"));
    layout->addWidget(m_airportTable, 1);
    m_airports->attach(m_airportTable);
    // m_saveButton is only assigned further down, which works because this runs on a later pick,
    // not during loadView. Each pick overwrites the last, so Save sends only the most recent one.
    m_airports->setOnPick([this](const Airport &airport) {
        m_stationName = airport.name;
        m_latitude = airport.latitude;
        m_longitude = airport.longitude;
        m_saveButton->setEnabled(true);
    });

    auto *cancel = new BarButtonItem(tr("Cancel"));
    connect(cancel, &BarButtonItem::triggered, this, [this] {
        if (m_parentVC)
            m_parentVC->dismissViewController(true);
    });
    setLeftBarButtonItem(cancel);
    m_saveButton = new BarButtonItem(tr("Save"));
    // Stays disabled until the first pick, so Save can never send the empty name and 0, 0
    // coordinates the fields start with.
    m_saveButton->setEnabled(false);
    connect(m_saveButton, &BarButtonItem::triggered, this, &airportViewControlleriPhone::save);
    setRightBarButtonItem(m_saveButton);
}

void airportViewControlleriPhone::save()
{
    // m_parentVC is a QPointer and reads null once the editor is destroyed; Save then returns
    // without sending anything.
    if (!m_parentVC)
        return;
    m_parentVC->setName(m_stationName, m_latitude, m_longitude);
    m_parentVC->dismissViewController(true);
}
