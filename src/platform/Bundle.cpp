/*
 * Resolves resource names to files by checking each configured folder in order and returning the
 * first regular file found; an environment variable can replace the build's resource folder.
 */
#include "Bundle.h"

#include <QFileInfo>

QString Bundle::defaultResourceDirectory()
{
    const QString overridden = qEnvironmentVariable("QUILLON_RESOURCE_DIR");
    return overridden.isEmpty() ? QStringLiteral(QUILLON_RESOURCE_DIR) : overridden;
}

Bundle::Bundle(QStringList resourceDirectories, QVariantMap info)
    : m_directories(std::move(resourceDirectories))
    , m_info(std::move(info))
{
}

QString Bundle::pathForResource(const QString &name, const QString &type) const
{
    return pathForResource(type.isEmpty() ? name : name + u'.' + type);
}

QString Bundle::pathForResource(const QString &fileName) const
{
    // Names with a slash or a leading dot, such as "a/b" or "..", are refused, so lookups stay to
    // each folder's own entries.
    if (fileName.isEmpty() || fileName.contains(u'/') || fileName.startsWith(u'.'))
        return {};
    for (const QString &dir : m_directories) {
        const QString path = dir + u'/' + fileName;
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}
