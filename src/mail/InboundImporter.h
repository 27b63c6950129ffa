#pragma once

#include "mail/ImportEnvironment.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>

class MimeMessage;

// Imports the received messages waiting in "inbound" into the mail store.
//
// The listing may run on any queue; the conversions run on the main queue, one
// file per block, and each block queues the next, so the screens stay
// responsive between two messages however many arrive. A file is deleted only
// once its message is saved; a file that cannot be converted stays and is
// tried again by later imports, without holding up the others, until it has
// failed importAttempts times: then it is set aside in the folder
// "Unreadable Mail" of Documents, where the user can reach it, and is no
// longer tried after every download. Nothing is deleted unread. Every batch
// ends with "incomingMail", posted once after its last conversion.
class InboundImporter : public QObject
{
    Q_OBJECT

public:
    static constexpr int importAttempts = 3;

    explicit InboundImporter(ImportEnvironment environment, QObject *parent = nullptr);
    ~InboundImporter() override;

    // Lists "inbound" (directory order) and queues every file whose name
    // contains ".eml" as one batch. Any queue.
    void processEMLFiles();
    // Queues the conversion of one file. Any queue.
    void convertEML(const QString &path);
    // Posts "incomingMail" with the environment's sender as object. Main queue.
    void incomingMailProcessed();

    // The MIME object all conversions load their file into: made on the first
    // conversion, freed early when the application terminates. Main queue.
    void releaseEmailObject();

    const ImportEnvironment &environment() const { return m_env; }

private:
    struct Step
    {
        QString path; // empty: the end of a batch
    };

    void enqueue(const QStringList &paths, bool endsBatch);
    void runNextStep();
    void convert(const QString &path);
    // Counts a failed conversion of the file (user default
    // "inboundImportFailures", by file name) and sets the file aside after
    // the last attempt.
    void importFailed(const QString &path);
    void forgetFailures(const QString &path);
    // Moves the file into "Documents/Unreadable Mail" under a free name;
    // the new path, or empty when it could not be moved.
    QString setAside(const QString &path) const;

    ImportEnvironment m_env;
    std::unique_ptr<MimeMessage> m_emailObject;
    std::deque<Step> m_steps;
    QSet<QString> m_queuedPaths;
    bool m_running = false;
};
