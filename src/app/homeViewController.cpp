#include "homeViewController.h"

#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "screens/mail/mailBoxVC.h"
#include "store/MailStore.h"
#include "ui/MainWindow.h"
#include "ui/NavigationController.h"

#include <QLabel>
#include <QToolButton>

namespace {

constexpr int rowFontSize = 16;
constexpr int footerFontSize = 10;
// The button grid is drawn for a screen this many points high; a shorter
// window (a tablet held landscape) gets the rows closer together.
constexpr double gridDesignHeight = 1024.0;
const QSize buttonSize(160, 128);

struct ButtonPlace
{
    homeViewController::Entry tag;
    const char *image;
    // Centre: x as a fraction of the width plus an offset, and y on the grid.
    double widthFactor;
    int xOffset;
    int y;
};

// The Voice button has no place of its own in the grid; it sits in a row of
// its own below it.
const ButtonPlace buttonPlaces[] = {
    {homeViewController::Settings, "settings-ipad", 0.0, 130, 300},
    {homeViewController::ConnectionControl, "connection-ipad", 0.5, 10, 300},
    {homeViewController::Help, "help-ipad", 1.0, -135, 300},
    {homeViewController::Weather, "weather-ipad", 0.0, 130, 500},
    {homeViewController::Facebook, "facebook-ipad", 0.5, 10, 500},
    {homeViewController::Twitter, "twitter-bird-ipad", 1.0, -130, 500},
    {homeViewController::Mail, "mail-ipad", 0.0, 130, 700},
    {homeViewController::Web, "web-ipad", 0.5, 5, 700},
    {homeViewController::SendPhoto, "photos-ipad", 1.0, -135, 700},
    {homeViewController::Voice, nullptr, 0.5, 10, 900},
};

QFont pixelFont(const QFont &base, int size)
{
    QFont font = base;
    font.setPixelSize(size);
    return font;
}

} // namespace

homeViewController::homeViewController(HomeServices services, QWidget *parent)
    : TableViewController(TableView::Style::Grouped, parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("homeViewController"));
}

void homeViewController::loadView()
{
    if (m_services.isTablet)
        loadTabletView();
    else
        loadPhoneView();
}

void homeViewController::loadPhoneView()
{
    TableViewController::loadView();
    tableView()->setObjectName(QStringLiteral("homeTable"));
}

void homeViewController::loadTabletView()
{
    m_background = new QLabel(this);
    m_background->setObjectName(QStringLiteral("backgroundImageView"));
    m_background->setScaledContents(true);
    const QPixmap background(m_services.bundle.pathForResource(QStringLiteral("ipad-background.png")));
    m_background->setPixmap(background);

    m_logo = new QLabel(this);
    m_logo->setObjectName(QStringLiteral("logoImageView"));
    m_logo->setAlignment(Qt::AlignCenter);
    const QPixmap logo(m_services.bundle.pathForResource(QStringLiteral("ipad-logo.png")));
    if (logo.isNull()) {
        m_logo->setText(m_services.appName().isEmpty() ? QStringLiteral("Quillon") : m_services.appName());
        m_logo->setFont(pixelFont(m_logo->font(), 32));
    } else {
        m_logo->setPixmap(logo);
        m_logo->setScaledContents(true);
    }

    for (const ButtonPlace &place : buttonPlaces) {
        auto *button = new QToolButton(this);
        button->setObjectName(QStringLiteral("homeButton%1").arg(int(place.tag)));
        button->setText(title(place.tag));
        button->setAccessibleName(title(place.tag));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setFont(pixelFont(button->font(), rowFontSize));
        const QString image = place.image ? m_services.bundle.pathForResource(QString::fromLatin1(place.image),
                                                                                 QStringLiteral("png"))
                                          : QString();
        if (!image.isEmpty()) {
            button->setIcon(QIcon(image));
            button->setIconSize(QSize(buttonSize.width() / 2, buttonSize.height() / 2));
        }
        button->resize(buttonSize);
        const Entry tag = place.tag;
        connect(button, &QToolButton::clicked, this, [this, tag] { buttonWasPressed(tag); });
        m_buttons.insert(tag, button);
    }
    // Made while the window shows: shown at once, not at the next turn of the loop.
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        child->show();
}

void homeViewController::layoutForDevice()
{
    loadViewIfNeeded();
    if (!m_services.isTablet)
        return;
    const QWidget *window = m_services.window;
    const int w = window->width();
    const int h = height() > 0 ? height() : window->height();
    const double yScale = std::min(1.0, h / gridDesignHeight);
    m_background->setGeometry(0, 0, w, h);
    for (const ButtonPlace &place : buttonPlaces) {
        const QPoint centre(int(place.widthFactor * w) + place.xOffset, int(place.y * yScale));
        m_buttons.value(place.tag)->move(centre - QPoint(buttonSize.width() / 2, buttonSize.height() / 2));
    }
    const int settingsTop = m_buttons.value(Settings)->y();
    m_logo->setGeometry((w - 240) / 2, settingsTop / 2 - 43 / 2, 240, 43);
}

