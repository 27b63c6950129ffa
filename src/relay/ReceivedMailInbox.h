#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// What one import of the waiting received files came to.
struct ImportOutcome
{
    qsizetype listed = 0; // files the import found waiting
    qsizetype stored = 0; // messages added to the store; their files go
    // Messages the store held already, byte for byte (the relay sent them
    // again); skipped, their files go too.
    qsizetype alreadyStored = 0;
    // Files that held a message this import stored from another file (a
    // message that came twice in one delivery): not mail held before; their
    // files go too.
    qsizetype repeated = 0;
    // Messages left waiting in the inbox folder because the disk was full; the
    // next import takes them up.
    qsizetype waitingForRoom = 0;
    // Files that never imported, set aside together (UnreadableMail): one
    // file for all of a batch's, however many its bundle brought.
    struct SetAside
    {
        QString path;
        qsizetype files = 0;
    };
    QList<SetAside> setAside;
};

// Told of an import's outcome on the main thread, once its last message is dealt with.
using ImportReport = std::function<void(const ImportOutcome &)>;

// Where the relay leaves the messages of a received bundle, and who takes them
// from there: the download splits a bundle into one ".eml" file per message
// in folder(), and once the relay has its acknowledgement, hands them over
// with importWaitingMail. The application makes one inbox, with the mail
// store's import behind it, for as long as it runs.
class ReceivedMailInbox
{
public:
    virtual ~ReceivedMailInbox() = default;

    // The folder's name, "inbound", in the Application Support folder.
    static QString folderName() { return QStringLiteral("inbound"); }
    static QString folder(const QString &applicationSupport) { return applicationSupport + u'/' + folderName(); }

    // Imports every message waiting in the folder; report, when given, hears
    // how that went. Any thread; returns once the files are listed.
    virtual void importWaitingMail(ImportReport report = {}) = 0;
    // Why no received mail may be taken now, in the user's words (the store
    // it goes into is damaged), or empty. Asked before a bundle is split and
    // acknowledged: refused, the bundle stays as it came and the relay keeps
    // its messages. Any thread; may take a moment.
    virtual QString refusal() { return {}; }
    // A received bundle that could not be unpacked was kept at path for the
    // user (UnreadableMail) and acknowledged: none of the messages the relay
    // announced for it (announced; 0 when unknown) will come. tooLarge: it
    // was refused only for its size, not as unreadable. Any thread.
    virtual void bundleKeptAside(const QString &path, qsizetype announced, bool tooLarge)
    {
        Q_UNUSED(path)
        Q_UNUSED(announced)
        Q_UNUSED(tooLarge)
    }
    // Of a received bundle that was split and acknowledged, entries that
    // hold no message that can be imported (empty, cut short, too large) were
    // passed over: the bundle was kept at path for the user (empty when it
    // could not be). Any thread.
    virtual void entriesNotImported(const QString &path, qsizetype entries)
    {
        Q_UNUSED(path)
        Q_UNUSED(entries)
    }
};
