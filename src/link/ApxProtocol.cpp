/*
 * Builds and reads the access point's framed XML messages. kSteps maps each step to its header
 * kind and command, the way its reply is read, and the closing tag that ends the reply. Request
 * bodies go through frame(), incoming bytes through ApxReplyAssembler until a reply is whole, and
 * the parse functions read its payload through ReplyDocument paths. credential and firewallText
 * derive the log-on and firewall bodies from device data and a bundled template.
 */
#include "ApxProtocol.h"

#include "platform/Bundle.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtEndian>

#include <tinyxml2.h>

#include <climits>

namespace {

// The largest firewall template we read; the device's configuration is a few
// kilobytes.
constexpr qint64 kMaxFirewallTemplate = 256 * 1024;

// Each row gives the step, its log name, header kind and command, reply reading mode and closing
// tag; stepInfo searches the rows in order.
const ApxStepInfo kSteps[] = {
    {ApxStep::authStart, QStringLiteral("authStart"), 2, 3, ApxReplyRead::ToTerminator, "</Info>"},
    {ApxStep::authCredentials, QStringLiteral("authCredentials"), 1, 0, ApxReplyRead::FirstFrame, {}},
    {ApxStep::killOtherConnections, QStringLiteral("killOtherConnections"), 3, 6, ApxReplyRead::FirstFrame, {}},
    {ApxStep::getConnectionState, QStringLiteral("getConnectionState"), 2, 2, ApxReplyRead::ToTerminator,
     "</Status>"},
    {ApxStep::getDiagnostics, QStringLiteral("getDiagnostics"), 2, 7, ApxReplyRead::ToTerminator, "</Diag>"},
    {ApxStep::doDialScript, QStringLiteral("doDialScript"), 3, 1, ApxReplyRead::ToTerminator, "</Config>"},
    {ApxStep::setFirewallRules, QStringLiteral("setFirewallRules"), 3, 1, ApxReplyRead::IntoBuffer, "</Config>"},
    {ApxStep::initFireWall, QStringLiteral("initFireWall"), 3, 8, ApxReplyRead::FirstFrame, {}},
    {ApxStep::doReboot, QStringLiteral("doReboot"), 3, 5, ApxReplyRead::None, {}},
    {ApxStep::connectToNet, QStringLiteral("connectToNet"), 4, 4, ApxReplyRead::FirstFrame, {}},
    {ApxStep::startDisconnecting, QStringLiteral("startDisconnecting"), 5, 4, ApxReplyRead::FirstFrame, {}},
};

void putWord(QByteArray &out, quint32 value)
{
    char bytes[4];
    // Writes the word most significant byte first, so 7 becomes 00 00 00 07.
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// Escapes text placed between XML tags.
QByteArray xmlEscaped(const QByteArray &text)
{
    QByteArray out;
    for (char c : text) {
        // Quotes are left alone: the result only goes between tags, never into an attribute.
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// A parsed reply document; the payload is copied so tinyxml2 gets its NUL.
class ReplyDocument
{
public:
    explicit ReplyDocument(const QByteArray &payload)
    {
        const QByteArray text(payload.constData(), payload.size());
        m_ok = m_doc.Parse(text.constData(), size_t(text.size())) == tinyxml2::XML_SUCCESS;
    }

    // The element at the end of the path of child names from the root, which
    // must be the first name; null when any step is missing.
    const tinyxml2::XMLElement *find(std::initializer_list<const char *> path) const
    {
        if (!m_ok)
            return nullptr;
        auto it = path.begin();
        const tinyxml2::XMLElement *e = m_doc.RootElement();
        // The first path name must match the root element itself; each later name picks the first
        // child of that name.
        if (!e || qstrcmp(e->Name(), *it) != 0)
            return nullptr;
        for (++it; e && it != path.end(); ++it)
            e = e->FirstChildElement(*it);
        return e;
    }

private:
    tinyxml2::XMLDocument m_doc;
    bool m_ok = false;
};

QString textOf(const tinyxml2::XMLElement *e)
{
    const char *text = e ? e->GetText() : nullptr;
    return text ? QString::fromUtf8(text) : QString();
}

std::optional<int> integerAt(const ReplyDocument &doc, std::initializer_list<const char *> path)
{
    const tinyxml2::XMLElement *e = doc.find(path);
    if (!e)
        return std::nullopt;
    // An element that is present but empty gives 0, not none.
    return ApxProtocol::cInteger(textOf(e));
}

} // namespace

QByteArray ReqRespHeader::toNetOrder() const
{
    QByteArray out;
    out.reserve(size);
    // The words go out in the order kind, command, version, result, length, the same offsets
    // fromNetOrder reads.
    for (quint32 word : {kind, command, version, result, length})
        putWord(out, word);
    return out;
}

std::optional<ReqRespHeader> ReqRespHeader::fromNetOrder(const QByteArray &bytes)
{
    // Only the first 20 bytes are read; anything after them, such as the body, is ignored.
    if (bytes.size() < size)
        return std::nullopt;
    const char *p = bytes.constData();
    ReqRespHeader h;
    h.kind = qFromBigEndian<quint32>(p);
    h.command = qFromBigEndian<quint32>(p + 4);
    h.version = qFromBigEndian<quint32>(p + 8);
    h.result = qFromBigEndian<quint32>(p + 12);
    h.length = qFromBigEndian<quint32>(p + 16);
    return h;
}

namespace ApxProtocol {

std::optional<ApxStepInfo> stepInfo(int step)
{
    for (const ApxStepInfo &info : kSteps)
        if (info.step == step)
            return info;
    return std::nullopt;
}

QString stateString(int step)
{
    const auto info = stepInfo(step);
    return info ? info->name : QStringLiteral("Unknown");
}

QByteArray frame(int step, const QByteArray &body)
{
    const auto info = stepInfo(step);
    ReqRespHeader header;
    // A number that is no step gets kind and command 0, but is still framed.
    header.kind = info ? info->kind : 0;
    header.command = info ? info->command : 0;
    header.length = quint32(body.size());
    return header.toNetOrder() + body;
}

QByteArray authStartBody()
{
    return QByteArrayLiteral("<Info><Router/><Interface name=\"all\" refresh=\"1\"/></Info>");
}

QByteArray credentialsBody(const QByteArray &credential)
{
    return "<Auth><Credentials>" + xmlEscaped(credential) + "</Credentials></Auth>";
}

QByteArray connectionStateBody()
{
    return QByteArrayLiteral("<Status><Router/><Interface name=\"USB1\"/></Status>");
}

QByteArray diagnosticsBody()
{
    return QByteArrayLiteral(
        "<Diag><Interface name=\"USB1\" refresh=\"1\"><var name=\"SS\"/><var name=\"CS\"/></Interface></Diag>");
}

QByteArray dialScriptBody(int connectMode, bool userLogin)
{
    return "<Config><var name=\"connectMode\">" + QByteArray::number(connectMode)
           + "</var><var name=\"userLogin\">" + (userLogin ? "true" : "false") + "</var></Config>";
}

QByteArray interfaceBody()
{
    return QByteArrayLiteral("<Interface name=\"USB1\"/>");
}

QByteArray defaultPassword(const QByteArray &hardwareAddress)
{
    return hardwareAddress.right(6);
}

QByteArray credential(const QByteArray &salt, const QByteArray &password)
{
    // The block is cut to 64 bytes and then filled: a salt of 8 bytes and a password of 6 leave 50
    // fill bytes, and the result is the salt followed by 32 hex digits.
    QByteArray block = (salt + password).left(credentialBlockSize);
    block.append(credentialBlockSize - block.size(), credentialFill);
    return salt + QCryptographicHash::hash(block, QCryptographicHash::Md5).toHex();
}

QByteArray firewallText(const QByteArray &templateText, bool blocking, int relayPort)
{
    QString text = QString::fromLatin1(templateText);
    const auto replace = [&text](const QString &from, const QString &to) {
        text.replace(from, to, Qt::CaseInsensitive);
    };
    // Every rule is switched off before rules 11 and 22 are switched on, so those two end up
    // enabled even when blocking.
    if (blocking)
        replace(QStringLiteral(".enabled\">True"), QStringLiteral(".enabled\">False"));
    replace(QStringLiteral("filterRule[11].enabled\">False"), QStringLiteral("filterRule[11].enabled\">True"));
    replace(QStringLiteral("filterRule[11].dest_port_start\">9999"),
            QStringLiteral("filterRule[11].dest_port_start\">%1").arg(relayPort));
    replace(QStringLiteral("filterRule[11].dest_port_end\">9999"),
            QStringLiteral("filterRule[11].dest_port_end\">%1").arg(relayPort));
    replace(QStringLiteral("filterRule[22].enabled\">False"), QStringLiteral("filterRule[22].enabled\">True"));
    // Line ends are removed after the replacements, so markers are matched within single lines.
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    // The Latin-1 round trip keeps each template byte as it is.
    return text.toLatin1();
}

std::optional<QByteArray> loadFirewallTemplate(const Bundle &bundle)
{
    const QString path = bundle.pathForResource(QStringLiteral("firewallDefaultConfig.txt"));
    QFile file(path);
    // The size is checked before reading, so a larger file is never loaded.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxFirewallTemplate)
        return std::nullopt;
    const QByteArray text = file.readAll();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

int cInteger(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    qint64 value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i)
        value = std::min<qint64>(value * 10 + (text[i].unicode() - '0'), qint64(INT_MAX) + 1);
    value = negative ? -value : value;
    return int(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}

RouterInfoResult parseRouterInfo(const QByteArray &payload)
{
    const ReplyDocument doc(payload);
    const tinyxml2::XMLElement *salt = doc.find({"Info", "Router", "Salt"});
    const tinyxml2::XMLElement *hw = doc.find({"Info", "Router", "HWAddr"});
    const tinyxml2::XMLElement *first = doc.find({"Info", "Router", "First"});
    if (!salt)
        return {std::nullopt, QStringLiteral("Salt is nil")};
    if (!hw)
        return {std::nullopt, QStringLiteral("HWAddr is nil")};
    // First holds comma-separated numbers such as "5,10,20"; with no First element the empty text
    // splits into one piece and is refused.
    const QStringList numbers = textOf(first).split(QLatin1Char(','));
    if (!first || numbers.size() < 3)
        return {std::nullopt, QStringLiteral("First is nil")};
    RouterInfo info;
    info.salt = textOf(salt).toUtf8();
    info.hardwareAddress = textOf(hw).toUtf8();
    info.first = cInteger(numbers[0]);
    info.firstTime = cInteger(numbers[1]);
    info.secondTime = cInteger(numbers[2]);
    return {info, {}};
}

ConnectionStatus parseConnectionStatus(const QByteArray &payload)
{
    const ReplyDocument doc(payload);
    return {integerAt(doc, {"Status", "Router", "RebootNeeded"}),
            integerAt(doc, {"Status", "Interface", "ConnState"}), integerAt(doc, {"Status", "Interface", "DevState"})};
}

Diagnostics parseDiagnostics(const QByteArray &payload)
{
    const ReplyDocument doc(payload);
    const tinyxml2::XMLElement *iface = doc.find({"Diag", "Interface"});
    // Signal and carrier are the first two child elements of Interface by position, whatever their
    // names.
    const tinyxml2::XMLElement *first = iface ? iface->FirstChildElement() : nullptr;
    const tinyxml2::XMLElement *second = first ? first->NextSiblingElement() : nullptr;
    Diagnostics d;
    if (!first) {
        d.error = QStringLiteral("ss is nil");
        return d;
    }
    // The signal stays set even when the carrier then turns out to be missing.
    d.signal = textOf(first);
    if (!second) {
        d.error = QStringLiteral("cs is nil");
        return d;
    }
    d.carrier = textOf(second);
    return d;
}

ConfigVerdict parseConfig(const QByteArray &payload)
{
    const ReplyDocument doc(payload);
    const tinyxml2::XMLElement *config = doc.find({"Config"});
    // A reply whose root is not Config is refused with the name "Config".
    if (!config)
        return {false, QStringLiteral("Config"), QString()};
    for (const tinyxml2::XMLElement *child = config->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        const QString text = textOf(child).toLower();
        if (text == QLatin1String("ok"))
            continue;
        const tinyxml2::XMLAttribute *attribute = child->FirstAttribute();
        // A refusing child is named by its first attribute's value, such as name="...", or by its
        // tag when it has none; a child without text also refuses, since empty text is not "ok".
        const QString name = attribute ? QString::fromUtf8(attribute->Value()) : QString::fromUtf8(child->Name());
        return {false, name, text};
    }
    return {true, {}, {}};
}

} // namespace ApxProtocol

ApxReplyAssembler::ApxReplyAssembler(QByteArray terminator)
    : m_terminator(std::move(terminator))
{
}

ApxReplyAssembler::Status ApxReplyAssembler::feed(const QByteArray &bytes)
{
    // Once complete or malformed, the assembler ignores further bytes and keeps its verdict.
    if (m_status != Status::Incomplete)
        return m_status;
    m_pending += bytes;
    for (;;) {
        // A stray line end after an earlier reply is no part of this one: a
        // header's first byte is 0 for every kind the device uses.
        while (!m_pending.isEmpty() && (m_pending[0] == '\r' || m_pending[0] == '\n' || m_pending[0] == ' '))
            m_pending.remove(0, 1);
        const auto header = ReqRespHeader::fromNetOrder(m_pending);
        if (!header)
            return m_status;
        // Both limits are checked as soon as the header is read, before waiting for the body bytes
        // it announces.
        if (header->length > maxFrameBody || m_payload.size() + header->length > maxReply)
            return m_status = Status::Malformed;
        if (m_pending.size() < ReqRespHeader::size + qsizetype(header->length))
            return m_status;
        // Only the first frame's header is kept, and the completion test below reads its length
        // and result.
        if (m_frames++ == 0)
            m_header = *header;
        m_payload += m_pending.mid(ReqRespHeader::size, header->length);
        m_pending.remove(0, ReqRespHeader::size + header->length);
        // Frames that are already buffered are consumed in the same call; for a terminator
        // "</Info>" split across two frames, the first pass goes round again and the second
        // returns Complete.
        if (m_terminator.isEmpty() || m_header.length == 0 || m_header.result != 0
            || m_payload.lastIndexOf(m_terminator) >= 0)
            return m_status = Status::Complete;
    }
}
