#pragma once

#include "link/ipDialBase.h"

#include <memory>

// Which way a commander reaches the relay with the active profile: "index" 0
// is a direct internet connection without a dialer; otherwise "ipproto" names
// the device kind and so the dialer.
struct DialerChoice
{
    enum class Kind {
        Direct,          // no device to drive
        Dialer,          // dialer is set
        Unavailable,     // an unknown kind, or no device address: the link cannot be brought up
    };

    Kind kind = Kind::Unavailable;
    std::shared_ptr<ipDialBase> dialer;
    // Why there is no dialer, for the log; empty for Direct and Dialer.
    QString reason;
};

namespace DialerFactory {

DialerChoice make(const DialerProfile &profile, const DialerEnvironment &environment);

} // namespace DialerFactory
