#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// What one import of the waiting received files came to.
struct ImportOutcome
{
    qsizetype listed = 0; // files the import found waiting
    qsizetype stored = 0; // messages saved (or found saved already); their files go
    // Messages left waiting in "inbound" because the disk was full; the next
    // import takes them up.
    qsizetype waitingForRoom = 0;
    // Files that never imported, where they were set aside (UnreadableMail).
    QStringList setAside;
};

// Told of an import's outcome on the main thread, once its last message is dealt with.
using ImportReport = std::function<void(const ImportOutcome &)>;
