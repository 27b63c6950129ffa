#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpSocket>

class FakeRelay;

// A plain blocking client of the relay protocol for tests, on the test's
// thread (the fake relay runs on its own). Every wait gives up after 5 s.
class RelayTestClient
{
public:
    explicit RelayTestClient(quint16 port);
    explicit RelayTestClient(const FakeRelay &relay);

    bool connected();
    void send(const QByteArray &bytes);
    // Everything up to and including delimiter; empty when it does not come.
    QByteArray readUntil(const QByteArray &delimiter);
    QByteArray readExactly(qint64 count);
    // Waits for the relay to close; returns what came before.
    QByteArray readToClose();
    bool isClosed() const { return m_closed; }
    // True when nothing arrives within ms and the connection stays open.
    bool staysQuiet(int ms);
    // Sends the log-on line and returns the reply up to "\r\n\r\n".
    QByteArray login(const QString &user, const QString &password, int kind = 0);

private:
    bool waitForMore();

    QTcpSocket m_socket;
    QByteArray m_buffer;
    bool m_closed = false;
};
