/*
 * Builds the application's file layout under one absolute, cleaned root, resolves that root to a
 * canonical identity even before it exists, and creates the folders with owner-only permissions.
 * The path getters are plain string joins on the root, so callers get them whether or not the
 * folders exist yet.
 */
#include "DataLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

DataLocation DataLocation::fromEnvironment()
{
    const QString overridden = qEnvironmentVariable("QUILLON_DATA_DIR");
    if (!overridden.isEmpty())
        return DataLocation(overridden);
    return DataLocation(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

DataLocation::DataLocation(const QString &root)
    : m_root(QDir::cleanPath(QDir(root).absolutePath()))
{
}

QString DataLocation::identity() const
{
    // The nearest folder that exists is resolved, the names below it kept.
    QString existing = m_root;
    QStringList below;
    // Walks up until a folder exists: for /a/b/c with only /a present, below becomes [b, c] and
    // existing becomes /a.
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        // At the file system root, path() returns the same string, so the walk stops there.
        if (info.path() == existing)
            break;
        below.prepend(info.fileName());
        existing = info.path();
    }
    const QString resolved = QFileInfo(existing).canonicalFilePath();
    // canonicalFilePath is empty when nothing could be resolved, and then the cleaned root is used
    // as it is.
    if (resolved.isEmpty())
        return m_root;
    below.prepend(resolved);
    return QDir::cleanPath(below.join(u'/'));
}

QString DataLocation::applicationSupport() const
{
    return m_root + QStringLiteral("/Library/Application Support");
}

QString DataLocation::preferencesFile() const
{
    return m_root + QStringLiteral("/Library/Preferences/defaults.plist");
}

QString DataLocation::documents() const
{
    return m_root + QStringLiteral("/Documents");
}

bool DataLocation::create() const
{
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // A root that is already there may be a folder the user chose to share
    // (QUILLON_DATA_DIR): only what lies below it is narrowed.
    const bool rootExisted = QDir(m_root).exists();
    // mkpath succeeds on folders that are already there, so create can be called again.
    for (const QString &dir : {m_root, m_root + QStringLiteral("/Library"), applicationSupport()}) {
        if (!QDir().mkpath(dir))
            return false;
        if (dir != m_root || !rootExisted)
            QFile::setPermissions(dir, ownerOnly);
    }
    return true;
}
