#pragma once

#include "relay/InboundBundle.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>

// What the program set aside for the user in "Unreadable Mail", read back.
namespace KeptMail {

// The received files kept together in the files of folder called pattern,
// by name: read as the relay's bundles are, since they are laid out alike.
inline QMap<QString, QByteArray> keptTogether(const QString &folder,
                                              const QString &pattern = QStringLiteral("unreadable-*.Mail"))
{
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList({pattern}, QDir::Files)) {
        const QString path = folder + u'/' + name;
        const InboundBundle::List list = InboundBundle::findMessageList(path, {1 << 24, 1000000});
        QFile file(path);
        if (list.failure != InboundBundle::Failure::None || !file.open(QIODevice::ReadOnly))
            return {{QStringLiteral("unreadable: ") + name, QByteArray()}};
        for (const InboundBundle::Entry &entry : list.entries) {
            file.seek(entry.offset);
            files.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(entry.messageId)), file.read(entry.length));
        }
    }
    return files;
}

} // namespace KeptMail
