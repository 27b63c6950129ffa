#pragma once

#include <QString>

// The room left on the file system that holds a folder.
namespace DiskSpace {

// Bytes a program may still write there; -1 when that cannot be told.
qint64 bytesAvailable(const QString &folder);

} // namespace DiskSpace
