/*
 * Reads the parsed network configuration from Application Support. When the file is missing or has
 * no "version", `load` rebuilds it through the injected INI processor and reads it again. The
 * remaining helpers take profiles, names, entries and sorted keys out of the nested variant maps.
 * They do no checking of their own: a missing or mistyped key comes back as an empty value.
 */
#include "NetPlist.h"

#include "platform/Bundle.h"
#include "platform/PropertyList.h"

#include <QFile>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcNetPlist, "quillon.netplist")

namespace {

// Gives an empty text for an empty path or a file that cannot be opened; `load` still hands that
// empty text to the INI processor.
QString readText(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

QVariantMap NetPlist::read(const NetworkConfigurationAccess &access)
{
    const QString path = access.applicationSupport() + QStringLiteral("/Net.plist");
    if (!QFile::exists(path))
        return {};
    // A file that exists but does not parse gives an empty map, the same as a missing file.
    return PropertyList::read(path).value_or(QVariant()).toMap();
}

QVariantMap NetPlist::load(const NetworkConfigurationAccess &access, const Bundle &bundle)
{
    QVariantMap plist = read(access);
    // Only the presence of "version" is checked, never its value.
    if (plist.contains(QStringLiteral("version")))
        return plist;
    const QString downloaded = access.applicationSupport() + QStringLiteral("/Net.Ini");
    const QString text = QFile::exists(downloaded)
                             ? readText(downloaded)
                             : readText(bundle.pathForResource(QStringLiteral("Net"), QStringLiteral("Ini")));
    // The file is read again even when the rebuild reports that nothing was written, so the result
    // may be stale or empty.
    if (!access.processINIFile(text))
        qCWarning(lcNetPlist) << "the network configuration could not be rebuilt";
    return read(access);
}

QVariantList NetPlist::profiles(const QVariantMap &plist)
{
    return plist.value(QStringLiteral("ISPS")).toList();
}

QString NetPlist::profileName(const QVariant &entry)
{
    return entry.toMap().value(QStringLiteral("name")).toString();
}

QVariantMap NetPlist::profileEntries(const QVariant &entry)
{
    return entry.toMap().value(QStringLiteral("entries")).toMap();
}

QStringList NetPlist::sortedKeys(const QVariantMap &section)
{
    QStringList keys = section.keys();
    // Ordered by QString's operator<, which is case-sensitive, so uppercase ASCII keys come before
    // lowercase ones.
    std::sort(keys.begin(), keys.end());
    return keys;
}
