#pragma once

#include <QString>

#include <functional>

class Context;
class NotificationCenter;
class QObject;
class UserDefaults;

// What the import of received mail is handed by whoever owns it.
struct ImportEnvironment
{
    // The store context the conversions work in; the store opens on first use.
    // Main thread.
    std::function<Context &()> context;
    NotificationCenter &notifications;
    // The object "incomingMail" is posted with.
    const QObject *sender = nullptr;
    // The Application Support folder: "inbound" and the attachment folders lie in it.
    QString applicationSupport;
    // Counts failed imports per file ("inboundImportFailures").
    UserDefaults &defaults;
    // The user's Documents folder: files that never import are set aside there.
    QString documents;
};
