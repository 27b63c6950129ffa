/*
 * Plays a SOAP terminal for tests. Each connection takes whole HTTP requests off its input, checks
 * the request line and headers, and matches the envelope against a template built by bodyTemplate
 * and envelopeTemplate. It then pulls the marked values out and answers as the current script
 * says. The test's thread and the server's thread share one State (script, recorded requests,
 * violations, status sequence), and every access to it here holds stateMutex. A connection copies
 * the script under the lock and builds its reply outside it, and expectedRequest fills the same
 * templates so a test can produce bytes the terminal accepts.
 */
#include "FakeSoapTerminal.h"

#include "HttpRequestReader.h"
#include "StateSequence.h"

#include <QRegularExpression>

// Used three ways: in the SOAPAction prefix a request must carry, in the request template's sdk
// namespace, and in the reply's ns1 namespace.
const QString FakeSoapTerminal::serviceAddress = QStringLiteral("192.168.128.100");

namespace {

// Cap on one request: a head that has grown past this without its blank line, or a Content-Length
// above it, makes takeHttpRequest report Malformed.
constexpr qsizetype kMaxRequest = 64 * 1024;
// Stands for a value in the request texts below.
const QString kValue = QStringLiteral("\x01");

// Indents each row with that many spaces and joins rows with '\n', leaving no trailing newline;
// for example {{2, "<a>"}, {4, "<b>"}} gives "  <a>\n    <b>". Because the match is byte for byte,
// every indent counts.
QString lines(const QList<QPair<int, QString>> &rows)
{
    QStringList out;
    for (const auto &[indent, text] : rows)
        out.append(QString(indent, ' ') + text);
    return out.join('\n');
}

// The terminal's request texts, values marked; written from the service's
// description, line by line with their indents.
QString bodyTemplate(const QString &action)
{
    // Each v marks one capture position; values() returns the captures in the order they appear
    // here, so user and password always come first.
    const QString v = kValue;
    // Only this template ends in '\n'; the other two end right after their closing tag, and a body
    // with an extra newline no longer matches.
    if (action == QLatin1String("getStatus"))
        return lines({{0, "<sdk:getStatus>"},
                      {14, "<userCredentials>"},
                      {17, "<userName>" + v + "</userName>"},
                      {17, "<password>" + v + "</password>"},
                      {14, "</userCredentials>"},
                      {14, "<request>"},
                      {14, "<!--Zero or more repetitions:-->"},
                      {17, "<options>"},
                      {20, "<name>active call</name>"},
                      {20, "<value></value>"},
                      {20, "<dataType>null</dataType>"},
                      {17, "</options>"},
                      {14, "</request>"},
                      {13, "</sdk:getStatus>"}})
               + '\n';
    if (action == QLatin1String("performTask"))
        return lines({{0, "<sdk:performTask>"},
                      {9, "<userCredentials>"},
                      {12, "<userName>" + v + "</userName>"},
                      {12, "<password>" + v + "</password>"},
                      {9, "</userCredentials>"},
                      {9, "<taskList>"},
                      {12, "<!--1 or more repetitions:-->"},
                      {12, "<requestList>"},
                      {15, "<taskID>2</taskID>"},
                      {15, "<!--Zero or more repetitions:-->"},
                      {15, "<options>"},
                      {18, "<name>set state</name>"},
                      {18, "<value>" + v + "</value>"},
                      {18, "<dataType>boolean</dataType>"},
                      {15, "</options>"},
                      {15, "<options>"},
                      {19, "<name>Firewall allow all traffic</name>"},
                      {19, "<value>false</value>"},
                      {19, "<dataType>boolean</dataType>"},
                      {15, "</options>"},
                      {15, "<options>"},
                      {19, "<name>Firewall exceptions</name>"},
                      {19, "<value>" + v + "</value>"},
                      {19, "<dataType>string</dataType>"},
                      {15, "</options>"},
                      {15, "<options>"},
                      {19, "<name>Enable DNS forwarding</name>"},
                      {19, "<value>true</value>"},
                      {19, "<dataType>boolean</dataType>"},
                      {15, "</options>"},
                      {12, "</requestList>"},
                      {9, "</taskList>"},
                      {6, "</sdk:performTask>"}});
    if (action == QLatin1String("setSettings"))
        return lines({{1, "<sdk:setSettings>"},
                      {9, "<userCredentials>"},
                      {12, "<userName>" + v + "</userName>"},
                      {12, "<password>" + v + "</password>"},
                      {9, "</userCredentials>"},
                      {9, "<setList>"},
                      {12, "<setRequests>"},
                      {15, "<tag>ND</tag>"},
                      {18, "<value>" + v + "</value>"},
                      {12, "</setRequests>"},
                      {9, "</setList>"},
                      {6, "</sdk:setSettings>"}});
    // An unknown action gets an empty body, so its expected envelope has nothing between the Body
    // tags and yields no values.
    return {};
}

QString envelopeTemplate(const QString &body)
{
    // The body is inserted right after the opening Body tag with no newline, and the Header
    // element follows the Envelope tag on the same line.
    return "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:sdk=\"http://"
           + FakeSoapTerminal::serviceAddress + "/sdk/\">   <soapenv:Header/>\n   <soapenv:Body>" + body
           + "\n   </soapenv:Body>\n</soapenv:Envelope>";
}

// "&amp;" is replaced last so that "&amp;lt;" becomes "&lt;" and not "<"; unescaping it first
// would decode twice.
QString xmlUnescaped(QString text)
{
    text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&apos;", "'");
    return text.replace("&amp;", "&");
}

QByteArray httpReply(int status, const QByteArray &body)
{
    // Only 200 and 500 are sent, so any status other than 200 gets the 500 reason phrase.
    // Content-Length is the byte count of body.
    const QByteArray reason = status == 200 ? "OK" : "Internal Server Error";
    return "HTTP/1.1 " + QByteArray::number(status) + " " + reason
           + "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size())
           + "\r\n\r\n" + body;
}

QByteArray soapEnvelope(const QByteArray &inner)
{
    // Replies use SOAP-ENV and ns1 prefixes, unlike the soapenv and sdk prefixes of the request
    // template.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope "
           "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:ns1=\"http://"
           + FakeSoapTerminal::serviceAddress.toLatin1() + "/sdk/\"><SOAP-ENV:Body>" + inner
           + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

} // namespace

// Owned by the server through d and reached by connections through a reference. It must be touched
// only with stateMutex held, because the test thread reads it while the server thread writes it.
struct FakeSoapTerminal::State
{
    FakeSoapTerminalScript script;
    QList<FakeSoapRequest> requests;
    QStringList violations;
    StateSequence<int> states;
};

namespace {

// Lives on the server's thread. It keeps references to the server and its State, which stay valid
// because the server's destructor calls shutdown before State goes away.
class SoapConnection : public LoopbackServer::Connection
{
public:
    SoapConnection(FakeSoapTerminal &server, FakeSoapTerminal::State &state, QTcpSocket *socket, int index)
        : Connection(server, socket, index)
        , m_server(server)
        , m_state(state)
    {
    }

private:
    void received() override
    {
        HttpRequest request;
        // A single read can bring several pipelined requests, so this loops until the input holds
        // no whole request or a reply closed the connection.
        while (!isClosed()) {
            switch (takeHttpRequest(input(), kMaxRequest, true, request)) {
            case HttpTake::Incomplete:
                return;
            case HttpTake::Malformed:
                // lengthRequired is true, so a request without Content-Length lands here too; the
                // connection is closed because its remaining bytes cannot be framed.
                violation("request without a usable Content-Length");
                closeByServer();
                return;
            case HttpTake::Taken:
                break;
            }
            // A wrong request line is only recorded, and the request is still handled and
            // answered.
            if (request.requestLine != "POST /sdk/sdk.php HTTP/1.1")
                violation("request line " + QString::fromLatin1(request.requestLine));
            handle(request.headers, request.body);
        }
    }

