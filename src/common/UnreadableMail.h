#pragma once

#include <QString>
#include <QStringList>

// Received mail the program cannot use (a message that never imports, a
// bundle that cannot be unpacked) is never deleted: it is moved into a folder
// of Documents where the user can reach it and send it on to the provider.
namespace UnreadableMail {

inline const QString folderName = QStringLiteral("Unreadable Mail");

// The folder below the user's Documents folder.
QString folderIn(const QString &documents);

// A path of that folder as the user finds it, from the Documents folder on:
// "Documents/Unreadable Mail/<name>"; a path elsewhere as it is.
QString shownPath(const QString &path, const QString &documents);

// Moves the file at path into that folder under name (its own name when
// empty), or under a numbered name when a file set aside before holds it,
// never over it. The new path, or empty (logged) when it could not be moved.
QString keep(const QString &path, const QString &documents, const QString &name = {});

// Keeps the files at paths as one file of that folder, named as keep() does:
// a list of "<file name> <length>" lines (blanks in a name as "%20"), an
// empty line, then the files' bytes back to back in list order, as the
// relay's bundles are laid out. The files are deleted only once it is on the
// disk. The new path, or empty (logged, every file left where it was) when it
// could not be written.
QString keepTogether(const QStringList &paths, const QString &documents, const QString &name);

} // namespace UnreadableMail
