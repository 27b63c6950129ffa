#pragma once

#include "LoopbackServer.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QStringList>

// One state reply: the phone's connection state and whether a phone is there.
struct FakeApState
{
    int connState = 0;
    int devState = 1;
};

// What the access point knows and answers. The defaults describe a device on
// which nobody else is logged on, with a phone attached and idle.
struct FakeAccessPointScript
{
    QByteArray salt = "5a1tS4lt";
    QByteArray hwAddr = "00D0C9AABBCC";
    QByteArray first = "1,0,0";
    QByteArray password;  // the log-on password; empty: the last six characters of hwAddr
    int rebootNeeded = 0;
    // Successive state replies (the last one repeats); after a connect request
    // they come from afterConnect, after a disconnect request from afterDisconnect.
    QList<FakeApState> states = {{0, 1}};
    QList<FakeApState> afterConnect = {{1, 1}, {2, 1}};
    QList<FakeApState> afterDisconnect = {{3, 1}, {0, 1}};
    QByteArray signal = "75";
    QByteArray carrier = "registered";
    QByteArray dialReply = "<Config><var name=\"connectMode\">ok</var><var name=\"userLogin\">ok</var></Config>";
    QByteArray firewallReply = "<Config><var name=\"result\">ok</var></Config>";
    QByteArray connectReply = "<Config><var name=\"connect\">ok</var></Config>";
    QMap<int, quint32> results;     // a step's result code (0 unless named)
    QMap<int, QByteArray> payloads; // a step's reply body replaced as given
};

// Switches that make the access point misbehave in one precise way each.
struct FakeAccessPointFaults
{
    int splitPieceBytes = 0; // every reply leaves in pieces of this many bytes ...
    int splitDelayMs = 0;    // ... this far apart
    int stallStep = -1;      // this step gets no reply; the connection stays open
    int cutStep = -1;        // the device closes the connection instead of replying to this step
    bool trailingNewline = false; // a "\n" after every reply, outside its frame
    int slowStep = -1;       // the reply to this step waits ...
    int slowDelayMs = 0;     // ... this long
    // Once the connect request (step 11) is answered, the device answers
    // nothing more (the connection stays open), or closes the connection at
    // the next request.
    bool silentAfterConnect = false;
    bool cutAfterConnect = false;
};

// One request as the access point decoded it.
struct FakeApRequest
{
    int step = -1; // -1: not a request this device knows
    quint32 kind = 0;
    quint32 command = 0;
    QByteArray body;
    qint64 atMs = 0; // since the access point was made
};

// A faithful Wi-Fi access point on loopback: decodes the framed requests
// (20-byte big-endian header, XML body), checks each one byte for byte,
// checks the log-on credential itself, and answers from its script. Frames
// and credential are computed here on their own, never with the dialer's
// code, so a fault in one does not cancel out in the other.
class FakeAccessPoint : public LoopbackServer
{
public:
    FakeAccessPoint();
    ~FakeAccessPoint() override;

    void setScript(const FakeAccessPointScript &script);
    void setFaults(const FakeAccessPointFaults &faults);

    QList<FakeApRequest> requests() const;
    QList<int> steps() const;
    // Requests that broke the protocol (bad version or result word, a body that
    // is not the one the step must carry, a request before the log-on).
    QStringList violations() const;
    // The body of the last firewall request.
    QByteArray firewallText() const;

    // The fill byte of the credential block the device expects.
    static constexpr char credentialFill = '\0';
    // salt + hex MD5 of the 64-byte block, as the device computes it.
    static QByteArray expectedCredential(const QByteArray &salt, const QByteArray &password);

    struct State;

protected:
    std::unique_ptr<Connection> makeConnection(QTcpSocket *socket, int index) override;

private:
    std::unique_ptr<State> d;
};
