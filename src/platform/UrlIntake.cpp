#include "UrlIntake.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// A URL handed over is bounded; anything longer is not a mail address.
constexpr qint64 maximumUrlBytes = 1 << 20;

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

bool UrlIntake::handOver(const QString &url, int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(url.toUtf8());
    socket.flush();
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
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
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            auto received = std::make_shared<QByteArray>();
            connect(socket, &QLocalSocket::readyRead, socket, [socket, received] {
                received->append(socket->readAll());
                if (received->size() > maximumUrlBytes)
                    socket->abort();
            });
            connect(socket, &QLocalSocket::disconnected, this, [this, socket, received] {
                received->append(socket->readAll());
                socket->deleteLater();
                if (received->size() > maximumUrlBytes)
                    return;
                Q_EMIT activationRequested();
                if (!received->isEmpty())
                    Q_EMIT urlReceived(QString::fromUtf8(*received));
            });
        }
    });
    return true;
}

QString UrlIntake::urlArgument(const QStringList &arguments)
{
    static const QRegularExpression url(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:[^/].*"));
    for (const QString &argument : arguments.mid(1))
        if (!argument.startsWith(u'-') && url.match(argument).hasMatch())
            return argument;
    return {};
}
