#pragma once

#include "relay/WebAccessObserver.h"
#include "relay/socketCommander.h"

#include <memory>

// The web access check: one connection with the relay that logs on with
// connection kind 99, asking the relay to open its web proxy to this account.
// A reply line whose first blank-separated word is "chk" grants access;
// anything else, a socket error, a time-out or a cancel denies it. The reply
// is judged with its line end, so "chk\r\n" alone is a refusal.
//
// The verdict goes to the observer on the main queue, once. After a grant the
// check logs off ("BYE") on its own queue and keeps itself alive until the
// connection is closed, so whoever drops it after the verdict (the screen
// hands over to the browser) never cuts the log-off short and never frees it
// inside one of its own callbacks. Its commander still gets the session's
// end (transferComplete) as every relay session's does.
class socketForWeb : public socketCommander
{
public:
    static std::shared_ptr<socketForWeb> create(std::weak_ptr<socketCommandDelegate> commander,
                                                RelayEnvironment environment,
                                                std::weak_ptr<WebAccessObserver> observer);

    // The whole reply line, line end included.
    bool parseLoginReply(const QString &text) override;

protected:
    socketForWeb(std::weak_ptr<socketCommandDelegate> commander, RelayEnvironment environment,
                 std::weak_ptr<WebAccessObserver> observer);

    QByteArray makeLogonCommand() override;
    void writeCommand(const QByteArray &bytes, int tag, double timeoutSeconds) override;
    bool didWriteCommand(int tag) override;
    bool didReadReply(int tag, const QByteArray &data, const QString &text) override;
    void sessionWillStart() override;
    void socketDidRead(const QByteArray &data, int tag) override;
    double readTimedOut(int tag, qint64 bytesDone) override;
    double socketShouldTimeoutWrite(int tag, double elapsed, qint64 bytesDone) override;
    void socketDidDisconnect(const std::optional<SocketError> &error) override;

private:
    // A commander that is gone counts as cancelled: nobody waits for the check.
    bool checkAbandoned() const;
    void cancelCheck();
    void grant();
    void deny();

    const std::weak_ptr<WebAccessObserver> m_observer;
    // Set with the first verdict; nothing later gives another.
    bool m_verdictGiven = false;
    // Held from a grant until the connection is gone.
    std::shared_ptr<socketCommander> m_keepAlive;
};
