/*
 * Reads and writes the social account settings, which are split between the user defaults and the
 * secret store. The Twitter flag is set only after both secrets are stored, and it is cleared
 * before they are removed. Because twitterConnected also needs both secrets, it stays false at
 * every step in between.
 */
#include "SocialAccount.h"

#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"

namespace SocialAccount {

bool twitterConnected(const UserDefaults &defaults, SecretStore &secrets)
{
    return defaults.boolean(twitterConnectKey) && !secrets.secret(twitterTokenKey).isEmpty()
           && !secrets.secret(twitterTokenSecretKey).isEmpty();
}

bool facebookConfigured(const UserDefaults &defaults)
{
    return !defaults.string(facebookEmailKey).isEmpty();
}

bool connectTwitter(UserDefaults &defaults, SecretStore &secrets, const QString &token, const QString &secret)
{
    // When either secret is refused, the flag and the defaults are left untouched.
    if (!secrets.setSecret(twitterTokenKey, token) || !secrets.setSecret(twitterTokenSecretKey, secret)) {
        secrets.removeSecret(twitterTokenKey);
        return false;
    }
    defaults.set(twitterConnectKey, true);
    defaults.synchronize();
    return true;
}

void disconnectTwitter(UserDefaults &defaults, SecretStore &secrets)
{
    defaults.set(twitterConnectKey, false);
    defaults.synchronize();
    secrets.removeSecret(twitterTokenKey);
    secrets.removeSecret(twitterTokenSecretKey);
}

OAuthPinClient::Endpoints endpoints(const UserDefaults &defaults)
{
    // An unset key gives an empty string and therefore an empty URL.
    return {QUrl(defaults.string(requestTokenUrlKey)), QUrl(defaults.string(authorizeUrlKey)),
            QUrl(defaults.string(accessTokenUrlKey))};
}

} // namespace SocialAccount
