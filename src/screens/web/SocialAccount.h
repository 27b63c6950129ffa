#pragma once

#include "screens/web/OAuthPinClient.h"

#include <QString>

class SecretStore;
class UserDefaults;

// Where the social accounts live: whether Twitter is connected
// ("twitter_connect" in the user defaults, the access token and its secret in
// the secret store, never in a plain file or the log), the Facebook
// post-by-mail address ("fb_email"), and the OAuth endpoints and consumer
// credentials (settings, so another service or a new key needs no new build).
namespace SocialAccount {

inline const QString twitterConnectKey = QStringLiteral("twitter_connect");
inline const QString twitterTokenKey = QStringLiteral("twitter_oauth_token");
inline const QString twitterTokenSecretKey = QStringLiteral("twitter_oauth_token_secret");
inline const QString facebookEmailKey = QStringLiteral("fb_email");

inline const QString requestTokenUrlKey = QStringLiteral("twitterRequestTokenURL");
inline const QString authorizeUrlKey = QStringLiteral("twitterAuthorizeURL");
inline const QString accessTokenUrlKey = QStringLiteral("twitterAccessTokenURL");
inline const QString consumerKeyKey = QStringLiteral("twitterConsumerKey");
inline const QString consumerSecretKey = QStringLiteral("twitterConsumerSecret");

// Connected, and both tokens are there: a half-cleared store counts as not
// connected rather than posting without a token.
bool twitterConnected(const UserDefaults &defaults, SecretStore &secrets);
// The post-by-mail address is set (an empty one is not).
bool facebookConfigured(const UserDefaults &defaults);

// Stores the access token and its secret, then marks Twitter connected;
// false (nothing marked) when the secret store refused them.
bool connectTwitter(UserDefaults &defaults, SecretStore &secrets, const QString &token, const QString &secret);
// Marks Twitter disconnected and removes both tokens.
void disconnectTwitter(UserDefaults &defaults, SecretStore &secrets);

OAuthPinClient::Endpoints endpoints(const UserDefaults &defaults);

} // namespace SocialAccount
