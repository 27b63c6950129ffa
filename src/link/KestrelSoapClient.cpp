/*
 * Builds SOAP envelopes for a terminal's sdk endpoint and posts them over HTTP, one at a time, on
 * a private serial queue. The body builders fill fixed XML templates with escaped user input;
 * soapRequest checks the URL, blocks until the reply or an error and returns the raw bytes.
 * getStatus and setPhone hand those bytes to the parsers; toggleInternetConnection ignores the
 * reply.
 */
#include "KestrelSoapClient.h"

#include "link/KestrelParsers.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <initializer_list>
#include <utility>

Q_LOGGING_CATEGORY(lcKestrelSoap, "quillon.link.kestrel")

namespace {

// Lines of (indent in spaces, text), joined by single line feeds.
QString indented(std::initializer_list<std::pair<int, QString>> lines)
{
    QStringList out;
    for (const auto &[indent, text] : lines)
        out.append(QString(indent, QLatin1Char(' ')) + text);
    return out.join(QLatin1Char('\n'));
}

QString xmlEscaped(const QString &value)
{
    // toHtmlEscaped covers ampersand, angle brackets and double quotes; the apostrophe is escaped
    // as well, so "it's" becomes "it&apos;s".
    return value.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&apos;"));
}

} // namespace

const QString KestrelSoapClient::serviceAddress = QStringLiteral("192.168.128.100");
const QString KestrelSoapClient::guestUser = QStringLiteral("guest");

// The timeout is at least 1 ms, since a transfer timeout of 0 would switch Qt's timeout off.
KestrelSoapClient::KestrelSoapClient(const QString &terminalAddress, double transferTimeoutSeconds)
    : m_url(QStringLiteral("http://%1%2").arg(terminalAddress, QStringLiteral("/sdk/sdk.php")))
    , m_transferTimeoutMs(std::max(1, Timing{}.ms(transferTimeoutSeconds)))
    , m_http(std::make_unique<SerialQueue>(QStringLiteral("com.harbrookline.controlQueueKestrel.http")))
{
}

KestrelSoapClient::~KestrelSoapClient() = default;

QByteArray KestrelSoapClient::envelope(const QString &body)
{
    // Only the body varies; it is inserted inside soapenv:Body unescaped, so callers must escape
    // any input in it.
    const QString text = QStringLiteral("<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                                        "xmlns:sdk=\"http://%1/sdk/\">   <soapenv:Header/>\n"
                                        "   <soapenv:Body>%2\n"
                                        "   </soapenv:Body>\n"
                                        "</soapenv:Envelope>")
                             .arg(serviceAddress, body);
    return text.toUtf8();
}

QString KestrelSoapClient::getStatusBody(const QString &user, const QString &password)
{
    // User and password are escaped before they enter the template; the rest of the body is fixed
    // text.
    return indented({{0, QStringLiteral("<sdk:getStatus>")},
                     {14, QStringLiteral("<userCredentials>")},
                     {17, QStringLiteral("<userName>%1</userName>").arg(xmlEscaped(user))},
                     {17, QStringLiteral("<password>%1</password>").arg(xmlEscaped(password))},
                     {14, QStringLiteral("</userCredentials>")},
                     {14, QStringLiteral("<request>")},
                     {14, QStringLiteral("<!--Zero or more repetitions:-->")},
                     {17, QStringLiteral("<options>")},
                     {20, QStringLiteral("<name>active call</name>")},
                     {20, QStringLiteral("<value></value>")},
                     {20, QStringLiteral("<dataType>null</dataType>")},
                     {17, QStringLiteral("</options>")},
                     {14, QStringLiteral("</request>")},
                     {13, QStringLiteral("</sdk:getStatus>")}})
           + QLatin1Char('\n');
}

QString KestrelSoapClient::performTaskBody(const QString &user, const QString &password, bool on,
                                           const QString &firewallExceptions)
{
    return indented({{0, QStringLiteral("<sdk:performTask>")},
                     {9, QStringLiteral("<userCredentials>")},
                     {12, QStringLiteral("<userName>%1</userName>").arg(xmlEscaped(user))},
                     {12, QStringLiteral("<password>%1</password>").arg(xmlEscaped(password))},
                     {9, QStringLiteral("</userCredentials>")},
                     {9, QStringLiteral("<taskList>")},
                     {12, QStringLiteral("<!--1 or more repetitions:-->")},
                     {12, QStringLiteral("<requestList>")},
                     {15, QStringLiteral("<taskID>2</taskID>")},
                     {15, QStringLiteral("<!--Zero or more repetitions:-->")},
                     {15, QStringLiteral("<options>")},
                     {18, QStringLiteral("<name>set state</name>")},
                     {18, QStringLiteral("<value>%1</value>").arg(on ? QLatin1Char('1') : QLatin1Char('0'))},
                     {18, QStringLiteral("<dataType>boolean</dataType>")},
                     {15, QStringLiteral("</options>")},
                     {15, QStringLiteral("<options>")},
                     {19, QStringLiteral("<name>Firewall allow all traffic</name>")},
                     {19, QStringLiteral("<value>false</value>")},
                     {19, QStringLiteral("<dataType>boolean</dataType>")},
                     {15, QStringLiteral("</options>")},
                     {15, QStringLiteral("<options>")},
                     {19, QStringLiteral("<name>Firewall exceptions</name>")},
                     {19, QStringLiteral("<value>%1</value>").arg(xmlEscaped(firewallExceptions))},
                     {19, QStringLiteral("<dataType>string</dataType>")},
                     {15, QStringLiteral("</options>")},
                     {15, QStringLiteral("<options>")},
                     {19, QStringLiteral("<name>Enable DNS forwarding</name>")},
                     {19, QStringLiteral("<value>true</value>")},
                     {19, QStringLiteral("<dataType>boolean</dataType>")},
                     {15, QStringLiteral("</options>")},
                     {12, QStringLiteral("</requestList>")},
                     {9, QStringLiteral("</taskList>")},
                     {6, QStringLiteral("</sdk:performTask>")}});
}

