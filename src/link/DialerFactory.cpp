/*
 * Chooses how the active profile reaches the relay: index 0 means a direct connection, a blank
 * device address or an unknown ipproto gives Unavailable with a reason, and each known ipproto
 * value creates its dialer from the profile and environment.
 */
#include "DialerFactory.h"

#include "link/ipDialAPX.h"
#include "link/ipDialJVX.h"
#include "link/ipDialKestrel.h"

DialerChoice DialerFactory::make(const DialerProfile &profile, const DialerEnvironment &environment)
{
    if (profile.index == 0)
        return {DialerChoice::Kind::Direct, nullptr, {}};
    const QString kind = profile.ipproto.trimmed();
    if (profile.ipdialno.trimmed().isEmpty())
        return {DialerChoice::Kind::Unavailable, nullptr, QStringLiteral("the profile names no device address")};
    // ipproto is trimmed but compared case-sensitively: " at" selects a dialer, "AT" falls through
    // to unknown.
    if (kind == QLatin1String("apx"))
        return {DialerChoice::Kind::Dialer, ipDialAPX::create(profile, environment), {}};
    if (kind == QLatin1String("at"))
        return {DialerChoice::Kind::Dialer, ipDialHayes::create(profile, environment), {}};
    if (kind == QLatin1String("jvx"))
        return {DialerChoice::Kind::Dialer, ipDialJVX::create(profile, environment), {}};
    if (kind == QLatin1String("kestrel"))
        return {DialerChoice::Kind::Dialer, ipDialKestrel::create(profile, environment), {}};
    return {DialerChoice::Kind::Unavailable, nullptr, QStringLiteral("unknown connection type %1").arg(kind)};
}
