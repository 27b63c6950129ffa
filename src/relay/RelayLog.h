#pragma once

#include <QLoggingCategory>

// The relay session's system log. Never give it a log-on line or a password.
Q_DECLARE_LOGGING_CATEGORY(lcRelay)
