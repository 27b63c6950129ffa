#include "UrlIntake.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// A URL handed over is bounded; anything longer is not a mail address.
constexpr qint64 maximumUrlBytes = 1 << 20;
// What the running copy answers; a closing's reason follows its line.
const QByteArray takenAnswer = QByteArrayLiteral("taken\n");
const QByteArray closingAnswer = QByteArrayLiteral("closing\n");
constexpr qint64 maximumAnswerBytes = 1 << 16;

// A bare name would lie in the shared temporary folder, where another user
// could take it first and so receive our URLs or keep us from starting. The
// user's runtime folder is theirs alone; a socket path must stay short.
QString serverNameFor(const QString &serverKey)
{
    const QString name = QStringLiteral("quillon-")
        + QString::fromLatin1(QCryptographicHash::hash(serverKey.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    const QString ownFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString path = ownFolder + u'/' + name;
    return ownFolder.isEmpty() || QFile::encodeName(path).size() >= 100 ? name : path;
}

} // namespace

UrlIntake::UrlIntake(const QString &serverKey, QObject *parent)
    : QObject(parent)
    , m_serverName(serverNameFor(serverKey))
{
}

UrlIntake::~UrlIntake() = default;

// The request is the URL's UTF-8 ended by a NUL, which no command-line
// argument holds; the answer is a line ("taken" or "closing"), then the
// reason for a closing, and the running copy hangs up.
UrlIntake::HandOver UrlIntake::handOver(const QString &url, int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(timeoutMs))
        return {};
    socket.write(url.toUtf8() + '\0');
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray answer;
    while (socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()
           && answer.size() <= maximumAnswerBytes) {
        socket.waitForReadyRead(int(deadline.remainingTime()));
        answer += socket.readAll();
    }
    answer += socket.readAll();
    if (socket.state() == QLocalSocket::ConnectedState)
        return {}; // no whole answer in time
    if (answer == takenAnswer)
        return {HandOver::Outcome::Taken, {}};
    if (answer.startsWith(closingAnswer))
        return {HandOver::Outcome::Closing, QString::fromUtf8(answer.mid(closingAnswer.size()))};
    return {};
}

bool UrlIntake::listen()
{
    {
        QLocalSocket probe;
        probe.connectToServer(m_serverName);
        if (probe.waitForConnected(500))
            return false; // another copy is running and answers
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_serverName)) {
        // Nobody answered: the name was left behind by a copy that crashed.
        QLocalServer::removeServer(m_serverName);
        if (!m_server->listen(m_serverName))
            return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection())
            serve(socket);
    });
    return true;
}

void UrlIntake::setClosing(const QString &reason)
{
    m_closing = true;
    m_closingReason = reason;
}

void UrlIntake::serve(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    const auto answer = [this, socket](const QByteArray &bytes) {
        disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
        socket->write(bytes);
        // Leaves once the answer has been written.
        socket->disconnectFromServer();
    };
    auto received = std::make_shared<QByteArray>();
    const auto read = [this, socket, received, answer] {
        received->append(socket->readAll());
        const qsizetype end = received->indexOf('\0');
        if (end < 0 && received->size() <= maximumUrlBytes)
            return; // more to come
        if (end < 0 || end > maximumUrlBytes) {
            socket->abort();
            return;
        }
        // A quit that has begun takes no URL and raises no window: the
        // second start hears why.
        if (m_closing) {
            answer(closingAnswer + m_closingReason.toUtf8());
            return;
        }
        answer(takenAnswer);
        Q_EMIT activationRequested();
        if (end > 0)
            Q_EMIT urlReceived(QString::fromUtf8(received->left(end)));
    };
    connect(socket, &QLocalSocket::readyRead, this, read);
    if (socket->bytesAvailable() > 0)
        read();
}

QString UrlIntake::urlArgument(const QStringList &arguments)
{
    static const QRegularExpression url(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:[^/].*"));
    for (const QString &argument : arguments.mid(1))
        if (!argument.startsWith(u'-') && url.match(argument).hasMatch())
            return argument;
    return {};
}
