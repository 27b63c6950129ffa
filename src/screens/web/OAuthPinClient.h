#pragma once

#include <QOAuth1>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// The social service's OAuth 1.0a login with a PIN ("out of band"): a
// request token, the authorize page the user opens in a browser, and the
// access token traded for the PIN the page shows. Every request is signed
// with HMAC-SHA1 by the consumer's key and secret (and, for the access token,
// the request token's secret).
//
// Each step reports that it started and how it ended; a reply that is not a
// success (an HTTP error, a lost connection, a body without both tokens) is a
// failure. Tokens and secrets never reach the log. Main thread.
class OAuthPinClient : public QOAuth1
{
    Q_OBJECT

public:
    struct Endpoints
    {
        QUrl requestToken;
        QUrl authorize;
        QUrl accessToken;
    };

    OAuthPinClient(QNetworkAccessManager *network, const QString &consumerKey, const QString &consumerSecret,
                   Endpoints endpoints, QObject *parent = nullptr);

    // Asks for a request token; tokenRequestSucceeded brings the authorize page.
    void requestToken();
    // Trades the PIN for the access token.
    void authorizeWithPin(const QString &pin);
    // Drops a request under way; nothing more is reported.
    void abort();

Q_SIGNALS:
    void tokenRequestStarted();
    void tokenRequestSucceeded(const QUrl &authorizePage);
    void tokenRequestFailed();
    void authorizationRequestStarted();
    void authorized(const QString &accessToken, const QString &accessTokenSecret);
    void authorizationRequestFailed();

private:
    // POSTs to url with the protocol parameters (and extra ones) signed into
    // the Authorization header; the body is empty.
    QNetworkReply *postSigned(const QUrl &url, const QVariantMap &extra);
    // The two tokens of a form-encoded reply; empty when either is missing
    // or the request failed.
    static std::pair<QString, QString> tokensOf(QNetworkReply *reply);

    Endpoints m_endpoints;
    QPointer<QNetworkReply> m_reply;
    QString m_requestToken;
};
