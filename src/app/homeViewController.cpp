/*
 * Draws the home screen in one of two forms chosen by the tablet flag in its services. On a phone
 * it is a grouped table of two sections; on a tablet it is a background, a logo and a grid of
 * picture buttons. Both forms feed the same open() dispatcher, which turns an entry into a call on
 * HomeServices or a push on the navigation controller. Which entries appear depends on
 * hasSettings(), hasVoice() and, for the phone's first section, an active account, so reload() is
 * needed when those change. On a tablet, layoutForDevice() must size the grid before reload() can
 * place buttons.
 */
#include "homeViewController.h"

#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "screens/mail/mailBoxVC.h"
#include "store/MailStore.h"
#include "ui/MainWindow.h"
#include "ui/NavigationController.h"
#include "ui/TableFooter.h"

#include <QLabel>
#include <QToolButton>

namespace {

// Pixel size shared by the table rows and the button captions.
constexpr int rowFontSize = 16;
// The button grid is drawn for a screen this many points high; a shorter
// window (a tablet held landscape) gets the rows closer together.
constexpr double gridDesignHeight = 1024.0;
// Centre of the first row and the distance between rows, on that screen.
constexpr int gridFirstRowY = 300;
constexpr int gridRowSpacing = 200;
constexpr int gridColumns = 3;
// Every button has this size, and its icon is drawn at half of it, 80x64.
const QSize buttonSize(160, 128);

// Pairs an entry with the name of its image resource; a null image gives a text-only button.
struct ButtonPlace
{
    homeViewController::Entry tag;
    const char *image;
};

// The buttons in reading order. The ones offered fill an even grid of three
// columns; a tenth (Voice beside all nine others) widens it instead of
// starting a row of its own.
const ButtonPlace buttonPlaces[] = {
    {homeViewController::Settings, "settings-ipad"},
    {homeViewController::ConnectionControl, "connection-ipad"},
    {homeViewController::Help, "help-ipad"},
    {homeViewController::Weather, "weather-ipad"},
    {homeViewController::Facebook, "facebook-ipad"},
    {homeViewController::Twitter, "twitter-bird-ipad"},
    {homeViewController::Mail, "mail-ipad"},
    {homeViewController::Web, "web-ipad"},
    {homeViewController::SendPhoto, "photos-ipad"},
    {homeViewController::Voice, nullptr},
};

// Works on a copy of base, so only the size changes and the widget's other font settings stay.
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
    // The flag decides which widgets exist: the tablet form makes no table, and the phone form
    // makes no buttons.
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
    // A missing resource gives a null pixmap and so an empty background.
    const QPixmap background(m_services.bundle.pathForResource(QStringLiteral("ipad-background.png")));
    m_background->setPixmap(background);

    m_logo = new QLabel(this);
    m_logo->setObjectName(QStringLiteral("logoImageView"));
    m_logo->setAlignment(Qt::AlignCenter);
    const QPixmap logo(m_services.bundle.pathForResource(QStringLiteral("ipad-logo.png")));
    // Without a logo image the app name is drawn as 32-pixel text, with a fixed name when
    // appName() is empty.
    if (logo.isNull()) {
        m_logo->setText(m_services.appName().isEmpty() ? QStringLiteral("Quillon") : m_services.appName());
        m_logo->setFont(pixelFont(m_logo->font(), 32));
    } else {
        m_logo->setPixmap(logo);
        m_logo->setScaledContents(true);
    }

    // Every entry gets a button, offered or not, and placeButtons() decides which are shown. The
    // object name carries the tag's integer value.
    for (const ButtonPlace &place : buttonPlaces) {
        auto *button = new QToolButton(this);
        button->setObjectName(QStringLiteral("homeButton%1").arg(int(place.tag)));
        button->setText(title(place.tag));
        button->setAccessibleName(title(place.tag));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setFont(pixelFont(button->font(), rowFontSize));
        // Voice has no image, so its button shows only its title.
        const QString image = place.image ? m_services.bundle.pathForResource(QString::fromLatin1(place.image),
                                                                                 QStringLiteral("png"))
                                          : QString();
        if (!image.isEmpty()) {
            button->setIcon(QIcon(image));
            button->setIconSize(QSize(buttonSize.width() / 2, buttonSize.height() / 2));
        }
        button->resize(buttonSize);
        // The tag is copied into the lambda so each button opens its own entry.
        const Entry tag = place.tag;
        connect(button, &QToolButton::clicked, this, [this, tag] { buttonWasPressed(tag); });
        m_buttons.insert(tag, button);
    }
}

void homeViewController::layoutForDevice()
{
    loadViewIfNeeded();
    if (!m_services.isTablet)
        return;
    const QWidget *window = m_services.window;
    // The controller's own height is used once it has one, otherwise the window's. The width is
    // always the window's.
    m_gridSize = QSize(window->width(), height() > 0 ? height() : window->height());
    m_background->setGeometry(QRect(QPoint(0, 0), m_gridSize));
    placeButtons();
}

