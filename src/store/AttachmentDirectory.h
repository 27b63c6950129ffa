#pragma once

#include <QString>

// Attachment folders on disk. A folder lies directly in Application Support
// ("<id>"), or is the "parts" folder inside one ("<id>/parts"). Its path is
// kept relative to Application Support, so the data folder may move, and is
// resolved when used.
namespace AttachmentDirectory {

// The stored form of path (absolute, or already relative): relative to
// applicationSupport. Null when path does not lie inside it.
QString relativePath(const QString &applicationSupport, const QString &path);
QString absolutePath(const QString &applicationSupport, const QString &relative);

// A new folder's path: "<applicationSupport>/<name>", or a new UUID for an
// empty name; makes nothing. Null when name is not a safe file name.
QString newPath(const QString &applicationSupport, const QString &name = QString());

// Removes the folder with its files. A folder is removed only when it lies
// directly in Application Support under a safe name; for a "parts" folder (any
// case) the message folder around it goes too, but only when that one lies
// directly in Application Support. Anything else is refused and logged, so no
// stored path can take Application Support itself, or anything outside it,
// with it. A folder already gone is no error.
bool remove(const QString &applicationSupport, const QString &relative);

} // namespace AttachmentDirectory
