#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class Bundle;

// The Wi-Fi access point's control protocol: every request and reply is a
// 20-byte header of five big-endian words followed at once by an ASCII XML
// body with no terminator. The step number names a request and tags the
// socket operations that carry it and its reply.
namespace ApxStep {
enum : int {
    authStart = 0,
    authCredentials = 1,
    killOtherConnections = 2,
    getConnectionState = 3,
    getDiagnostics = 4,
    doDialScript = 5,
    setFirewallRules = 7,
    initFireWall = 8,
    doReboot = 9,
    connectToNet = 11,
    startDisconnecting = 12,
};
}

struct ReqRespHeader
{
    static constexpr int size = 20;
    static constexpr quint32 protocolVersion = 2;

    quint32 kind = 0;
    quint32 command = 0;
    quint32 version = protocolVersion;
    quint32 result = 0;
    quint32 length = 0;

    QByteArray toNetOrder() const;
    // None when fewer than 20 bytes are given.
    static std::optional<ReqRespHeader> fromNetOrder(const QByteArray &bytes);
};

// How the reply to a step is read.
enum class ApxReplyRead {
    ToTerminator, // until the body holds the step's closing tag
    FirstFrame,   // one frame, whatever it holds
    IntoBuffer,   // the firewall reply: collected until "</Config>", or a frame announcing no body
    None,         // the reboot request gets no reply
};

struct ApxStepInfo
{
    int step = -1;
    QString name;
    quint32 kind = 0;
    quint32 command = 0;
    ApxReplyRead read = ApxReplyRead::None;
    QByteArray terminator; // for ToTerminator and IntoBuffer
};

namespace ApxProtocol {

// The step's name for logs; "Unknown" for a number that is no step.
QString stateString(int step);
// None for a number that is no step.
std::optional<ApxStepInfo> stepInfo(int step);

// The header with the step's kind and command, version 2, result 0 and the
// body's length, in network order, followed by the body.
QByteArray frame(int step, const QByteArray &body = {});

// The fixed bodies.
QByteArray authStartBody();
QByteArray credentialsBody(const QByteArray &credential);
QByteArray connectionStateBody();
QByteArray diagnosticsBody();
QByteArray dialScriptBody(int connectMode, bool userLogin);
QByteArray interfaceBody(); // connect and disconnect

// The fill byte of the credential block, as the device expects it.
constexpr char credentialFill = '\0';
constexpr int credentialBlockSize = 64;

// The log-on password when the profile names none: the hardware address's
// last six characters, or all of it when it is shorter.
QByteArray defaultPassword(const QByteArray &hardwareAddress);
// Salt followed by the lower-case hex MD5 of a 64-byte block that holds salt
// and password (cut at 64 bytes), filled up with credentialFill.
QByteArray credential(const QByteArray &salt, const QByteArray &password);

// The firewall configuration sent in step 7: the template with every rule
// switched off when blocking, rules 11 (the relay port) and 22 switched on,
// and every line end removed. Markers match without regard to case.
QByteArray firewallText(const QByteArray &templateText, bool blocking, int relayPort);
// The template resource "firewallDefaultConfig.txt"; none when it is missing
// or unreadable.
std::optional<QByteArray> loadFirewallTemplate(const Bundle &bundle);

// Reads an integer as C's atoi does: leading blanks, a sign, then digits; 0
// when there are none. Values beyond 32 bits saturate.
int cInteger(const QString &text);

// The step 0 reply. error names the first missing value ("Salt is nil",
// "HWAddr is nil", "First is nil"); a First text without three numbers counts
// as missing.
struct RouterInfo
{
    QByteArray salt;
    QByteArray hardwareAddress;
    int first = 0;
    int firstTime = 0;
    int secondTime = 0;
};
struct RouterInfoResult
{
    std::optional<RouterInfo> info;
    QString error;
};
RouterInfoResult parseRouterInfo(const QByteArray &payload);

// The step 3 reply; a value is missing when its element is.
struct ConnectionStatus
{
    std::optional<int> rebootNeeded;
    std::optional<int> connectionState;
    std::optional<int> deviceState;
};
ConnectionStatus parseConnectionStatus(const QByteArray &payload);

// The step 4 reply: signal strength and carrier state texts; error names what
// is missing ("ss is nil", "cs is nil").
struct Diagnostics
{
    std::optional<QString> signal;
    std::optional<QString> carrier;
    QString error;
};
Diagnostics parseDiagnostics(const QByteArray &payload);

// A Config reply (steps 5 and 11): accepted when it is a Config document and
// every child's text is "ok" in any case; else the first refusing variable's
// name and lower-cased text.
struct ConfigVerdict
{
    bool accepted = false;
    QString name;
    QString text;
};
ConfigVerdict parseConfig(const QByteArray &payload);

} // namespace ApxProtocol

// Collects the frames of one reply from whatever pieces TCP delivers. A reply
// is complete after its first whole frame when it reads one frame, announces no
// body, or carries a non-zero result; otherwise once the bodies of its frames
// together hold the terminator. Each frame's announced length is bounded
// before anything is sized by it.
class ApxReplyAssembler
{
public:
    enum class Status { Incomplete, Complete, Malformed };

    static constexpr quint32 maxFrameBody = 64 * 1024;
    static constexpr qsizetype maxReply = 256 * 1024;

    // An empty terminator: the reply is one frame.
    explicit ApxReplyAssembler(QByteArray terminator = {});

    Status feed(const QByteArray &bytes);

    // The first frame's header; valid once complete.
    const ReqRespHeader &header() const { return m_header; }
    // The bodies of every frame, back to back.
    const QByteArray &payload() const { return m_payload; }

private:
    QByteArray m_terminator;
    QByteArray m_pending;
    ReqRespHeader m_header;
    QByteArray m_payload;
    int m_frames = 0;
    Status m_status = Status::Incomplete;
};
