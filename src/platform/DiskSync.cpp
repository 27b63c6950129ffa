/*
 * Thin POSIX wrappers that flush a file, a folder's entries or a whole file system to disk, each
 * returning whether the call succeeded.
 */
#include "DiskSync.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace DiskSync {

bool syncFile(int descriptor)
{
    return ::fsync(descriptor) == 0;
}

bool syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool syncFileSystemOf(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
#ifdef Q_OS_LINUX
    const bool synced = ::syncfs(fd) == 0;
#else
    ::sync();
    const bool synced = true;
#endif
    ::close(fd);
    return synced;
}

} // namespace DiskSync
