#pragma once

#include "FakeRelay.h"

#include <QMap>
#include <QSet>
#include <QString>

// The relay as developers run it: any user name and password log on; every
// ".eml" file of the deliver folder waits once for each account (its message id
// is the file name without ".eml"), and every completed upload is kept in the
// keep folder as received. Every account is offered netIni (plain text; empty:
// none) as the relay's network configuration, with its checksum in "chk", so a
// client that holds the same file does not fetch it again. Weather requests
// are answered with a forecast made up for the stations asked.
class RelaySimulator
{
public:
    RelaySimulator(const QString &deliverDirectory, const QString &keepDirectory, QByteArray netIni = {});

    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return m_relay.port(); }
    QString errorString() const { return m_relay.errorString(); }
    FakeRelay &relay() { return m_relay; }

private:
    // Both run on the relay's thread, one at a time.
    void offerDeliveries(const QString &user, FakeRelayAccount &account);
    void keepUpload(const QString &user, const QByteArray &upload);

    const QString m_deliver;
    const QString m_keep;
    const QByteArray m_netIni;
    QMap<QString, QSet<QString>> m_offered;
    FakeRelay m_relay;
};
