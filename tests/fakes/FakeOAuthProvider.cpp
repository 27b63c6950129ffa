/*
 * Answers HTTP/1.1 requests on a loopback server as an OAuth 1.0a provider. Each connection takes
 * whole requests from its input and merges the Authorization header, the query and any form body
 * into one parameter map. It then hands the map to answer, which picks the status and body under
 * the server's state mutex and logs the request. sign rebuilds the signature from the method, an
 * address made from the Host header and path, and the sorted parameters. A client's signature
 * therefore matches only if it signed the same address and parameters.
 */
#include "FakeOAuthProvider.h"

#include "HttpRequestReader.h"

#include <QMessageAuthenticationCode>
#include <QUrlQuery>

namespace {

constexpr qsizetype kMaxRequest = 64 * 1024;

QByteArray pct(const QString &text)
{
    return QUrl::toPercentEncoding(text);
}

// "OAuth k="v", k="v"" into its decoded pairs.
QMap<QString, QString> authorizationParameters(const QByteArray &header)
{
    QMap<QString, QString> out;
    // Any scheme other than "OAuth " yields no parameters; mid(6) skips those six bytes.
    if (!header.startsWith("OAuth "))
        return out;
    for (const QByteArray &piece : header.mid(6).split(',')) {
        const QByteArray item = piece.trimmed();
        const qsizetype eq = item.indexOf('=');
        // eq <= 0 drops pieces that have no '=' and pieces with an empty key.
        if (eq <= 0)
            continue;
        QByteArray value = item.mid(eq + 1);
        // Quotes are stripped only when both ends have one, and the size check keeps a lone '"' as
        // it is. Example: oauth_nonce="a%20b" becomes oauth_nonce = "a b".
        if (value.startsWith('"') && value.endsWith('"') && value.size() >= 2)
            value = value.mid(1, value.size() - 2);
        out.insert(QUrl::fromPercentEncoding(item.left(eq)), QUrl::fromPercentEncoding(value));
    }
    return out;
}

void addForm(QMap<QString, QString> &parameters, const QByteArray &form)
{
    const QUrlQuery query(QString::fromLatin1(form));
    // insert replaces an existing key, so the query overrides the header, and the body overrides
    // both, for same-named parameters.
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
        parameters.insert(key, value);
}

} // namespace

class FakeOAuthProvider::HttpConnection : public LoopbackServer::Connection
{
public:
    HttpConnection(FakeOAuthProvider &provider, QTcpSocket *socket, int index)
        : Connection(provider, socket, index)
        , m_provider(provider)
    {
    }

protected:
    void received() override
    {
        HttpRequest http;
        // Loops so that several requests arriving in one chunk each get an answer; Incomplete
        // leaves a partial request in input for the next call.
        while (!isClosed()) {
            switch (takeHttpRequest(input(), kMaxRequest, false, http)) {
            case HttpTake::Incomplete:
                return;
            case HttpTake::Malformed:
                closeByServer();
                return;
            case HttpTake::Taken:
                break;
            }
            const QList<QByteArray> requestLine = http.requestLine.split(' ');
            const QMap<QByteArray, QByteArray> &headers = http.headers;
            const QByteArray &body = http.body;

            FakeOAuthRequest request;
            request.method = requestLine.value(0);
            const QUrl target(QString::fromLatin1(requestLine.value(1)));
            request.path = target.path().toLatin1();
            request.parameters = authorizationParameters(headers.value("authorization"));
            addForm(request.parameters, target.query().toLatin1());
            if (headers.value("content-type").startsWith("application/x-www-form-urlencoded"))
                addForm(request.parameters, body);
            const QString baseUrl =
                QStringLiteral("http://") + QString::fromLatin1(headers.value("host")) + QString::fromLatin1(request.path);
            const auto [status, reply] = m_provider.answer(request, baseUrl);
            // Only a successful POST carries a form-encoded token reply; errors and the authorize
            // page are sent as plain text.
            const QByteArray type = status == 200 && request.method == "POST"
                                        ? QByteArrayLiteral("application/x-www-form-urlencoded")
                                        : QByteArrayLiteral("text/plain");
            send("HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Error")
                 + "\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(reply.size())
                 + "\r\n\r\n" + reply);
        }
    }

private:
    FakeOAuthProvider &m_provider;
};

FakeOAuthProvider::FakeOAuthProvider(QString consumerKey, QString consumerSecret, QString pin)
    : LoopbackServer(QStringLiteral("FakeOAuthProvider"))
    , m_consumerKey(std::move(consumerKey))
    , m_consumerSecret(std::move(consumerSecret))
    , m_pin(std::move(pin))
{
}

FakeOAuthProvider::~FakeOAuthProvider()
{
    shutdown();
}

