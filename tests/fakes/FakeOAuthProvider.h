#pragma once

#include "LoopbackServer.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

// One request the provider received, and what it made of it.
struct FakeOAuthRequest
{
    QByteArray method;
    QByteArray path; // without the query
    // Every protocol and request parameter (Authorization header, query, body).
    QMap<QString, QString> parameters;
    bool signatureValid = false;
    int status = 0;
};

// The social service's OAuth 1.0a endpoints over HTTP/1.1 on loopback, for
// the PIN login:
//   POST /oauth/request_token  (oauth_callback "oob")  -> oauth_token=RT&oauth_token_secret=RTS
//   GET  /oauth/authorize?oauth_token=RT              -> a page showing the PIN
//   POST /oauth/access_token   (oauth_token RT, oauth_verifier = the PIN) -> oauth_token=AT&oauth_token_secret=ATS
// Every POST must carry the consumer key, HMAC-SHA1, version 1.0, a nonce, a
// timestamp and a signature that the provider checks itself (RFC 5849:
// the base string of method, address and sorted parameters, keyed by the
// consumer secret and the token secret). A bad signature, a wrong key or a
// wrong PIN is answered 401; failRequestToken answers the first step 500.
class FakeOAuthProvider : public LoopbackServer
{
public:
    static inline const QString requestToken = QStringLiteral("RT");
    static inline const QString requestTokenSecret = QStringLiteral("RTS");
    static inline const QString accessToken = QStringLiteral("AT");
    static inline const QString accessTokenSecret = QStringLiteral("ATS");

    FakeOAuthProvider(QString consumerKey, QString consumerSecret, QString pin);
    ~FakeOAuthProvider() override;

    QUrl url(const QString &path) const;
    void setFailRequestToken(bool fail);
    QList<FakeOAuthRequest> requests() const;

    // The RFC 5849 HMAC-SHA1 signature, base64, of a request.
    static QByteArray sign(const QByteArray &method, const QString &baseUrl, QMap<QString, QString> parameters,
                           const QString &consumerSecret, const QString &tokenSecret);

protected:
    std::unique_ptr<Connection> makeConnection(QTcpSocket *socket, int index) override;

private:
    class HttpConnection;
    // The status and body for one request; on the server's thread.
    std::pair<int, QByteArray> answer(FakeOAuthRequest &request, const QString &baseUrl);

    const QString m_consumerKey;
    const QString m_consumerSecret;
    const QString m_pin;
    bool m_failRequestToken = false;
    QList<FakeOAuthRequest> m_requests;
};
