#include "UnreadableMail.h"

#include "platform/DiskSync.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

// Names tried before giving up: a folder the user never empties must not
// make the program search for ever.
constexpr int kNumberedNames = 1000;

} // namespace

QString UnreadableMail::folderIn(const QString &documents)
{
    return documents + u'/' + folderName;
}

QString UnreadableMail::shownPath(const QString &path, const QString &documents)
{
    const QString relative = QDir(documents).relativeFilePath(path);
    if (documents.isEmpty() || relative.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(relative))
        return path;
    return QFileInfo(documents).fileName() + u'/' + relative;
}

QString UnreadableMail::keep(const QString &path, const QString &documents, const QString &name)
{
    const QString folder = folderIn(documents);
    if (!QDir().mkpath(folder)) {
        qWarning().noquote() << "cannot create" << folder;
        return {};
    }
    const QFileInfo file(name.isEmpty() ? path : name);
    for (int n = 0; n < kNumberedNames; ++n) {
        const QString target =
            n == 0 ? folder + u'/' + file.fileName()
                   : QStringLiteral("%1/%2-%3.%4").arg(folder, file.completeBaseName()).arg(n).arg(file.suffix());
        if (QFileInfo::exists(target))
            continue;
        // QFile::rename never replaces a file, so a race loses nothing either;
        // across file systems it copies, and a copy that does not fit fails.
        if (QFile::rename(path, target))
            return target;
        qWarning().noquote() << "cannot move" << path << "to" << target;
        return {};
    }
    return {};
}

QString UnreadableMail::keepTogether(const QStringList &paths, const QString &documents, const QString &name)
{
    const QString folder = folderIn(documents);
    if (!QDir().mkpath(folder)) {
        qWarning().noquote() << "cannot create" << folder;
        return {};
    }
    QList<qint64> sizes;
    QByteArray list;
    for (const QString &path : paths) {
        const QFileInfo file(path);
        sizes.append(file.size());
        list += file.fileName().toUtf8().toPercentEncoding("!#$&'()*+,-.:;=?@[]_~") + ' '
                + QByteArray::number(sizes.last()) + "\r\n";
    }
    list += "\r\n";
    // Written beside its final name, so that the move is a rename; a file
    // left half-written by a crash has a hidden name.
    QTemporaryFile together(folder + QStringLiteral("/.keeping-XXXXXX"));
    bool written = together.open() && together.write(list) == list.size();
    for (qsizetype i = 0; written && i < paths.size(); ++i) {
        QFile file(paths.at(i));
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        written = bytes.size() == sizes.at(i) && file.error() == QFileDevice::NoError
                  && together.write(bytes) == bytes.size();
    }
    written = written && together.flush() && DiskSync::syncFile(together.handle());
    together.close();
    const QString target = written ? keep(together.fileName(), documents, name) : QString();
    if (target.isEmpty() || !DiskSync::syncFolder(folder)) {
        qWarning().noquote() << "cannot keep" << paths.size() << "file(s) together in" << folder;
        return {};
    }
    together.setAutoRemove(false);
    for (const QString &path : paths) {
        if (!QFile::remove(path))
            qWarning().noquote() << "cannot delete" << path << "kept in" << target;
    }
    return target;
}
