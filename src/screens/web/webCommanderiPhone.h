#pragma once

#include "screens/web/WebScreenServices.h"
#include "relay/RelayEnd.h"
#include "session/SessionDriverDelegate.h"
#include "session/SessionEnd.h"
#include "ui/AlertView.h"
#include "ui/AlertViewDelegate.h"
#include "ui/ViewController.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

class BarButtonItem;
class QPlainTextEdit;
class SessionDriver;
class socketCommandDelegate;
class socketCommander;

// The web access screen: makes sure the device's browser will use one of the
// relay's web proxies (the proxy test, once, when the view loads), brings the
// link up (directly or through the profile's dialer), asks the relay whether
// the account may use its proxy (socketForWeb), and on a grant hands over to
// the desktop's browser, leaving the link up for browsing: the user takes it
// down on the connection control screen, as the hand-off warning says.
//
// A refusal, a failed check or Cancel hangs the link up; the driver that
// runs the link is kept until the dialer reports the link closed, and a screen
// that closes before then hands it to the application's link keeper.
//
// Main thread only; the driver and the check report here on the main queue
// through a proxy the screen owns, so a closed screen simply stops hearing.
class webCommanderiPhone : public ViewController, public AlertViewDelegate, public SessionDriverDelegate
{
    Q_OBJECT

public:
    enum State { Idle = 0, Attempt = 1, Granted = 2 };
    // The alert index with which entering the background dismisses the
    // hand-off warning: it opens nothing.
    static constexpr int backgroundDismissIndex = 2;

    // The browser's start page, and the operator's page for its own browser.
    static const QUrl startPage;
    static const QString operaScheme;
    static const QString operatorPage;

    explicit webCommanderiPhone(WebScreenServices services, QWidget *parent = nullptr);
    ~webCommanderiPhone() override;

    QPlainTextEdit *statusTextView() const { return m_statusTextView; }
    BarButtonItem *connectButton() const { return m_connectButton; }
    int state() const { return m_state; }
    bool isCancelled() const { return m_cancelled; }
    bool isConfiguredForLUMA() const { return m_luma; }
    // The proxy test has answered (it runs on a worker).
    bool proxyTestDone() const { return m_proxyTestDone; }
    bool showingConfigText() const { return m_showingConfigText; }
    // The whole log, "[time] line\n" per line, with the proxy test's reasons.
    QString statusText() const { return m_statusText; }
    AlertView *alert() const { return m_alert; }

    // Connect.
    void connectToWeb();
    // The bar's cancel: hangs up what runs and closes the screen.
    void cancel();
    // The user closed the tablet popover: the same as cancel.
    void didDismissPopover();
    // The application went to the background.
    void enteringBackground();

    void clickedButtonAtIndex(AlertView *alert, int index) override;

    void loadView() override;
    void viewDidLoad() override;

    void addStringToStatus(const QString &line);
    // The relay's verdict on the proxy; main thread.
    void proxyAccessGranted();
    void proxyAccessDenied(RelayEnd why);

    // SessionDriverDelegate: the driver's reports, through a proxy that
    // drops them once the screen has closed; main thread.
    void driverAddLine(const QString &line) override;
    void driverLinkUp() override;
    void driverLinkDown() override;
    void driverHangUpUnconfirmed(const QStringList &dialerLines) override;
    void driverFinished() override;

private:
    class Proxy;

    void runProxyTest();
    void proxyTestFinished(bool passed, const QStringList &lines, const QStringList &reasons,
                           const QVariantMap &webProxies);
    std::shared_ptr<socketCommander> beginWebProcess(std::weak_ptr<socketCommandDelegate> commander);
    void showWeb();
    // Opens the browser and leaves; when it cannot be opened, says so and stays.
    void openBrowser(bool afterAlert);
    QString browserName() const;
    static QString linkStaysUpText();
    void dismissMe();
    // The driver that still runs goes to the keeper, hanging up unless the
    // link was handed over.
    void handOverDriver();
    void setConnectEnabled(bool enabled);
    // The attempt's plain last line, and the alert when the device did not
    // confirm the hang-up that followed it.
    void sayEnd(SessionEnd end);
    void addDiagnostic(const QString &line);

    WebScreenServices m_services;
    std::shared_ptr<Proxy> m_proxy;
    std::shared_ptr<SessionDriver> m_driver;

    QPlainTextEdit *m_statusTextView = nullptr;
    BarButtonItem *m_connectButton = nullptr;
    BarButtonItem *m_cancelButton = nullptr;
    QPointer<AlertView> m_alert;

    QString m_statusText;
    QString m_timeFormat;
    int m_state = Idle;
    bool m_cancelled = false;
    bool m_showDiagnostics = false;
    bool m_showingConfigText = false;
    bool m_proxyTestDone = false;
    bool m_proxyTestPassed = false;
    bool m_luma = false;
    bool m_closing = false;
    // The granted link was dialled and stays up for browsing.
    bool m_linkStaysUp = false;
    // A refusal's plain line waits for the attempt's end (the link hung up),
    // so that it is the log's last word.
    std::optional<SessionEnd> m_unsaidEnd;
    // The dialer's last lines when the device did not confirm the hang-up
    // of this attempt's link: the call may still be up.
    std::optional<QStringList> m_unconfirmedHangUp;
};
