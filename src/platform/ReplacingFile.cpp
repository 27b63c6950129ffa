#include "ReplacingFile.h"

#include "DiskSync.h"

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

bool ReplacingFile::open()
{
    if (m_temp.open())
        return true;
    m_error = QStringLiteral("cannot create a temporary file beside %1: %2").arg(m_target, m_temp.errorString());
    return false;
}

bool ReplacingFile::commit(bool syncNow)
{
    if (!m_temp.isOpen()) {
        m_error = QStringLiteral("temporary file for %1 is not open").arg(m_target);
        return false;
    }
    if (!m_temp.flush() || (syncNow && !DiskSync::syncFile(m_temp.handle()))) {
        m_error = QStringLiteral("cannot write %1: %2").arg(m_target, m_temp.errorString());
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
    m_temp.setAutoRemove(false);
    return true;
}
