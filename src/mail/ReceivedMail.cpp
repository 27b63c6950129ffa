/*
 * Keeps track of the attachment folders a parse made: one call deletes them all, and the other
 * first drops any folder the store still uses.
 */
#include "ReceivedMail.h"

#include <QDir>

#include <algorithm>

void ReceivedMail::removeCreatedFolders()
{
    for (const QString &folder : std::as_const(createdFolders))
        QDir(folder).removeRecursively();
    createdFolders.clear();
}

void ReceivedMail::disownFolders(const QStringList &inUse)
{
    createdFolders.removeIf([&inUse](const QString &created) {
        const QString root = QDir::cleanPath(created);
        return std::any_of(inUse.cbegin(), inUse.cend(), [&root](const QString &used) {
            const QString folder = QDir::cleanPath(used);
            // Both paths are cleaned, so trailing slashes do not matter, and the added "/" keeps
            // "a/bc" from counting as inside "a/b".
            return folder == root || folder.startsWith(root + u'/');
        });
    });
}
