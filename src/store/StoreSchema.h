#pragma once

#include <QStringList>

// The mail store's tables, versioned by PRAGMA user_version. A store of an
// older version is brought up to date by running the scripts of every later
// version in order; each script only adds (tables, columns, indexes), so data
// already stored is never rewritten.
namespace StoreSchema {

int currentVersion();

// The statements that take a store from version - 1 to version.
QStringList script(int version);

} // namespace StoreSchema