std::unique_ptr<LoopbackServer::Connection> FakeOAuthProvider::makeConnection(QTcpSocket *socket, int index)
{
    return std::make_unique<HttpConnection>(*this, socket, index);
}

QUrl FakeOAuthProvider::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void FakeOAuthProvider::setFailRequestToken(bool fail)
{
    std::lock_guard lock(stateMutex());
    m_failRequestToken = fail;
}

QList<FakeOAuthRequest> FakeOAuthProvider::requests() const
{
    std::lock_guard lock(stateMutex());
    return m_requests;
}

QByteArray FakeOAuthProvider::sign(const QByteArray &method, const QString &baseUrl,
                                   QMap<QString, QString> parameters, const QString &consumerSecret,
                                   const QString &tokenSecret)
{
    // parameters is a copy, so removing the signature here leaves the caller's map untouched.
    parameters.remove(QStringLiteral("oauth_signature"));
    QList<std::pair<QByteArray, QByteArray>> encoded;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        encoded.append({pct(it.key()), pct(it.value())});
    // Pairs sort by encoded key, then by encoded value. Example: {b: "2", a: "x y"} joins as
    // "a=x%20y&b=2".
    std::sort(encoded.begin(), encoded.end());
    QByteArrayList pairs;
    for (const auto &[key, value] : encoded)
        pairs.append(key + '=' + value);
    const QByteArray base = method + '&' + pct(baseUrl) + '&' + pct(QString::fromLatin1(pairs.join('&')));
    // For the request-token step tokenSecret is empty, so the key is the encoded consumer secret
    // followed by '&'.
    const QByteArray key = pct(consumerSecret) + '&' + pct(tokenSecret);
    return QMessageAuthenticationCode::hash(base, key, QCryptographicHash::Sha1).toBase64();
}

std::pair<int, QByteArray> FakeOAuthProvider::answer(FakeOAuthRequest &request, const QString &baseUrl)
{
    // The lock spans the whole answer, so m_failRequestToken and m_requests stay consistent with
    // setFailRequestToken and requests().
    std::lock_guard lock(stateMutex());
    // Every return goes through reply, so each request is logged with its status, 404s included.
    const auto reply = [&](int status, const QByteArray &body) {
        request.status = status;
        m_requests.append(request);
        return std::pair{status, body};
    };
    const QMap<QString, QString> &p = request.parameters;

    // The authorize page checks only the token and never the signature, so signatureValid stays
    // false in its log entry.
    if (request.method == "GET" && request.path == "/oauth/authorize") {
        if (p.value(QStringLiteral("oauth_token")) != requestToken)
            return reply(401, "unknown request token");
        return reply(200, "Your PIN is " + m_pin.toLatin1());
    }
    if (request.method != "POST")
        return reply(404, "not found");

    const bool accessStep = request.path == "/oauth/access_token";
    if (!accessStep && request.path != "/oauth/request_token")
        return reply(404, "not found");
    const QString tokenSecret = accessStep ? requestTokenSecret : QString();
    // A missing signature counts as invalid without any signature being computed.
    request.signatureValid = !p.value(QStringLiteral("oauth_signature")).isEmpty()
                             && sign(request.method, baseUrl, p, m_consumerSecret, tokenSecret)
                                    == p.value(QStringLiteral("oauth_signature")).toLatin1();
    const bool wellFormed = p.value(QStringLiteral("oauth_consumer_key")) == m_consumerKey
                            && p.value(QStringLiteral("oauth_signature_method")) == QLatin1String("HMAC-SHA1")
                            && p.value(QStringLiteral("oauth_version")) == QLatin1String("1.0")
                            && !p.value(QStringLiteral("oauth_nonce")).isEmpty()
                            && !p.value(QStringLiteral("oauth_timestamp")).isEmpty();
    // These checks come before the failRequestToken switch, so a badly signed request still gets
    // 401 while the switch is on.
    if (!wellFormed || !request.signatureValid)
        return reply(401, "invalid signature");

    if (!accessStep) {
        if (m_failRequestToken)
            return reply(500, "internal error");
        if (p.value(QStringLiteral("oauth_callback")) != QLatin1String("oob"))
            return reply(401, "callback must be oob");
        return reply(200, "oauth_token=" + requestToken.toLatin1() + "&oauth_token_secret="
                              + requestTokenSecret.toLatin1() + "&oauth_callback_confirmed=true");
    }
    // The access step needs the request token back and the PIN as verifier; its signature above
    // was keyed with the request token secret.
    if (p.value(QStringLiteral("oauth_token")) != requestToken || p.value(QStringLiteral("oauth_verifier")) != m_pin)
        return reply(401, "invalid PIN");
    return reply(200, "oauth_token=" + accessToken.toLatin1() + "&oauth_token_secret=" + accessTokenSecret.toLatin1()
                          + "&user_id=1&screen_name=u");
}
