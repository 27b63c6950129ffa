#pragma once

#include "relay/RelayEnd.h"

// Who hears the verdict of a web access check (socketForWeb). Both calls
// arrive on the main queue, at most one of them per check; the check holds
// its observer weakly, so a closed screen simply hears nothing.
class WebAccessObserver
{
public:
    virtual ~WebAccessObserver() = default;

    // The relay opened its web proxy to this account.
    virtual void proxyAccessGranted() = 0;
    // Refused, unreachable, timed out, cut, or cancelled: why says which.
    virtual void proxyAccessDenied(RelayEnd why) = 0;
};
