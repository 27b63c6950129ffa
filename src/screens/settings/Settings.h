#pragma once

#include "screens/settings/SettingsServices.h"
#include "ui/TableViewController.h"

#include <QList>
#include <QPointer>

#include "ui/Popover.h"

// The settings root: the account, then the connection, relay server, image,
// social media and weather settings, with the program's version below. The
// account is looked up again every time the screen appears.
class Settings : public TableViewController
{
    Q_OBJECT

public:
    // The rows of the second section; the values name them, not their places.
    enum Route { Connection, Server, Images, SocialMedia, Weather };
    Q_ENUM(Route)

    explicit Settings(SettingsServices services, QWidget *parent = nullptr);

    // The second section's rows, in order: those whose screen exists.
    QList<Route> routes() const;
    static QString routeTitle(Route route);
    // The tablet popover in use, if any.
    Popover *popover() const { return m_popover; }
    void reloadData();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfSections(TableView *table) override;
    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) override;
    QWidget *viewForFooterInSection(TableView *table, int section) override;
    void didSelectRow(TableView *table, const IndexPath &indexPath) override;

private:
    std::function<ViewController *()> routeTo(Route route) const;
    void open(Route route, const IndexPath &indexPath);

    SettingsServices m_services;
    QString m_accountName;
    bool m_hasAccount = false;
    QPointer<Popover> m_popover;
};
