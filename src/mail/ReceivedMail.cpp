#include "ReceivedMail.h"

#include <QDir>

void ReceivedMail::removeCreatedFolders()
{
    for (const QString &folder : std::as_const(createdFolders))
        QDir(folder).removeRecursively();
    createdFolders.clear();
}
