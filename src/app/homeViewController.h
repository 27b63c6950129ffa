#pragma once

#include "screens/mail/FolderScreenServices.h"
#include "ui/TableViewController.h"

#include <QList>
#include <QMap>

#include <functional>

class Bundle;
class QAbstractButton;
class QLabel;
class UserDefaults;

// What the home screen is handed by the application. The rows follow the
// application's state, asked afresh at each reload.
struct HomeServices
{
    const Bundle &bundle;
    UserDefaults &defaults;
    bool isTablet = false;
    QWidget *window = nullptr;
    std::function<QString()> appName;
    // Whether the last account lookup found one, and its display name.
    std::function<bool()> activeAccount;
    std::function<QString()> accountName;
    // The active connection profile uses a device and review mode is off.
    std::function<bool()> hasSettings;
    // The companion satellite-phone application is installed; opening it.
    std::function<bool()> hasVoice;
    std::function<bool()> openCompanionApplication;
    // The folder screens' services, made when the user opens the folder list.
    std::function<FolderScreenServices()> folderScreens;
    // The Weather entry: the weather gate.
    std::function<void()> showWeatherView;
    // Opens the connection control screen; on a tablet pointing at anchor.
    std::function<void(QWidget *anchor)> openConnectionControl = {};
    // The settings and help screens, pushed.
    std::function<ViewController *()> settingsScreen;
    std::function<ViewController *()> helpScreen;
    // Web access; on a tablet in a popover pointing at anchor.
    std::function<void(QWidget *anchor)> openWeb;
    // The list of social services (phone), a post screen of a service
    // (tablet buttons: Facebook 1, Twitter 0) and a photo mail (compose).
    std::function<void()> openSocialMedia;
    std::function<void(int mode)> openSocialPost;
    std::function<void()> openSendPhoto;
};

// The root screen: on a phone a table of what the program offers, on a tablet
// a grid of buttons. Rows follow the account, the connection profile, review
// mode and the companion application; reload() brings them up to date.
class homeViewController : public TableViewController
{
    Q_OBJECT

public:
    // What the home screen offers. The values are the tablet buttons' tags.
    enum Entry {
        Mail = 0,
        Web = 1,
        SendPhoto = 2,
        Facebook = 3,
        Weather = 4,
        Voice = 5,
        Settings = 6,
        Help = 7,
        ConnectionControl = 8,
        Twitter = 9,
        SocialMedia = 10,
    };
    Q_ENUM(Entry)

    explicit homeViewController(HomeServices services, QWidget *parent = nullptr);

    // Places the tablet buttons for the window's size of this moment; done once,
    // at start-up.
    void layoutForDevice();
    void reload();

    // The phone table's rows of a section, in order.
    QList<Entry> rowsInSection(int section);
    // The phone table; none on a tablet.
    TableView *myTableView() const { return tableView(); }
    // The tablet button of that tag; none on a phone.
    QAbstractButton *button(Entry tag) const { return m_buttons.value(tag); }

    void buttonWasPressed(Entry tag);

    void loadView() override;

    int numberOfSections(TableView *table) override;
    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) override;
    int heightForFooterInSection(TableView *table, int section) override;
    QWidget *viewForFooterInSection(TableView *table, int section) override;
    void didSelectRow(TableView *table, const IndexPath &indexPath) override;

private:
    void loadPhoneView();
    void loadTabletView();
    void placeButtons();
    bool isOffered(Entry tag) const;
    QString title(Entry entry) const;
    void open(Entry entry);
    void openFolderList();

    HomeServices m_services;
    QMap<Entry, QAbstractButton *> m_buttons;
    QLabel *m_logo = nullptr;
    QLabel *m_background = nullptr;
    // The window's size when the layout was set at start-up.
    QSize m_gridSize;
};
