#include "UnreadableFile.h"

#include <QFile>

#include <cstdio>

QString UnreadableFile::keepAside(const QString &path)
{
    const QString aside = path + QStringLiteral(".unreadable");
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0)
        return {};
    return aside;
}
