/*
 * Runs the OAuth 1.0a out-of-band login on top of QOAuth1, building and signing each POST itself.
 * requestToken clears any token, posts oauth_callback=oob to the request-token URL and, on
 * success, keeps the request token and its secret and builds the authorize page URL.
 * authorizeWithPin then posts that token and the PIN to the access-token URL, signed with the kept
 * secret. Only one reply is under way at a time: each step calls abort first, and m_reply holds
 * the current reply.
 */
#include "OAuthPinClient.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QOAuth1Signature>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcOAuth, "quillon.oauth")

namespace {

// A request that hangs gives up after this long; the switch goes back to off.
constexpr int requestTimeoutMs = 60 * 1000;

} // namespace

OAuthPinClient::OAuthPinClient(QNetworkAccessManager *network, const QString &consumerKey,
                               const QString &consumerSecret, Endpoints endpoints, QObject *parent)
    : QOAuth1(network, parent)
    , m_endpoints(std::move(endpoints))
{
    // These credentials are what clientIdentifier and clientSharedSecret give back to postSigned.
    setClientCredentials(consumerKey, consumerSecret);
    setSignatureMethod(SignatureMethod::Hmac_Sha1);
    setTemporaryCredentialsUrl(m_endpoints.requestToken);
    setAuthorizationUrl(m_endpoints.authorize);
    setTokenCredentialsUrl(m_endpoints.accessToken);
}

QNetworkReply *OAuthPinClient::postSigned(const QUrl &url, const QVariantMap &extra)
{
    // The protocol parameters every request carries; the timestamp is in seconds since the epoch.
    QVariantMap oauth{{QStringLiteral("oauth_consumer_key"), clientIdentifier()},
                      {QStringLiteral("oauth_nonce"), QString::fromLatin1(nonce())},
                      {QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1")},
                      {QStringLiteral("oauth_timestamp"), QString::number(QDateTime::currentSecsSinceEpoch())},
                      {QStringLiteral("oauth_version"), QStringLiteral("1.0")}};
    // Extra parameters such as the callback, token or verifier go into both the signature and the
    // header; a key that is already present is replaced.
    oauth.insert(extra);
    // Signs the POST, the URL and all parameters with the consumer secret and the current token
    // secret. That token secret is empty for the request-token call, because requestToken clears
    // it.
    QOAuth1Signature signature(url, clientSharedSecret(), tokenSecret(), QOAuth1Signature::HttpRequestMethod::Post,
                               QMultiMap<QString, QVariant>(oauth));
    // The signature is added only after signing, so it is not part of its own base string.
    oauth.insert(QStringLiteral("oauth_signature"), QString::fromLatin1(signature.hmacSha1().toBase64()));

    QNetworkRequest request(url);
    request.setRawHeader("Authorization", generateAuthorizationHeader(oauth));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(requestTimeoutMs);
    // The body is empty because every parameter travels in the Authorization header.
    return networkAccessManager()->post(request, QByteArray());
}

std::pair<QString, QString> OAuthPinClient::tokensOf(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A status other than 200 is a failure even without a network error. The log shows only the
    // URL without its query, the status and the error text, never the body.
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        qCWarning(lcOAuth).noquote() << "request to" << reply->url().toString(QUrl::RemoveQuery) << "failed:" << status
                                     << reply->errorString();
        return {};
    }
    // A token is a few dozen characters; a longer body is not an answer.
    const QUrlQuery body(QString::fromUtf8(reply->read(16 * 1024)));
    const QString token = body.queryItemValue(QStringLiteral("oauth_token"), QUrl::FullyDecoded);
    const QString secret = body.queryItemValue(QStringLiteral("oauth_token_secret"), QUrl::FullyDecoded);
    // Both values are required; a reply with only one of them is treated like a failed request.
    if (token.isEmpty() || secret.isEmpty()) {
        qCWarning(lcOAuth).noquote() << "reply of" << reply->url().toString(QUrl::RemoveQuery)
                                     << "holds no token";
        return {};
    }
    return {token, secret};
}

void OAuthPinClient::requestToken()
{
    // Drops any request still running, so its answer cannot arrive after this one starts.
    abort();
    // The request-token call must not be signed with an old token secret.
    setTokenCredentials(QString(), QString());
    Q_EMIT tokenRequestStarted();
    m_reply = postSigned(m_endpoints.requestToken, {{QStringLiteral("oauth_callback"), QStringLiteral("oob")}});
    // The raw reply is captured. abort disconnects this lambda before it deletes the reply, so the
    // lambda only runs for the current request.
    connect(m_reply, &QNetworkReply::finished, this, [this, reply = m_reply.data()] {
        reply->deleteLater();
        const auto [token, secret] = tokensOf(reply);
        if (token.isEmpty()) {
            Q_EMIT tokenRequestFailed();
            return;
        }
        // Kept for authorizeWithPin; the secret becomes the token secret that signs the
        // access-token request.
        m_requestToken = token;
        setTokenCredentials(token, secret);
        // The token is added to the authorize URL's existing query; for example, token abc gives
        // the page with oauth_token=abc appended.
        QUrl page = m_endpoints.authorize;
        QUrlQuery query(page);
        query.addQueryItem(QStringLiteral("oauth_token"), token);
        page.setQuery(query);
        Q_EMIT tokenRequestSucceeded(page);
    });
}

void OAuthPinClient::authorizeWithPin(const QString &pin)
{
    abort();
    Q_EMIT authorizationRequestStarted();
    // Signed with the request token's secret stored by requestToken; the PIN is trimmed of
    // surrounding whitespace.
    m_reply = postSigned(m_endpoints.accessToken, {{QStringLiteral("oauth_token"), m_requestToken},
                                                   {QStringLiteral("oauth_verifier"), pin.trimmed()}});
    connect(m_reply, &QNetworkReply::finished, this, [this, reply = m_reply.data()] {
        reply->deleteLater();
        const auto [token, secret] = tokensOf(reply);
        if (token.isEmpty()) {
            Q_EMIT authorizationRequestFailed();
            return;
        }
        // The access token is only emitted; it is not set as this client's credentials.
        Q_EMIT authorized(token, secret);
    });
}

void OAuthPinClient::abort()
{
    if (!m_reply)
        return;
    // m_reply is cleared and the reply is disconnected before abort, because abort emits finished
    // and the lambda must not report that as a failure.
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}
