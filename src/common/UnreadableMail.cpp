#include "UnreadableMail.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Names tried before giving up: a folder the user never empties must not
// make the program search for ever.
constexpr int kNumberedNames = 1000;

} // namespace

QString UnreadableMail::folderIn(const QString &documents)
{
    return documents + u'/' + folderName;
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
