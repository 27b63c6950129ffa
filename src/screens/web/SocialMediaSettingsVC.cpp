/*
 * Backs the social media settings screen: a switch whose changes start or end a PIN login, an
 * address field written to the defaults at every change, and a button that opens the mobile page.
 * The login popup is held in a QPointer, so it reads null once the popup is destroyed. showLogin
 * creates the popup, wires its four outcome signals and shows it, pushed on a tablet or presented
 * in a navigation controller of its own otherwise; closeLogin undoes whichever of the two the same
 * test picks. Every login ending, whether cancelled, failed or authorized, goes through closeLogin
 * before the switch is set.
 */
#include "SocialMediaSettingsVC.h"

#include "platform/SecretStore.h"
#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"
#include "screens/web/PinLoginVC.h"
#include "screens/web/SocialAccount.h"
#include "ui/AlertView.h"
#include "ui/NavigationController.h"
#include "ui/Switch.h"
#include "ui/TextField.h"

#include <QFormLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QPushButton>

const QUrl SocialMediaSettingsVC::facebookMobilePage = QUrl(QStringLiteral("https://m.social.quillon.example.net/"));

// When no network manager is handed in, one is made as a child of this screen and is deleted with
// it; a handed-in one is not owned here.
SocialMediaSettingsVC::SocialMediaSettingsVC(SocialMediaServices services, QWidget *parent)
    : ViewController(parent)
    , m_services(services)
    , m_network(services.network ? services.network : new QNetworkAccessManager(this))
{
    setObjectName(QStringLiteral("SocialMediaSettingsVC"));
    setTitle(QStringLiteral("Social Media"));
}

SocialMediaSettingsVC::~SocialMediaSettingsVC()
{
    // A login still open belongs to no one once this screen is gone.
    if (m_loginPopup && !m_loginPopup->parent())
        delete m_loginPopup;
}

void SocialMediaSettingsVC::loadView()
{
    m_twitterSwitch = new Switch(this);
    m_twitterSwitch->setObjectName(QStringLiteral("twitterSwitch"));
    m_twitterSwitch->setAccessibleName(QStringLiteral("Twitter"));
    connect(m_twitterSwitch, &Switch::valueChanged, this, [this] { clickTwitter(); });

    m_fbemail = new TextField(this);
    m_fbemail->setObjectName(QStringLiteral("fbemail"));
    m_fbemail->setAccessibleName(QStringLiteral("Facebook post-by-mail address"));
    m_fbemail->setPlaceholderText(QStringLiteral("Facebook post-by-mail address"));
    // Stored as it is typed: the address is there even if the screen is left at once.
    connect(m_fbemail, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_services.defaults.set(SocialAccount::facebookEmailKey, text);
        m_services.defaults.synchronize();
    });
    // Return stays in the address: the screen has no default, and the button
    // after it opens a web page over the link.

    m_facebookButton = new QPushButton(QStringLiteral("Open Facebook Mobile"), this);
    m_facebookButton->setObjectName(QStringLiteral("facebookButton"));
    connect(m_facebookButton, &QPushButton::clicked, this, &SocialMediaSettingsVC::clickGotoFacebook);

    auto *layout = new QFormLayout(this);
    layout->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    layout->addRow(QStringLiteral("Twitter"), m_twitterSwitch);
    auto *label = new QLabel(QStringLiteral("Facebook post-by-mail address"), this);
    label->setWordWrap(true);
    layout->addRow(label);
    layout->addRow(m_fbemail);
    layout->addRow(m_facebookButton);
}

void SocialMediaSettingsVC::viewDidLoad()
{
    // The switch starts from whether Twitter tokens are stored, not from any earlier tap.
    resetTwitterButton(SocialAccount::twitterConnected(m_services.defaults, m_services.secrets));
}

void SocialMediaSettingsVC::viewWillAppear(bool animated)
{
    Q_UNUSED(animated)
    setTitle(QStringLiteral("Social Media"));
    // Read again at each appearance, so the switch matches the stored state whenever the screen
    // shows.
    resetTwitterButton(SocialAccount::twitterConnected(m_services.defaults, m_services.secrets));
    // Only a stored address replaces the field; with none, the field keeps what it shows.
    if (m_services.defaults.object(SocialAccount::facebookEmailKey).isValid()) {
        // Blocked so that filling the field does not fire textChanged, which would write the same
        // address back and synchronize the defaults again.
        const QSignalBlocker blocker(m_fbemail);
        m_fbemail->setText(m_services.defaults.string(SocialAccount::facebookEmailKey));
    }
}

