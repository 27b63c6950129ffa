#pragma once

#include "screens/web/OAuthPinClient.h"
#include "ui/ViewController.h"

class BarButtonItem;
class QLabel;
class QProgressBar;
class TextField;
class UrlOpener;

// The PIN login of the social service: asks for a request token, opens the
// service's authorize page in the desktop's browser, and trades the PIN the
// user copies from that page for the access token. A busy indicator runs
// while a request is under way. Reports its end through its signals; the
// owner closes it.
class PinLoginVC : public ViewController
{
    Q_OBJECT

public:
    PinLoginVC(OAuthPinClient *client, UrlOpener &urlOpener, QWidget *parent = nullptr);

    TextField *pinField() const { return m_pinField; }
    QProgressBar *busyIndicator() const { return m_busy; }
    BarButtonItem *authorizeButton() const { return m_authorize; }
    bool isBusy() const;
    // The authorize page opened for this login; empty before.
    QUrl authorizePage() const { return m_page; }

    void loadView() override;
    void viewDidLoad() override;

    // The bar's buttons.
    void authorize();
    void cancel();

Q_SIGNALS:
    void cancelled();
    void authorized(const QString &token, const QString &secret);
    void tokenRequestFailed();
    void authorizationFailed();

private:
    void setBusy(bool busy);

    OAuthPinClient *m_client;
    UrlOpener &m_urlOpener;
    QUrl m_page;
    QLabel *m_instructions = nullptr;
    TextField *m_pinField = nullptr;
    QProgressBar *m_busy = nullptr;
    BarButtonItem *m_authorize = nullptr;
};
