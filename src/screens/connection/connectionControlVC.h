#pragma once

#include "screens/connection/ConnectionControlServices.h"
#include "session/SessionEnd.h"
#include "ui/StatusLogView.h"
#include "ui/ViewController.h"

#include <QString>

#include <memory>

class ConnectionControlProxy;
class DialerCommander;
class QLabel;
class QPushButton;
class ipDialBase;

// The connection control screen: asks the device for the state of its
// satellite link, brings the link up and takes it down by hand, with one
// button whose title tells the state and the next action, a state picture and
// a time-stamped log of what the dialer reports.
//
// The screen asks nothing until the button is pressed. The first press asks
// the device for its state; in state 0 (down) a press dials, in state 2 (up)
// it hangs up; in any other known state it asks again. The state shown is the
// one the device last reported, or the one the dialer's link reports give:
// a "closed" while a state query is pending, or after a hang-up already
// shown, changes nothing, and a dial that fails is followed by a fresh query,
// so the button always leads somewhere once the device answers.
//
// The access point's dialer is kept for the screen's life; the AT-command
// and terminal dialers are made anew for every query. Leaving the screen
// (viewDidDisappear on phones, didDismissPopover on tablets) stops its work
// without taking the link down. Main thread; the dialers' reports come
// through a proxy the screen owns and reach the screen on the main queue.
class connectionControlVC : public ViewController
{
    Q_OBJECT

public:
    // The screen's idea of the link: -2 not asked yet, -1 a query pending,
    // otherwise the last reported "connectionState" (100: waiting for the
    // link to go down).
    static constexpr int notAsked = -2;
    static constexpr int queryPending = -1;
    static constexpr int waitingForDisconnection = 100;

    // What the screen shows for a state.
    struct Appearance
    {
        QString picture;
        QString title;
        bool enabled = false;
        QString line; // a log line, or empty
        // What the user learns of the link, said last in plain words.
        LinkReport report = LinkReport::Unknown;
    };
    static Appearance appearanceFor(int controlState, int device);

    explicit connectionControlVC(ConnectionControlServices services, QWidget *parent = nullptr);
    ~connectionControlVC() override;

    void buttonPressed();
    void getConnectionState();
    // Tablets: the user dismissed the popover.
    void didDismissPopover();

    int controlState() const { return m_controlState; }
    int device() const { return m_device; }
    bool isCancelled() const;
    QString statusText() const { return m_statusTextView ? m_statusTextView->statusText() : QString(); }
    QPushButton *controlButton() const { return m_controlButton; }
    QLabel *image() const { return m_image; }
    StatusLogView *statusTextView() const { return m_statusTextView; }
    // The resource name of the state picture shown.
    QString pictureName() const { return m_pictureName; }
    // The dialer the screen holds, if any, and the commander it hands its
    // dialers (what they report to).
    std::shared_ptr<ipDialBase> dialer() const { return m_dialer; }
    std::shared_ptr<DialerCommander> commander() const;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class ConnectionControlProxy;

    // What the last press asked of the link, so its end can be told apart
    // from a report nobody waits for.
    enum class LinkRequest { None, Connect, Disconnect };

    // The dialer's reports, on main.
    // hangUpUnconfirmed: the report ends a hang-up (or a dial that lost the
    // device after asking for the call) that the device did not confirm.
    void setStatus(int connectionState, int deviceState, bool hangUpUnconfirmed);
    void addStringToStatus(const QString &line);
    void setClosingLine(const QString &line);
    void beginConnectionProcess();
    void connectionToPhoneClosed();

    void requestLink(bool shutdown);
    void show(const Appearance &appearance);
    void setPicture(const QString &name);
    void setButton(const QString &title, bool enabled);
    void endWork();
    void layoutForTablet();

    ConnectionControlServices m_services;
    std::shared_ptr<ConnectionControlProxy> m_proxy;
    std::shared_ptr<ipDialBase> m_dialer;
    // The kept access point dialer is m_dialer when this is set.
    bool m_dialerIsKept = false;

    QPushButton *m_controlButton = nullptr;
    QLabel *m_image = nullptr;
    StatusLogView *m_statusTextView = nullptr;
    QLabel *m_label = nullptr;
    QString m_pictureName;

    int m_controlState = notAsked;
    int m_device = 0;
    QString m_wifiIP;
    int m_wifiPort = 0;
    LinkRequest m_request = LinkRequest::None;
};
