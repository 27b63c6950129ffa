#include "UnreadableFile.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

QString UnreadableFile::keepAside(const QString &path)
{
    const QString first = path + QStringLiteral(".unreadable");
    QString aside = first;
    // rename() would replace a kept file in silence; anything else there
    // (a folder) makes the move fail, and the file is then left alone.
    for (int n = 2; QFileInfo(aside).isFile(); ++n)
        aside = first + u'-' + QString::number(n);
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0)
        return {};
    return aside;
}