void homeViewController::reload()
{
    if (TableView *table = tableView()) {
        table->reloadData();
        return;
    }
    if (QAbstractButton *connection = m_buttons.value(ConnectionControl))
        connection->setVisible(m_services.hasSettings());
}

QList<homeViewController::Entry> homeViewController::rowsInSection(int section)
{
    if (section == 1)
        return {Settings, Help};
    if (section != 0 || !m_services.activeAccount())
        return {};
    QList<Entry> rows{Mail, Web, SendPhoto, SocialMedia, Weather};
    if (m_services.hasSettings())
        rows << ConnectionControl;
    if (m_services.hasVoice())
        rows << Voice;
    return rows;
}

QString homeViewController::title(Entry entry) const
{
    switch (entry) {
    case Mail: return QStringLiteral("Mail");
    case Web: return QStringLiteral("Web");
    case SendPhoto: return QStringLiteral("Send Photo");
    case Facebook: return QStringLiteral("Facebook");
    case Weather: return QStringLiteral("Weather");
    case Voice: return QStringLiteral("Voice");
    case Settings: return QStringLiteral("Settings");
    case Help: return QStringLiteral("%1 Help").arg(m_services.appName());
    case ConnectionControl: return QStringLiteral("Connection control");
    case Twitter: return QStringLiteral("Twitter");
    case SocialMedia: return QStringLiteral("Social Media");
    }
    return {};
}

int homeViewController::numberOfSections(TableView *)
{
    return 2;
}

int homeViewController::numberOfRowsInSection(TableView *, int section)
{
    return int(rowsInSection(section).size());
}

TableViewCell *homeViewController::cellForRow(TableView *, const IndexPath &indexPath)
{
    auto *cell = new TableViewCell(TableViewCell::Style::Default);
    cell->textLabel()->setFont(pixelFont(cell->textLabel()->font(), rowFontSize));
    cell->textLabel()->setText(title(rowsInSection(indexPath.section).value(indexPath.row)));
    cell->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
    return cell;
}

int homeViewController::heightForFooterInSection(TableView *, int section)
{
    return section == 0 ? 20 : TableView::automaticDimension;
}

QWidget *homeViewController::viewForFooterInSection(TableView *, int section)
{
    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("footer%1").arg(section));
    footer->setFixedSize(320, 40);
    auto *label = new QLabel(footer);
    label->setObjectName(QStringLiteral("footerLabel"));
    label->setGeometry(50, 0, 250, 20);
    label->setFont(pixelFont(label->font(), footerFontSize));
    if (section == 0) {
        const QString name = m_services.activeAccount() ? m_services.accountName() : QString();
        label->setText(name.isEmpty() ? QStringLiteral("User information is not configured")
                                      : QStringLiteral("Using account for %1").arg(name));
    } else {
        const Bundle &bundle = m_services.bundle;
        label->setText(QStringLiteral("Version %1 build %2")
                           .arg(bundle.info(QStringLiteral("CFBundleShortVersionString")).toString(),
                                bundle.info(QStringLiteral("CFBundleVersion")).toString()));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    return footer;
}

void homeViewController::didSelectRow(TableView *table, const IndexPath &indexPath)
{
    table->deselectRow(indexPath, true);
    const QList<Entry> rows = rowsInSection(indexPath.section);
    if (indexPath.row >= 0 && indexPath.row < rows.size())
        open(rows[indexPath.row]);
}

void homeViewController::buttonWasPressed(Entry tag)
{
    open(tag);
}

void homeViewController::open(Entry entry)
{
    switch (entry) {
    case Voice:
        m_services.openCompanionApplication();
        return;
    case Facebook:
        m_services.openSocialPost(1);
        return;
    case Twitter:
        m_services.openSocialPost(0);
        return;
    case SocialMedia:
        m_services.openSocialMedia();
        return;
    case SendPhoto:
        m_services.openSendPhoto();
        return;
    case Settings:
        if (m_services.settingsScreen)
            navigationController()->pushViewController(m_services.settingsScreen(), true);
        return;
    case Help:
        if (m_services.helpScreen)
            navigationController()->pushViewController(m_services.helpScreen(), true);
        return;
    case Mail:
        openFolderList();
        return;
    case Weather:
        if (m_services.showWeatherView)
            m_services.showWeatherView();
        return;
    case ConnectionControl:
        if (m_services.hasSettings() && m_services.openConnectionControl)
            m_services.openConnectionControl(button(ConnectionControl));
        return;
    case Web:
        m_services.openWeb(button(Web));
        return;
    }
}

void homeViewController::openFolderList()
{
    if (!navigationController())
        return;
    FolderScreenServices services = m_services.folderScreens();
    const ::Mail account = services.mail.mailStore.mailAccount();
    auto *folders = new mailBoxVC(std::move(services));
    folders->setAccount(account);
    navigationController()->pushViewController(folders, true);
}