void SocialMediaSettingsVC::resetTwitterButton(bool on)
{
    m_twitterSwitch->setOn(on);
}

void SocialMediaSettingsVC::clickTwitter()
{
    if (m_twitterSwitch->isOn()) {
        showLogin();
        return;
    }
    // Switching off closes any open login first, so that login can no longer store tokens; then
    // the stored tokens are removed.
    closeLogin();
    SocialAccount::disconnectTwitter(m_services.defaults, m_services.secrets);
}

void SocialMediaSettingsVC::showLogin()
{
    // A second switch-on while a popup exists opens no second login; a destroyed popup reads as
    // null and so does not block a new one.
    if (m_loginPopup)
        return;
    // The consumer key and secret are read from the defaults at each login, and the client shares
    // the screen's network manager.
    auto *client = new OAuthPinClient(m_network, m_services.defaults.string(SocialAccount::consumerKeyKey),
                                      m_services.defaults.string(SocialAccount::consumerSecretKey),
                                      SocialAccount::endpoints(m_services.defaults));
    m_loginPopup = new PinLoginVC(client, m_services.urlOpener);
    connect(m_loginPopup, &PinLoginVC::cancelled, this, [this] {
        closeLogin();
        resetTwitterButton(false);
    });
    // A failed token request reports wrongPin false and a failed authorization reports true; both
    // end in loginFailed.
    connect(m_loginPopup, &PinLoginVC::tokenRequestFailed, this, [this] { loginFailed(false); });
    connect(m_loginPopup, &PinLoginVC::authorizationFailed, this, [this] { loginFailed(true); });
    connect(m_loginPopup, &PinLoginVC::authorized, this, [this](const QString &token, const QString &secret) {
        closeLogin();
        // The login is closed before the tokens are stored, and the switch then shows whether
        // storing worked: a store failure leaves it off and logs the store's last error.
        const bool stored = SocialAccount::connectTwitter(m_services.defaults, m_services.secrets, token, secret);
        if (!stored)
            qWarning().noquote() << "the Twitter tokens could not be stored:" << m_services.secrets.lastError();
        resetTwitterButton(stored);
    });
    // The same test is made in closeLogin, which pops on the tablet path and dismisses on the
    // other.
    if (m_services.isTablet && navigationController())
        navigationController()->pushViewController(m_loginPopup, true);
    else
        presentViewController(new NavigationController(m_loginPopup), true);
}

void SocialMediaSettingsVC::closeLogin()
{
    if (!m_loginPopup)
        return;
    // The pointer is cleared before the popup goes away, so showLogin may open a new login and a
    // closeLogin reached again returns at once; disconnecting keeps any later signal of the old
    // popup from reaching this screen's handlers.
    PinLoginVC *login = m_loginPopup;
    m_loginPopup = nullptr;
    login->disconnect(this);
    // Popping back to this screen also removes anything pushed above the login.
    if (m_services.isTablet && navigationController())
        navigationController()->popToViewController(this, true);
    else
        dismissViewController(false);
}

void SocialMediaSettingsVC::loginFailed(bool wrongPin)
{
    closeLogin();
    resetTwitterButton(false);
    // The switch went back off: say why, or it looks as if the tap was lost.
    const QString message = wrongPin ? QStringLiteral("Incorrect Pin Entered")
                                     : QStringLiteral("The Twitter sign-in could not be started, so Twitter stays off.");
    auto *alert = new AlertView(QStringLiteral("Error"), message, nullptr, QStringLiteral("Ok"));
    alert->show(this);
}

void SocialMediaSettingsVC::clickGotoFacebook()
{
    // A false return from open is the only failure path: it is logged and shown as an alert naming
    // the page.
    if (m_services.urlOpener.open(facebookMobilePage))
        return;
    qWarning().noquote() << "the browser could not be opened at" << facebookMobilePage.toString();
    auto *alert = new AlertView(QStringLiteral("Error"),
                                QStringLiteral("No browser could be opened for %1.").arg(facebookMobilePage.toString()),
                                nullptr, QStringLiteral("Ok"));
    alert->show(this);
}
