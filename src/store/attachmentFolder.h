#pragma once

#include "StoreObject.h"

#include <optional>

class Message_qPort;
class attachment;

// A folder of attachment files, which several messages may share.
class attachmentFolder : public StoreObject
{
public:
    static constexpr Entity kEntity = Entity::attachmentFolder;

    attachmentFolder() = default;
    attachmentFolder(Context *context, qint64 id) : StoreObject(kEntity, context, id) {}

    // A new folder at path, written whole (see setFilePath); none when the
    // path or the store refused it.
    static attachmentFolder insert(Context &context, const QString &path);

    // The folder's absolute path: a folder directly in Application Support, or
    // the "parts" folder inside one. Null when none is set.
    QString filePath() const;
    // Takes an absolute path inside Application Support (or one relative to
    // it); refuses any other.
    bool setFilePath(const QString &path) const;

    // The messages whose theAttachmentFolder this is, by row id.
    QList<Message_qPort> messages() const;
    std::optional<int> messageCount() const;
    QList<attachment> attachments() const;

    // Removes the folder's directory from disk, within the limits of
    // AttachmentDirectory::remove.
    bool removeDirectory() const;

private:
    // The path as stored (relative to Application Support); null when refused.
    static QString storedPath(const Context &context, const QString &path);
};
