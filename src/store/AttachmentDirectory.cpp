/*
 * Converts attachment folder paths between absolute form and a form relative to Application
 * Support, builds paths for new folders, and deletes folders. remove() first passes the stored
 * path through relativePath() and absolutePath(), so only a path that resolves inside the root
 * reaches its checks of name, link and depth.
 */
#include "AttachmentDirectory.h"

#include "platform/SafeFileName.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace AttachmentDirectory {

namespace {

bool isParts(const QString &name)
{
    return name.compare(QLatin1String("parts"), Qt::CaseInsensitive) == 0;
}

// A real directory (not a link to one) named safely, directly inside parent.
bool isRemovableChild(const QString &path, const QString &parent)
{
    const QFileInfo info(path);
    // Comparing the parent directory with the cleaned root admits exactly one level of depth; a
    // link is refused even if it points at a folder.
    return info.absolutePath() == parent && SafeFileName::isValid(info.fileName()) && !info.isSymLink();
}

bool removeTree(const QString &path)
{
    if (!QFileInfo::exists(path))
        return true;
    if (QDir(path).removeRecursively())
        return true;
    qWarning().noquote() << "could not remove the attachment folder" << path;
    return false;
}

} // namespace

QString relativePath(const QString &applicationSupport, const QString &path)
{
    if (path.isEmpty())
        return {};
    const QString root = QDir::cleanPath(applicationSupport);
    const QString relative = QDir::isRelativePath(path) ? QDir::cleanPath(path)
                                                        : QDir(root).relativeFilePath(QDir::cleanPath(path));
    // Cleaning resolves ".." first: with root "/A", the path "/A/x/../../B" becomes "/B", then the
    // relative path "../B", and is rejected; "/A" itself gives "." and is rejected too.
    if (relative.isEmpty() || relative == QLatin1String(".") || relative == QLatin1String("..")
        || relative.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(relative))
        return {};
    return relative;
}

QString absolutePath(const QString &applicationSupport, const QString &relative)
{
    if (relative.isEmpty())
        return {};
    return QDir::cleanPath(applicationSupport + QLatin1Char('/') + relative);
}

QString newPath(const QString &applicationSupport, const QString &name)
{
    if (name.isEmpty())
        return applicationSupport + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!SafeFileName::check(name, "attachment folder"))
        return {};
    return applicationSupport + u'/' + name;
}

bool remove(const QString &applicationSupport, const QString &relative)
{
    const QString root = QDir::cleanPath(applicationSupport);
    const QString stored = relativePath(root, relative);
    const QString folder = absolutePath(root, stored);
    if (folder.isEmpty()) {
        qWarning().noquote() << "refused to remove an attachment folder outside Application Support:" << relative;
        return false;
    }
    const QFileInfo info(folder);
    // A dangling link does not exist yet is still a link, so it falls through to the checks below
    // and is refused.
    if (!info.exists() && !info.isSymLink())
        return true;
    if (isRemovableChild(folder, root))
        return removeTree(folder);
    // "<id>/parts": the page's parts and the message folder around them.
    const QString messageFolder = info.absolutePath();
    // The parts tree goes first, then the message folder; a failed first removal skips the second.
    if (isParts(info.fileName()) && !info.isSymLink() && isRemovableChild(messageFolder, root))
        return removeTree(folder) && removeTree(messageFolder);
    qWarning().noquote() << "refused to remove the attachment folder" << folder;
    return false;
}

} // namespace AttachmentDirectory
