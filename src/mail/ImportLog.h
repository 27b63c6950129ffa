#pragma once

#include <QLoggingCategory>

// The import of received mail into the store: listing, conversion, storing,
// files set aside.
Q_DECLARE_LOGGING_CATEGORY(lcImport)
