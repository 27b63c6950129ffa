#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// The application's resources and its information keys ("CFBundleName",
// "CFBundleShortVersionString", "CFBundleVersion"). Resources are looked up in
// a list of folders, first match wins, so tests can lay their own files over
// the shipped ones.
class Bundle
{
public:
    // The shipped resource folder: QUILLON_RESOURCE_DIR from the environment, else the build's.
    static QString defaultResourceDirectory();

    Bundle(QStringList resourceDirectories, QVariantMap info);

    // "Net" + "Ini" → the path of Net.Ini; empty when no folder has it.
    QString pathForResource(const QString &name, const QString &type) const;
    QString pathForResource(const QString &fileName) const;
    QVariant info(const QString &key) const { return m_info.value(key); }
    QStringList resourceDirectories() const { return m_directories; }

private:
    QStringList m_directories;
    QVariantMap m_info;
};
