/*
 * A grouped table with the account in section 0 and one row per offered settings screen in section
 * 1, with the version as that section's footer. reloadData refreshes the cached account name and
 * redraws, when the view loads and each time it appears. Section 1's rows come from routes(),
 * which keeps only routes whose screen factory is set, so a row index is mapped through that list
 * every time. Selecting the account row presents its screen in a new navigation controller; other
 * rows push their screen or, on a tablet, show it in a popover.
 */
#include "Settings.h"

#include "platform/Bundle.h"
#include "screens/settings/ImageSettingsVC.h"
#include "store/MailStore.h"
#include "ui/NavigationController.h"
#include "ui/Popover.h"
#include "ui/TableFooter.h"

#include <QLabel>

Settings::Settings(SettingsServices services, QWidget *parent)
    : TableViewController(TableView::Style::Grouped, parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("Settings"));
}

void Settings::loadView()
{
    TableViewController::loadView();
    tableView()->setObjectName(QStringLiteral("settingsTable"));
}

void Settings::viewDidLoad()
{
    setTitle(QStringLiteral("Settings"));
    reloadData();
}

void Settings::viewWillAppear(bool)
{
    reloadData();
}

void Settings::reloadData()
{
    const Mail account = m_services.screens.mailStore.mailAccount();
    // A null account leaves no name, so the row shows the placeholder.
    m_hasAccount = !account.isNull();
    m_accountName = m_hasAccount ? account.name() : QString();
    if (TableView *table = tableView())
        table->reloadData();
}

QString Settings::routeTitle(Route route)
{
    switch (route) {
    case Connection: return QStringLiteral("Connection");
    case Server: return QStringLiteral("Server");
    case Images: return QStringLiteral("Images");
    case SocialMedia: return QStringLiteral("Social Media");
    case Weather: return QStringLiteral("Weather");
    }
    return {};
}

std::function<ViewController *()> Settings::routeTo(Route route) const
{
    switch (route) {
    case Connection: return m_services.connectionTypeScreen;
    case Server: return m_services.serverSettingsScreen;
    // Images is built here from the defaults rather than taken from the services, so this factory
    // is never empty and Images is always offered.
    case Images: return [defaults = &m_services.screens.defaults] { return new ImageSettingsVC(*defaults); };
    case SocialMedia: return m_services.socialMediaSettingsScreen;
    case Weather: return m_services.weatherSettingsScreen;
    }
    return {};
}

QList<Settings::Route> Settings::routes() const
{
    QList<Route> offered;
    // This list's order is the rows' order: with no server screen the rows are Connection, Images,
    // Social Media and Weather, and row 1 opens Images.
    for (Route route : {Connection, Server, Images, SocialMedia, Weather}) {
        if (routeTo(route))
            offered << route;
    }
    return offered;
}

int Settings::numberOfSections(TableView *)
{
    return 2;
}

int Settings::numberOfRowsInSection(TableView *, int section)
{
    // The account section has one row whether or not an account exists.
    return section == 0 ? 1 : int(routes().size());
}

TableViewCell *Settings::cellForRow(TableView *table, const IndexPath &indexPath)
{
    TableViewCell *cell = table->dequeueReusableCell(QStringLiteral("Cell"));
    if (!cell) {
        cell = new TableViewCell(TableViewCell::Style::Default, QStringLiteral("Cell"));
        // The accessory is set only when a cell is made; reused cells keep it.
        cell->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
    }
    if (indexPath.section == 0) {
        // An account with an empty name also shows the placeholder.
        cell->textLabel()->setText(m_hasAccount && !m_accountName.isEmpty() ? m_accountName
                                                                             : QStringLiteral("No account configured"));
    } else {
        cell->textLabel()->setText(routeTitle(routes().value(indexPath.row)));
    }
    return cell;
}

QWidget *Settings::viewForFooterInSection(TableView *, int section)
{
    if (section != 1)
        return nullptr;
    const Bundle &bundle = m_services.bundle;
    QWidget *footer = makeTableFooter(QStringLiteral("Version %1 build %2")
                                          .arg(bundle.info(QStringLiteral("CFBundleShortVersionString")).toString(),
                                               bundle.info(QStringLiteral("CFBundleVersion")).toString()),
                                      Qt::AlignRight);
    footer->setObjectName(QStringLiteral("versionFooter"));
    return footer;
}

void Settings::didSelectRow(TableView *table, const IndexPath &indexPath)
{
    table->deselectRow(indexPath, true);
    if (indexPath.section == 0) {
        // With no account screen factory the row only deselects.
        if (m_services.accountScreen)
            presentViewController(new NavigationController(m_services.accountScreen()), true);
        return;
    }
    const QList<Route> offered = routes();
    // The row is checked against the routes offered now, so an index beyond them opens nothing.
    if (indexPath.row >= 0 && indexPath.row < offered.size())
        open(offered[indexPath.row], indexPath);
}

void Settings::open(Route route, const IndexPath &indexPath)
{
    // A factory that returns null opens nothing.
    ViewController *screen = routeTo(route)();
    if (!screen)
        return;
    // Phones push every screen; tablets push Weather and put every other screen in a popover.
    if (!m_services.screens.isTablet || route == Weather) {
        navigationController()->pushViewController(screen, true);
        return;
    }
    // Only one popover at a time: the previous one goes, without animation, before the new one.
    if (m_popover)
        m_popover->dismiss(false);
    m_popover = new Popover(new NavigationController(screen), m_services.screens.window);
    // The server screen gets a 400 by 680 popover, the others 320 by 480.
    m_popover->setContentSize(route == Server ? QSize(400, 680) : QSize(320, 480));
    m_popover->presentFromRect(tableView()->rectForRow(indexPath), tableView(), true);
}
