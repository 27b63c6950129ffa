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
    // The root as the file system knows it: one folder named through a
    // symbolic link, or named before it exists, has one identity. What a
    // running copy is found by, so that a second start through another
    // path to the same folder finds it rather than running beside it on
    // the same files.
    QString identity() const;
    QString applicationSupport() const;
    QString preferencesFile() const;
    QString documents() const;

    // Creates the root and Application Support, readable by the owner only; a
    // root that already exists keeps its permissions.
    bool create() const;

private:
    QString m_root;
};
