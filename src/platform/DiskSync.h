#pragma once

#include <QString>

// The one place that forces written data onto the disk. Every step that must
// survive a power cut before it goes on (before the relay is told a bundle is
// safe, before the files a message was made from are deleted) syncs through
// here. Each call reports with its value whether the sync was done.
namespace DiskSync {

// The data of the open file with that POSIX descriptor.
bool syncFile(int descriptor);

// The folder itself: a name just made or renamed in it survives a power cut
// only once the folder is on disk. False when it cannot be opened or synced.
bool syncFolder(const QString &folder);

// Everything written to the file system that holds path, in one call. For a
// writer of many small files that must be durable before it goes on: one sync
// of the file system costs far less than one per file. False when the file
// system could not be synced (or path does not exist).
bool syncFileSystemOf(const QString &path);

} // namespace DiskSync
