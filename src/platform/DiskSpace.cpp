/*
 * Reports the free bytes on a folder's volume, or -1 when unknown.
 */
#include "DiskSpace.h"

#include <QStorageInfo>

qint64 DiskSpace::bytesAvailable(const QString &folder)
{
    const QStorageInfo storage(folder);
    if (!storage.isValid() || storage.bytesAvailable() < 0)
        return -1;
    return storage.bytesAvailable();
}
