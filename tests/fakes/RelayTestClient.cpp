/*
 * Drives one TCP connection to a relay on the local host through blocking calls. Every read first
 * pulls socket data into m_buffer through waitForMore. readUntil, readExactly and readToClose then
 * hand out bytes from the front of that buffer, so bytes that arrive beyond one read stay there
 * for the next.
 */
#include "RelayTestClient.h"

#include "FakeRelay.h"

#include <QHostAddress>

#include <utility>

RelayTestClient::RelayTestClient(quint16 port)
{
    m_socket.connectToHost(QHostAddress::LocalHost, port);
}

RelayTestClient::RelayTestClient(const FakeRelay &relay)
    : RelayTestClient(relay.port())
{
}

bool RelayTestClient::connected()
{
    return m_socket.waitForConnected(5000);
}

void RelayTestClient::send(const QByteArray &bytes)
{
    m_socket.write(bytes);
    m_socket.flush();
    m_socket.waitForBytesWritten(5000);
}

QByteArray RelayTestClient::readUntil(const QByteArray &delimiter)
{
    // The whole buffer is searched again after each wait, so a delimiter split across two arrivals
    // is still found.
    while (m_buffer.indexOf(delimiter) < 0) {
        if (!waitForMore())
            return {};
    }
    const qsizetype end = m_buffer.indexOf(delimiter) + delimiter.size();
    const QByteArray out = m_buffer.left(end);
    m_buffer.remove(0, end);
    return out;
}

// When a 5 s wait passes with nothing new, the loop stops short. For example, asking for 10 with 6
// buffered returns those 6.
QByteArray RelayTestClient::readExactly(qint64 count)
{
    while (m_buffer.size() < count) {
        if (!waitForMore())
            break;
    }
    const QByteArray out = m_buffer.left(count);
    m_buffer.remove(0, out.size());
    return out;
}

QByteArray RelayTestClient::readToClose()
{
    while (waitForMore()) {
    }
    return std::exchange(m_buffer, {});
}

bool RelayTestClient::staysQuiet(int ms)
{
    if (m_socket.waitForReadyRead(ms))
        return false;
    return m_socket.state() == QAbstractSocket::ConnectedState && m_socket.bytesAvailable() == 0;
}

QByteArray RelayTestClient::login(const QString &user, const QString &password, int kind)
{
    send("login " + user.toLatin1() + ' ' + password.toLatin1() + " i1.0 " + QByteArray::number(kind) + " 0\r\n");
    return readUntil("\r\n\r\n");
}

bool RelayTestClient::waitForMore()
{
    // On a timeout, bytes that came with a close still go into the buffer, and m_closed records
    // whether the socket has left the connected state.
    if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(5000)) {
        m_closed = m_socket.state() != QAbstractSocket::ConnectedState;
        m_buffer += m_socket.readAll();
        return false;
    }
    m_buffer += m_socket.readAll();
    return true;
}