// The offered buttons fill the grid in reading order, so no column is left
// with a gap and every row but the last is full.
void homeViewController::placeButtons()
{
    QList<QAbstractButton *> offered;
    for (const ButtonPlace &place : buttonPlaces) {
        QAbstractButton *button = m_buttons.value(place.tag);
        if (isOffered(place.tag))
            offered << button;
        // Buttons that are not offered are hidden but kept in m_buttons, so a later reload can
        // show them again.
        button->setVisible(isOffered(place.tag));
    }
    const int w = m_gridSize.width();
    // Rows move closer on a window shorter than 1024 but never spread out. A 768-high window gives
    // 0.75, putting row centres at 225, 375 and 525.
    const double yScale = std::min(1.0, m_gridSize.height() / gridDesignHeight);
    // At least one column, even when the window is narrower than one 160-wide button.
    const int fitting = std::max(1, w / buttonSize.width());
    // Up to nine offered buttons use three columns, and ten use four, capped by the width. A
    // 1024-wide window fits 6, so min(6, 4) gives 4 columns with rows of 4, 4 and 2.
    const int columns = std::min(fitting, offered.size() > gridColumns * gridColumns ? gridColumns + 1 : gridColumns);
    for (int i = 0; i < offered.size(); ++i) {
        const int column = i % columns;
        const int row = i / columns;
        // Column centres divide the width evenly. With 3 columns and w = 1024 they fall at 170,
        // 512 and 853.
        const QPoint centre(w * (2 * column + 1) / (2 * columns), int((gridFirstRowY + row * gridRowSpacing) * yScale));
        offered[i]->move(centre - QPoint(buttonSize.width() / 2, buttonSize.height() / 2));
    }
    // Top edge of the first row. With yScale 1 it is 300 - 64 = 236, and the 240x43 logo is
    // centred on half of that, at y = 118 - 21 = 97.
    const int firstRowTop = int(gridFirstRowY * yScale) - buttonSize.height() / 2;
    m_logo->setGeometry((w - 240) / 2, firstRowTop / 2 - 43 / 2, 240, 43);
}

// Connection control needs a device profile; Voice needs the companion
// application, without which the button could only fail.
bool homeViewController::isOffered(Entry tag) const
{
    if (tag == ConnectionControl)
        return m_services.hasSettings();
    if (tag == Voice)
        return m_services.hasVoice();
    return true;
}

void homeViewController::reload()
{
    // The phone form reloads its table. The tablet form has no table and re-places its buttons
    // instead, but only after layoutForDevice() has given the grid a valid size.
    if (TableView *table = tableView()) {
        table->reloadData();
        return;
    }
    if (m_gridSize.isValid())
        placeButtons();
}

QList<homeViewController::Entry> homeViewController::rowsInSection(int section)
{
    // Section 1 always holds Settings and Help. Section 0 is empty without an active account, so a
    // new user sees only those two rows.
    if (section == 1)
        return {Settings, Help};
    if (section != 0 || !m_services.activeAccount())
        return {};
    // The phone rows include Social Media but not the Facebook and Twitter entries. The tablet
    // grid has those two and no Social Media button.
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
    // Reached only for a value outside the listed entries.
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
    // The rows are recomputed for each cell, so the text reflects hasSettings() and hasVoice() at
    // the time the cell is made.
    cell->textLabel()->setText(title(rowsInSection(indexPath.section).value(indexPath.row)));
    cell->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
    return cell;
}

int homeViewController::heightForFooterInSection(TableView *, int section)
{
    // The account footer has a fixed height of 20, and the version footer sizes itself.
    return section == 0 ? 20 : TableView::automaticDimension;
}

QWidget *homeViewController::viewForFooterInSection(TableView *, int section)
{
    QWidget *footer = nullptr;
    if (section == 0) {
        // No active account and an empty name both give the not-configured text.
        const QString name = m_services.activeAccount() ? m_services.accountName() : QString();
        footer = makeTableFooter(name.isEmpty() ? QStringLiteral("User information is not configured")
                                                : QStringLiteral("Using account for %1").arg(name),
                                 Qt::AlignLeft);
    } else {
        const Bundle &bundle = m_services.bundle;
        footer = makeTableFooter(QStringLiteral("Version %1 build %2")
                                     .arg(bundle.info(QStringLiteral("CFBundleShortVersionString")).toString(),
                                          bundle.info(QStringLiteral("CFBundleVersion")).toString()),
                                 Qt::AlignRight);
    }
    footer->setObjectName(QStringLiteral("footer%1").arg(section));
    return footer;
}

void homeViewController::didSelectRow(TableView *table, const IndexPath &indexPath)
{
    // The selection is cleared first, so the row does not stay highlighted when the user comes
    // back.
    table->deselectRow(indexPath, true);
    const QList<Entry> rows = rowsInSection(indexPath.section);
    // The rows are recomputed and bounds-checked, so a tap on a row that has vanished since
    // drawing does nothing.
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
    // Each case returns at once, so only one action runs per entry.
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
        // Settings and Help come from optional factories; without one the tap does nothing.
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
        // hasSettings() is checked again here as well as when the entry was listed.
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
    // Nothing is pushed when the controller is not in a navigation stack.
    if (!navigationController())
        return;
    FolderScreenServices services = m_services.folderScreens();
    // The account is read before services is moved into mailBoxVC, since the moved-from services
    // cannot be used afterwards.
    const ::Mail account = services.mail.mailStore.mailAccount();
    auto *folders = new mailBoxVC(std::move(services));
    folders->setAccount(account);
    navigationController()->pushViewController(folders, true);
}