QString KestrelSoapClient::setSettingsBody(const QString &user, const QString &password, const QString &phone)
{
    return indented({{1, QStringLiteral("<sdk:setSettings>")},
                     {9, QStringLiteral("<userCredentials>")},
                     {12, QStringLiteral("<userName>%1</userName>").arg(xmlEscaped(user))},
                     {12, QStringLiteral("<password>%1</password>").arg(xmlEscaped(password))},
                     {9, QStringLiteral("</userCredentials>")},
                     {9, QStringLiteral("<setList>")},
                     {12, QStringLiteral("<setRequests>")},
                     {15, QStringLiteral("<tag>ND</tag>")},
                     {18, QStringLiteral("<value>%1</value>").arg(xmlEscaped(phone))},
                     {12, QStringLiteral("</setRequests>")},
                     {9, QStringLiteral("</setList>")},
                     {6, QStringLiteral("</sdk:setSettings>")}});
}

QString KestrelSoapClient::firewallExceptions(const QString &relayHost, quint16 relayPort)
{
    // The relay's host and port come first, e.g. "relay" and 4000 give
    // "relay-4000-all;all-3119-all;..."; the other four entries are fixed.
    return QStringLiteral("%1-%2-all;all-3119-all;all-3120-all;all-3121-all;all-1080-all").arg(relayHost).arg(relayPort);
}

std::optional<QByteArray> KestrelSoapClient::soapRequest(const QString &body, const QString &action)
{
    // StrictMode parsing plus the checks below make sure the address from the profile only changed
    // host and port, not the path built in the constructor.
    const QUrl url(m_url, QUrl::StrictMode);
    // The address comes from the profile: it may name a host and port, never
    // another path, query or user.
    if (!url.isValid() || url.host().isEmpty() || url.path() != QLatin1String("/sdk/sdk.php") || url.hasQuery()
        || url.hasFragment() || !url.userInfo().isEmpty()) {
        qCWarning(lcKestrelSoap) << "NO SOAP RESPONSE: not a terminal address:" << m_url;
        return std::nullopt;
    }
    std::optional<QByteArray> result;
    // sync runs the block on the serial queue and waits, so requests never overlap and the caller
    // blocks for the whole round trip.
    m_http->sync([&] {
        // The manager is made and destroyed inside the block, on whatever thread runs it, so it
        // never outlives one request.
        QNetworkAccessManager manager;
        // The terminal is on the local network: never through a proxy.
        manager.setProxy(QNetworkProxy::NoProxy);
        QNetworkRequest request(url);
        request.setRawHeader("Content-Language", "en-US");
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml"));
        request.setRawHeader("SOAPAction", QStringLiteral("http://%1/sdk/%2").arg(serviceAddress, action).toUtf8());
        request.setTransferTimeout(m_transferTimeoutMs);
        QEventLoop loop;
        QNetworkReply *reply = manager.post(request, envelope(body));
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A reply already finished before the connection would never emit finished again, so the
        // loop runs only for one still in flight.
        if (!reply->isFinished())
            loop.exec();
        // Any network error, including the transfer timeout, leaves result empty.
        if (reply->error() == QNetworkReply::NoError)
            result = reply->readAll();
        else
            qCWarning(lcKestrelSoap).noquote() << "NO SOAP RESPONSE:" << action << reply->errorString();
        // The reply is deleted before the manager that made it leaves scope.
        delete reply;
    });
    return result;
}

int KestrelSoapClient::getStatus(const QString &user, const QString &password)
{
    const std::optional<QByteArray> reply = soapRequest(getStatusBody(user, password), QStringLiteral("getStatus"));
    // No reply at all counts like a SOAP fault: -2.
    return reply ? StatusParser::response(*reply) : -2;
}

void KestrelSoapClient::toggleInternetConnection(const QString &user, const QString &password, bool on,
                                                 const QString &firewallExceptions)
{
    // The reply, even a failed one, is not read; the caller learns the outcome only from a later
    // getStatus.
    soapRequest(performTaskBody(user, password, on, firewallExceptions), QStringLiteral("performTask"));
}

QStringList KestrelSoapClient::setPhone(const QString &user, const QString &password, const QString &phone)
{
    const std::optional<QByteArray> reply = soapRequest(setSettingsBody(user, password, phone), QStringLiteral("setSettings"));
    // No reply gives an empty list, the same result as a reply without error elements.
    return reply ? SettingsParser::response(*reply) : QStringList();
}
