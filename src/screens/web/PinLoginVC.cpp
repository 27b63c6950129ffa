/*
 * Drives an OAuthPinClient from a view with instructions, a PIN field, a busy bar, and Cancel and
 * Authorize buttons. loadView builds the view. viewDidLoad wires each client signal to the busy
 * state and to this controller's own signals, then asks for the request token at once. The
 * authorize page from the token step is opened through the UrlOpener and kept in m_page, which
 * gates the Authorize button; authorize then passes the typed PIN to the client.
 */
#include "PinLoginVC.h"

#include "platform/UrlOpener.h"
#include "ui/BarButtonItem.h"
#include "ui/TextField.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QVBoxLayout>

PinLoginVC::PinLoginVC(OAuthPinClient *client, UrlOpener &urlOpener, QWidget *parent)
    : ViewController(parent)
    , m_client(client)
    , m_urlOpener(urlOpener)
{
    setObjectName(QStringLiteral("PinLoginVC"));
    setTitle(QStringLiteral("Twitter"));
    // The client becomes a child of this controller and is deleted with it.
    client->setParent(this);
}

void PinLoginVC::loadView()
{
    m_instructions = new QLabel(this);
    m_instructions->setObjectName(QStringLiteral("instructions"));
    m_instructions->setWordWrap(true);
    m_instructions->setText(QStringLiteral(
        "Sign in on the page that opens in your web browser and allow access. Then type the PIN the page shows "
        "here and tap Authorize.\n\nThis needs an internet connection of its own: the satellite link is not "
        "brought up for it."));
    m_pinField = new TextField(this);
    m_pinField->setObjectName(QStringLiteral("pinField"));
    m_pinField->setAccessibleName(QStringLiteral("PIN"));
    m_pinField->setPlaceholderText(QStringLiteral("PIN"));
    m_busy = new QProgressBar(this);
    m_busy->setObjectName(QStringLiteral("busyIndicator"));
    m_busy->setAccessibleName(QStringLiteral("Waiting for the service"));
    m_busy->setTextVisible(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_instructions);
    layout->addWidget(m_pinField);
    layout->addWidget(m_busy);
    layout->addStretch(1);

    auto *cancelItem = new BarButtonItem(QStringLiteral("Cancel"), this);
    connect(cancelItem, &BarButtonItem::triggered, this, &PinLoginVC::cancel);
    setLeftBarButtonItem(cancelItem);
    m_authorize = new BarButtonItem(QStringLiteral("Authorize"), this);
    m_authorize->setObjectName(QStringLiteral("authorizeButton"));
    connect(m_authorize, &BarButtonItem::triggered, this, &PinLoginVC::authorize);
    setRightBarButtonItem(m_authorize);
    // Pressing Return in the PIN field goes through the same checks as the button.
    connect(m_pinField, &QLineEdit::returnPressed, this, &PinLoginVC::authorize);
}

void PinLoginVC::viewDidLoad()
{
    // Starts idle, with the bar hidden and Authorize off until a page is known.
    setBusy(false);
    connect(m_client, &OAuthPinClient::tokenRequestStarted, this, [this] { setBusy(true); });
    connect(m_client, &OAuthPinClient::authorizationRequestStarted, this, [this] { setBusy(true); });
    connect(m_client, &OAuthPinClient::tokenRequestSucceeded, this, [this](const QUrl &page) {
        m_page = page;
        setBusy(false);
        // The page is kept even when it cannot be opened, so Authorize still works with a PIN
        // obtained another way.
        if (!m_urlOpener.open(page))
            qWarning().noquote() << "the authorize page could not be opened in a browser";
    });
    connect(m_client, &OAuthPinClient::tokenRequestFailed, this, [this] {
        setBusy(false);
        Q_EMIT tokenRequestFailed();
    });
    connect(m_client, &OAuthPinClient::authorizationRequestFailed, this, [this] {
        setBusy(false);
        Q_EMIT authorizationFailed();
    });
    connect(m_client, &OAuthPinClient::authorized, this, [this](const QString &token, const QString &secret) {
        setBusy(false);
        Q_EMIT authorized(token, secret);
    });
    // Must come after the connects, because tokenRequestStarted is emitted inside requestToken
    // before it returns.
    m_client->requestToken();
}

bool PinLoginVC::isBusy() const
{
    // False before loadView creates the bar; after that, busy means the range is 0..0.
    return m_busy && m_busy->maximum() == 0;
}

void PinLoginVC::setBusy(bool busy)
{
    // A range of 0..0 is the indicator that runs without an end.
    m_busy->setRange(0, busy ? 0 : 1);
    m_busy->setVisible(busy);
    // Authorize is enabled only when idle and once a page is known.
    m_authorize->setEnabled(!busy && !m_page.isEmpty());
}

void PinLoginVC::authorize()
{
    // A blank PIN is ignored. The untrimmed text is passed on, and the client trims it.
    if (isBusy() || m_page.isEmpty() || m_pinField->text().trimmed().isEmpty())
        return;
    m_client->authorizeWithPin(m_pinField->text());
}

void PinLoginVC::cancel()
{
    // abort disconnects the reply first, so no failure signal follows cancelled.
    m_client->abort();
    Q_EMIT cancelled();
}
