/*
 * Serves each loopback connection as a line-based device: input is split at "\n", every line is
 * recorded, and a line found in the reply table gets its bytes back in one send. The table and the
 * record live in State, which the server owns through d. Every connection reaches them by
 * reference, always under the server's state mutex.
 */
#include "FakeDetectionTarget.h"

struct FakeDetectionTarget::State
{
    QMap<QByteArray, QByteArray> replies;
    QList<QByteArray> lines;
};

namespace {

class LineConnection : public LoopbackServer::Connection
{
public:
    LineConnection(LoopbackServer &server, QTcpSocket *socket, int index, FakeDetectionTarget::State &state)
        : Connection(server, socket, index)
        , m_server(server)
        , m_state(state)
    {
    }

protected:
    void received() override
    {
        qsizetype end;
        // One chunk can hold several lines, so this loops; any bytes after the last "\n" stay in
        // input until more arrive.
        while ((end = input().indexOf('\n')) >= 0) {
            const QByteArray line = input().left(end);
            input().remove(0, end + 1);
            QByteArray reply;
            {
                std::lock_guard lock(m_server.stateMutex());
                m_state.lines.append(line);
                reply = m_state.replies.value(line);
            }
            // value gives an empty array for an unknown line, so an unknown line and a line mapped
            // to empty bytes both go unanswered. The send happens outside the lock.
            if (!reply.isEmpty())
                send(reply);
        }
    }

private:
    LoopbackServer &m_server;
    FakeDetectionTarget::State &m_state;
};

} // namespace

FakeDetectionTarget::FakeDetectionTarget()
    : LoopbackServer(QStringLiteral("com.test.fakedetectiontarget"))
    , d(std::make_unique<State>())
{
}

// shutdown runs in the destructor body, while d still exists for the connections that refer to it.
FakeDetectionTarget::~FakeDetectionTarget()
{
    shutdown();
}

void FakeDetectionTarget::setReplies(const QMap<QByteArray, QByteArray> &replies)
{
    std::lock_guard lock(stateMutex());
    d->replies = replies;
}

QList<QByteArray> FakeDetectionTarget::lines() const
{
    std::lock_guard lock(stateMutex());
    return d->lines;
}

std::unique_ptr<LoopbackServer::Connection> FakeDetectionTarget::makeConnection(QTcpSocket *socket, int index)
{
    return std::make_unique<LineConnection>(*this, socket, index, *d);
}