    void violation(const QString &what)
    {
        std::lock_guard lock(m_server.stateMutex());
        m_state.violations.append(what);
    }

    // The values of body if it is the action's request text, else none.
    std::optional<QStringList> values(const QString &action, const QByteArray &body)
    {
        const QString expected = envelopeTemplate(bodyTemplate(action));
        QString pattern = QRegularExpression::escape(expected);
        // The escaped text is fully literal except where the marker was, and each marker becomes a
        // group taking any text up to the next '<'. \A and \z make the whole body match, so a
        // single extra byte anywhere fails.
        pattern.replace(QRegularExpression::escape(kValue), QStringLiteral("([^<]*)"));
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("\\A") + pattern + QStringLiteral("\\z")).match(QString::fromUtf8(body));
        if (!match.hasMatch())
            return std::nullopt;
        QStringList out;
        // Captured values are unescaped after matching, so "a&amp;b" in the body yields "a&b".
        for (int i = 1; i <= match.lastCapturedIndex(); ++i)
            out.append(xmlUnescaped(match.captured(i)));
        return out;
    }

    void handle(const QMap<QByteArray, QByteArray> &headers, const QByteArray &body)
    {
        FakeSoapRequest request;
        request.headers = headers;
        request.body = body;
        const QString prefix = "http://" + FakeSoapTerminal::serviceAddress + "/sdk/";
        const QString soapAction = QString::fromLatin1(headers.value("soapaction"));
        // The action is taken only from a header with the exact prefix; otherwise it stays empty,
        // and the body is then checked against the empty template.
        if (soapAction.startsWith(prefix))
            request.action = soapAction.mid(prefix.size());
        if (headers.value("content-type") != "text/xml" || headers.value("content-language") != "en-US"
            || !soapAction.startsWith(prefix))
            violation("headers of " + soapAction);
        const std::optional<QStringList> v = values(request.action, body);
        // On a body mismatch, user and password stay empty, so credentialsOk below is false and
        // the reply is an error.
        if (!v)
            violation("body of " + request.action + ": " + QString::fromUtf8(body));
        else {
            request.user = v->value(0);
            request.password = v->value(1);
            if (request.action == QLatin1String("performTask")) {
                // Captures 3 and 4 are the set-state value and the firewall-exceptions value, in
                // template order.
                request.on = v->value(2);
                request.firewall = v->value(3);
            } else if (request.action == QLatin1String("setSettings")) {
                request.number = v->value(2);
            }
        }

        FakeSoapTerminalScript script;
        int status = 0;
        bool silent = false;
        {
            std::lock_guard lock(m_server.stateMutex());
            FakeSoapTerminal::State &s = m_state;
            s.requests.append(request);
            script = s.script;
            // Counted after the append. With answeredRequests 2, the third request makes size 3 >
            // 2, so it and every later request are closed without an answer.
            silent = script.answeredRequests >= 0 && s.requests.size() > script.answeredRequests;
            // Only a performTask whose body matched restarts the status sequence: "1" selects
            // afterOn, and any other value selects afterOff.
            if (request.action == QLatin1String("performTask") && v) {
                s.states.start(request.on == QLatin1String("1") ? script.afterOn : script.afterOff);
            }
            if (request.action == QLatin1String("getStatus")) {
                // Each getStatus draws the next status from the sequence, with script.states as
                // its argument; the value is read under the lock so two connections never take the
                // same step.
                status = s.states.next(script.states);
            }
        }

        const QString &action = request.action;
        // The checks run in a fixed order: silence or closeFor first, then http500For,
        // soapFaultFor, and credentials or errorFor. So an action in several sets gets the
        // earliest. The request was already recorded either way.
        if (silent || script.closeFor.contains(action))
            return closeByServer();
        if (script.http500For.contains(action))
            return send(httpReply(500, "<html><body>Internal Server Error</body></html>"));
        if (script.soapFaultFor.contains(action))
            return send(httpReply(500, soapEnvelope("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>"
                                                    "<faultstring>Service unavailable</faultstring></SOAP-ENV:Fault>")));
        // Credentials fail when the body did not match, since v is then empty.
        const bool credentialsOk = v && request.user == QLatin1String("guest") && request.password == script.password;
        // The prefix goes only on name, value and error elements; options, dataType, response and
        // result stay unprefixed.
        const QByteArray p = script.prefixedElements ? "ns1:" : "";
        if (!credentialsOk || script.errorFor.contains(action))
            return send(httpReply(200, soapEnvelope("<ns1:" + action.toLatin1() + "Response><" + p
                                                    + "error>Invalid credentials</" + p + "error></ns1:"
                                                    + action.toLatin1() + "Response>")));
        QByteArray inner = "<ns1:" + action.toLatin1() + "Response><response>";
        if (action == QLatin1String("getStatus"))
            inner += "<options><" + p + "name>active call</" + p + "name><" + p + "value>0</" + p + "value></options>"
                     "<options><" + p + "name>Internet connection status</" + p + "name><" + p + "value>"
                     + QByteArray::number(status) + "</" + p + "value><dataType>integer</dataType></options>";
        else
            inner += "<result>ok</result>";
        inner += "</response></ns1:" + action.toLatin1() + "Response>";
        send(httpReply(200, soapEnvelope(inner)));
    }

