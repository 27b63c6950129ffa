#pragma once

#include <QString>

// Where the application keeps its files, laid out like a phone application's
// sandbox under one root:
//   <root>/Library/Application Support/   the store, bundles, configuration
//   <root>/Library/Preferences/defaults.plist
//   <root>/Documents/
// The root is QStandardPaths::AppDataLocation unless QUILLON_DATA_DIR or an
// explicit root (tests) replaces it.
class DataLocation
{
public:
    // The environment's root: QUILLON_DATA_DIR, else the platform's data folder.
    static DataLocation fromEnvironment();
    explicit DataLocation(const QString &root);

    QString root() const { return m_root; }
    QString applicationSupport() const;
    QString preferencesFile() const;
    QString documents() const;

    // Creates the root and Application Support, readable by the owner only; a
    // root that already exists keeps its permissions.
    bool create() const;

private:
    QString m_root;
};
