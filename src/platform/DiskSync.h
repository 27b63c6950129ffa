#pragma once

#include <QString>

// Forces everything written to the file system that holds path onto the disk,
// in one call. For a writer of many small files that must be durable before
// it goes on (say, before it deletes what they were made from): one sync of
// the file system costs far less than one per file.
namespace DiskSync {

// False when the file system could not be synced (or path does not exist).
bool syncFileSystemOf(const QString &path);

} // namespace DiskSync