    FakeSoapTerminal &m_server;
    FakeSoapTerminal::State &m_state;
};

} // namespace

// The string names the server's thread.
FakeSoapTerminal::FakeSoapTerminal()
    : LoopbackServer(QStringLiteral("com.test.fakesoapterminal"))
    , d(std::make_unique<State>())
{
}

FakeSoapTerminal::~FakeSoapTerminal()
{
    // Stops every connection before d is destroyed, because connections hold a reference to *d.
    shutdown();
}

std::unique_ptr<LoopbackServer::Connection> FakeSoapTerminal::makeConnection(QTcpSocket *socket, int index)
{
    return std::make_unique<SoapConnection>(*this, *d, socket, index);
}

void FakeSoapTerminal::setScript(const FakeSoapTerminalScript &script)
{
    std::lock_guard lock(stateMutex());
    d->script = script;
    // A new script also restarts the status sequence, so the first getStatus afterward starts from
    // the new lists.
    d->states.reset();
}

QList<FakeSoapRequest> FakeSoapTerminal::requests() const
{
    std::lock_guard lock(stateMutex());
    return d->requests;
}

QStringList FakeSoapTerminal::actions() const
{
    QStringList out;
    for (const FakeSoapRequest &r : requests())
        out.append(r.action == QLatin1String("performTask") ? QStringLiteral("performTask(%1)").arg(r.on) : r.action);
    return out;
}

QStringList FakeSoapTerminal::violations() const
{
    std::lock_guard lock(stateMutex());
    return d->violations;
}

QByteArray FakeSoapTerminal::expectedRequest(const QString &action, const QStringList &values)
{
    QString text = envelopeTemplate(bodyTemplate(action));
    for (const QString &value : values)
        text.replace(text.indexOf(kValue), 1, value);
    return text.toUtf8();
}
