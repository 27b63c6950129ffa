#include "DocumentsCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace DocumentsCopy {

QString target(const QString &source, const QString &documents)
{
    return QDir(documents).filePath(QFileInfo(source).fileName());
}

Result save(const QString &source, const QString &documents, bool replace, QString *error)
{
    const QString path = target(source, documents);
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
    // copy never costs the file already there.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        if (error)
            *error = out.errorString();
        return Result::Failed;
    }
    char buffer[64 * 1024];
    for (qint64 n; (n = in.read(buffer, sizeof buffer)) > 0;) {
        if (out.write(buffer, n) != n)
            break;
    }
    if (in.error() != QFile::NoError || out.error() != QFile::NoError || !out.commit()) {
        if (error)
            *error = out.errorString().isEmpty() ? in.errorString() : out.errorString();
        return Result::Failed;
    }
    return Result::Saved;
}

} // namespace DocumentsCopy
