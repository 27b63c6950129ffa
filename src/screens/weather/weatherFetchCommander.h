#pragma once

#include "screens/weather/WeatherScreenServices.h"
#include "session/SessionEnd.h"
#include "session/SessionScreenProxy.h"
#include "ui/AlertViewDelegate.h"
#include "ui/ViewController.h"
#include "weather/WeatherDatabase.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class AlertView;
class BarButtonItem;
class QPlainTextEdit;
class QProgressBar;
class SessionDriver;
class socketCommandDelegate;
class socketCommander;
struct WeatherReplyOutcome;

// The weather download screen: runs one weather update from Connect to Done.
// It opens "weather.sqldb", asks for a position when "Current Location" has
// none, builds and compresses the request, brings the link up through a
// SessionDriver (directly or through the profile's dialer), runs the weather
// session and takes the link down; each step is a line of its log. The
// reply is stored by the session's own reply processor, so an update whose
// screen closes early still stores what arrived; the screen only hears the
// outcome. Main thread.
class weatherFetchCommander : public ViewController, public AlertViewDelegate, public SessionDriverDelegate
{
    Q_OBJECT

public:
    explicit weatherFetchCommander(WeatherScreenServices services, QWidget *parent = nullptr);
    ~weatherFetchCommander() override;

    // The forecast screen that opened this one: it reloads its stations after
    // a reply, and Done returns to it.
    void setCallingVC(ViewController *caller, std::function<void()> loadStations);

    // The screen sits in the application's popover rather than presented:
    // leaving closes the popover.
    void setShownInPopover(bool inPopover) { m_inPopover = inPopover; }

    QPlainTextEdit *statusTextView() const { return m_statusTextView; }
    QProgressBar *progressView() const { return m_progressView; }
    BarButtonItem *connectButton() const { return m_connectButton; }
    QString statusText() const { return m_statusText; }
    bool isCancelled() const { return m_isCancelled; }
    bool haveFile() const { return m_haveFile; }
    // The update ended without a forecast: Connect starts it again.
    bool canTryAgain() const { return m_canTryAgain; }

    // Connect: starts an update.
    void beginWeatherProcess();
    // Builds the request and brings the link up (also the position screen's
    // answer once a position is stored).
    void buildWeatherRequest();
    // The position screen was left without a position: the update ends
    // with its last line, and Connect may start it again.
    void cancelAndExit();
    // The Done item's two actions.
    void cancel();
    void done();
    // The tablet popover showing this screen was dismissed by the user.
    void didDismissPopover();
    void clickedButtonAtIndex(AlertView *alert, int index) override;

    // One line for the log.
    void addStringToStatus(const QString &line);

    void loadView() override;
    void viewDidLoad() override;

    void showProgress(float progress);
    // The session's reply, stored or refused; main thread.
    void replyProcessed(const WeatherReplyOutcome &outcome);

    // SessionDriverDelegate: the driver's reports, through a proxy that
    // drops them once the screen has closed; main thread.
    void driverAddLine(const QString &line) override;
    void driverProgress(float progress) override;
    void driverProgressLabel(const QString &label) override;
    void driverLinkUp() override;
    void driverLinkDown() override;
    void driverHangUpUnconfirmed(const QStringList &dialerLines) override;
    void driverFinished() override;

private:
    enum class DoneAction { Cancel, Done };

    void addDiagnostic(const QString &line);
    void stopBeforeLink(const QString &line);
    // The update is over: its last line says whether a forecast came (and an
    // alert that the call may still be up, when the device did not confirm
    // the hang-up), the bar shows whether it went through, and without a
    // forecast Connect may try again.
    void endUpdate(SessionEnd end);
    void putCancelItem();
    std::shared_ptr<socketCommander> beginWeatherTransfer(std::weak_ptr<socketCommandDelegate> commander);
    void closeAll();
    void putDoneItem(DoneAction action, double afterSeconds);
    void closeDatabase();
    void loadCallerStations();
    // Leaves the screen, then runs next.
    void leave(bool animated, std::function<void()> next = {});

    WeatherScreenServices m_services;
    std::shared_ptr<SessionScreenProxy<weatherFetchCommander>> m_proxy;
    std::shared_ptr<SessionDriver> m_driver;
    std::unique_ptr<WeatherDatabase> m_weatherDB;
    QPointer<ViewController> m_callingVC;
    std::function<void()> m_loadStations;

    QPlainTextEdit *m_statusTextView = nullptr;
    QProgressBar *m_progressView = nullptr;
    BarButtonItem *m_connectButton = nullptr;
    QPointer<AlertView> m_alert;

    QString m_statusText;
    std::atomic<bool> m_isCancelled{false};
    bool m_haveFile = false;
    bool m_showDiagnostics = false;
    bool m_started = false;
    bool m_inPopover = false;
    bool m_sessionStarted = false;
    bool m_canTryAgain = false;
    bool m_replyUnusable = false;
    // What the request asked for, and where: the stored forecast records it.
    QList<WeatherStation> m_requestedStations;
    // The dialer's last lines when the device did not confirm the hang-up.
    std::optional<QStringList> m_unconfirmedHangUp;
    // What the last update came to, in the words of the log's last line:
    // the Done item says it to a screen reader.
    QString m_endingLine;
    double m_currentLatitude = 9999;
    double m_currentLongitude = 9999;
};
