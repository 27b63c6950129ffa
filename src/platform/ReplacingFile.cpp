/*
 * Replaces a target through a QTemporaryFile beside it. open() creates the temporary file, the
 * caller writes through file() or replaceWith() writes one buffer, and commit() flushes,
 * optionally syncs, closes and renames it over the target. Until the rename succeeds the temporary
 * file is auto-removed and the target is untouched.
 */
#include "ReplacingFile.h"

#include "DiskSync.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

ReplacingFile::ReplacingFile(const QString &targetPath)
    : m_target(targetPath)
    , m_temp(QFileInfo(targetPath).absolutePath() + QStringLiteral("/.quillon-XXXXXX.part"))
{
    m_temp.setAutoRemove(true);
}

ReplacingFile::~ReplacingFile() = default;

void ReplacingFile::removeLeftovers(const QString &folder)
{
    const QDir dir(folder);
    // QDir::Hidden is needed because the temporary names begin with a dot.
    for (const QString &name : dir.entryList({QStringLiteral(".quillon-*.part")}, QDir::Files | QDir::Hidden)) {
        if (!QFile::remove(dir.filePath(name)))
            qWarning().noquote() << "cannot remove the half-written" << dir.filePath(name);
    }
}

bool ReplacingFile::open()
{
    if (m_temp.open())
        return true;
    m_error = QStringLiteral("cannot create a temporary file beside %1: %2").arg(m_target, m_temp.errorString());
    return false;
}

QString ReplacingFile::writeFailure() const
{
    // A write the disk took only part of sets no error text of its own.
    return QStringLiteral("cannot write %1: the disk took only part of it, it may be full (%2)")
        .arg(m_target, m_temp.errorString());
}

bool ReplacingFile::replaceWith(const QByteArray &content)
{
    if (!open())
        return false;
    const qint64 written = m_temp.write(content);
    // write() gives -1 on an error and fewer bytes when cut short; both cases fail here.
    if (written != content.size()) {
        m_error = writeFailure();
        return false;
    }
    return commit(true);
}

bool ReplacingFile::commit(bool syncNow)
{
    if (!m_temp.isOpen()) {
        m_error = QStringLiteral("temporary file for %1 is not open").arg(m_target);
        return false;
    }
    if (!m_temp.flush() || (syncNow && !DiskSync::syncFile(m_temp.handle()))) {
        m_error = writeFailure();
        return false;
    }
    const QString tempPath = m_temp.fileName();
    m_temp.close();
    // rename(2) replaces an existing target in one step; QFile::rename would refuse it.
    if (std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(m_target).constData()) != 0) {
        m_error = QStringLiteral("cannot move the new file to %1: %2").arg(m_target, QString::fromLocal8Bit(std::strerror(errno)));
        QFile::remove(tempPath);
        return false;
    }
    // The temporary name is gone now; turning auto-remove off stops the destructor from removing
    // anything under that name.
    m_temp.setAutoRemove(false);
    return true;
}
