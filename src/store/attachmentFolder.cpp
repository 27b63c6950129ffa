/*
 * Keeps an attachment folder's path in the store relative to Application Support and turns it back
 * into an absolute path on reading. Every path that is written goes through storedPath first, so a
 * refused path is never inserted or stored. The folder's messages and attachment files are reached
 * through the foreign keys that point at it.
 */
#include "attachmentFolder.h"

#include "AttachmentDirectory.h"
#include "Context.h"
#include "Message_qPort.h"
#include "attachment.h"

#include <QDebug>

QString attachmentFolder::filePath() const
{
    return isNull() ? QString() : AttachmentDirectory::absolutePath(context()->applicationSupport(), text("file_path"));
}

QString attachmentFolder::storedPath(const Context &context, const QString &path)
{
    const QString relative = AttachmentDirectory::relativePath(context.applicationSupport(), path);
    // A null relative path means the path was refused; it is logged here, once for every caller.
    if (relative.isNull())
        qWarning().noquote() << "refused an attachment folder outside Application Support:" << path;
    return relative;
}

attachmentFolder attachmentFolder::insert(Context &context, const QString &path)
{
    const QString relative = storedPath(context, path);
    // A refused path inserts nothing and yields a null folder instead.
    return relative.isNull() ? attachmentFolder() : context.insert<attachmentFolder>({{"file_path", relative}});
}

bool attachmentFolder::setFilePath(const QString &path) const
{
    if (isNull())
        return false;
    // A null object has no context, so that case was turned away above, before the context is
    // used.
    const QString relative = storedPath(*context(), path);
    return !relative.isNull() && setText("file_path", relative);
}

QList<Message_qPort> attachmentFolder::messages() const
{
    return toMany<Message_qPort>("attachment_folder_id");
}

std::optional<int> attachmentFolder::messageCount() const
{
    if (isNull())
        return std::nullopt;
    const QVariant count = fetchValue(*context(), QStringLiteral("SELECT count(*) FROM message WHERE attachment_folder_id = ?"), {id()});
    // Null for a folder that has no row, and also when the count query gives back no value.
    return count.isNull() ? std::nullopt : std::optional<int>(count.toInt());
}

QList<attachment> attachmentFolder::attachments() const
{
    return toMany<attachment>("folder_id");
}

bool attachmentFolder::removeDirectory() const
{
    const QString relative = text("file_path");
    // With no path stored there is no directory to remove, and that counts as success.
    if (relative.isEmpty())
        return true;
    return AttachmentDirectory::remove(context()->applicationSupport(), relative);
}
