#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// What the program set aside for the user in "Unreadable Mail", read back.
namespace KeptMail {

// The received files kept together in the files of folder called pattern,
// by name: split as the relay's bundles are, since they are laid out alike.
// A file that does not split whole shows as "unreadable: <its name>".
QMap<QString, QByteArray> keptTogether(const QString &folder,
                                       const QString &pattern = QStringLiteral("unreadable-*.Mail"));

} // namespace KeptMail
