#pragma once

#include "relay/RelayEnd.h"
#include "relay/RelayEnvironment.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class socketCommandDelegate;

// What the parts of a session's transfer (the mail session's upload, download
// and configuration refresh) use of the session: its connection with the
// session's time-outs and limits, the counters of the last log-on, the progress
// of the file on the wire, the session's end, and the messages to its
// commander. Everything runs on the session's queue.
class RelayExchange
{
public:
    virtual ~RelayExchange() = default;

    virtual const RelayEnvironment &environment() const = 0;
    virtual qint32 transferTimeout() const = 0;   // "ipxferto", seconds
    virtual qint32 connectionTimeout() const = 0; // "ipconto", seconds
    // The counters of the last "chk" reply; a step may move them on.
    virtual RelayCounters &serverCounters() = 0;
    virtual void setSessionStatus(int status) = 0;

    virtual void writeCommand(const QByteArray &bytes, int tag, double timeoutSeconds) = 0;
    // A reply up to delimiter, with the transfer time-out and the reply limit.
    virtual void readReply(int tag, const QByteArray &delimiter = QByteArrayLiteral("\r\n\r\n")) = 0;
    // Exactly length bytes; into buffer from offset on when one is given.
    virtual void readBody(qint64 length, double timeoutSeconds, int tag, std::shared_ptr<QByteArray> buffer = {},
                          qint64 offset = 0) = 0;
    // The file about to move (tags 13 and 17): its size and the bytes that
    // already count as done; partial reads and writes report progress from them.
    virtual void beginFileProgress(qint32 size, qint32 done) = 0;

    virtual QByteArray makeLogonCommand() = 0;
    virtual bool parseLoginReply(const QString &text) = 0;
    // Logs off ("BYE"), or ends at once when the commander has cancelled.
    virtual void goodBye() = 0;
    // The commander's transferComplete; a session sends it once, whatever ends it.
    virtual void endTransfer() = 0;
    // Why the session is ending, when a step knows better than the
    // connection does; the first cause noted stands.
    virtual void noteEnd(RelayEnd why) = 0;
    // Closes the connection; the disconnection report follows.
    virtual void closeConnection() = 0;

    virtual void addStringToStatus(const QString &line) = 0;
    virtual void addDiagnostic(const QString &line) = 0; // only with "showDiagnosticMessages"
    virtual bool isCancelled() const = 0;
    virtual void setProgressLabel(const QString &label) = 0;
    virtual void setProgressOnMain(float progress) = 0;
    // Any commander message, on the main queue in the order sent.
    virtual void onMain(std::function<void(socketCommandDelegate &)> message) = 0;
    // The commander as held now, for work that outlives the step (a parse on
    // another queue).
    virtual std::weak_ptr<socketCommandDelegate> weakCommander() const = 0;
};
