/*
 * Copies a file into a Documents folder under its own file name. target() gives the destination,
 * and save() streams the source into a ReplacingFile in 64 KiB chunks, calling commit() only after
 * every chunk is written.
 */
#include "DocumentsCopy.h"

#include "platform/ReplacingFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace DocumentsCopy {

QString target(const QString &source, const QString &documents)
{
    // Only the file name of source is kept: "/a/b/report.pdf" into "/docs" gives
    // "/docs/report.pdf".
    return QDir(documents).filePath(QFileInfo(source).fileName());
}

Result save(const QString &source, const QString &documents, bool replace, QString *error)
{
    const QString path = target(source, documents);
    // Checked before the source is opened, so a taken name yields Exists even when the source is
    // unreadable.
    if (QFileInfo::exists(path) && !replace)
        return Result::Exists;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = in.errorString();
        return Result::Failed;
    }
    if (!QDir().mkpath(documents)) {
        if (error)
            *error = QStringLiteral("cannot make the folder %1").arg(documents);
        return Result::Failed;
    }
    // Written beside the old copy and renamed over it at the end, so a failed
    // copy (a full disk among others) never costs the file already there.
    ReplacingFile out(path);
    if (!out.open()) {
        if (error)
            *error = out.errorString();
        return Result::Failed;
    }
    char buffer[64 * 1024];
    qint64 n = 0;
    while ((n = in.read(buffer, sizeof buffer)) > 0) {
        if (out.file().write(buffer, n) != n) {
            if (error)
                *error = QStringLiteral("cannot write %1: the disk took only part of it").arg(path);
            return Result::Failed;
        }
    }
    // QFile::read returns 0 at the end of the file and -1 on a read error, which ends the loop
    // here.
    if (n < 0) {
        if (error)
            *error = in.errorString();
        return Result::Failed;
    }
    if (!out.commit()) {
        if (error)
            *error = out.errorString();
        return Result::Failed;
    }
    return Result::Saved;
}

} // namespace DocumentsCopy
