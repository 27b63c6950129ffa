#pragma once

#include "LoopbackServer.h"

#include <QByteArray>
#include <QList>
#include <QMap>

// How the AT device's reply lines leave it; each case is a way TCP may split
// or join them on the way.
enum class FakeAtSplit {
    Apart,       // each reply line its own write, a short pause between
    Together,    // all lines of one reply in one write
    Echoed,      // the command line echoed first, then the lines together
    SingleBytes, // every byte its own write
};

// What the AT device knows and answers. The defaults describe a device with
// the extensions, factory password, no call up.
struct FakeAtDeviceScript
{
    QByteArray password = "plumo";
    QByteArray checksum = "5f1d7a3c9e0b2468ace13579bdf02468";
    QByteArray dialReply = "CONNECT 9600";
    // at+status answers "disconnected" until this many status polls after a
    // dial have passed, then "connected".
    int statusPollsUntilUp = 0;
    // A command (matched as the start of the line, ignoring case) answered
    // with these lines instead of the usual ones; an empty list: no reply.
    QMap<QByteArray, QList<QByteArray>> replies;
    // A command whose reply waits this long (ms) before it leaves.
    QMap<QByteArray, int> delays;
    // A command after which the device closes the connection instead of replying.
    QByteArray closeAfter;
    FakeAtSplit split = FakeAtSplit::Apart;
    int pauseMs = 5; // between the lines of a reply sent apart
};

// A faithful AT-command device on loopback (kinds "at" and "jvx"): reads
// command lines ended by "\r\n", records each one (an empty line too), and
// answers every reply line framed as "\r\n" LINE "\r\n". Its checksum, call
// state and dial number follow the "at+" commands it is given. Replies are
// written here from the device's rules, never with the dialer's code.
class FakeAtDevice : public LoopbackServer
{
public:
    FakeAtDevice();
    ~FakeAtDevice() override;

    void setScript(const FakeAtDeviceScript &script);

    // Every command line received, in order, without its line end.
    QList<QByteArray> commands() const;
    QByteArray checksum() const;
    QByteArray dialNumber() const; // the last "at+dp" number
    bool callUp() const;
    // Lines that did not end in "\r\n".
    QStringList violations() const;

    struct State;

protected:
    std::unique_ptr<Connection> makeConnection(QTcpSocket *socket, int index) override;

private:
    std::unique_ptr<State> d;
};

// A listener that accepts connections and says nothing: the relay as the plain
// AT device's status probe sees it.
class FakeProbeListener : public LoopbackServer
{
public:
    FakeProbeListener();
    ~FakeProbeListener() override;

protected:
    std::unique_ptr<Connection> makeConnection(QTcpSocket *socket, int index) override;
};
