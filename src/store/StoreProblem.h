#pragma once

#include <QString>
#include <QStringList>

// What keeps the mail store from working, and how the user is told of it:
// what happened, where their mail is, and what they can do. The same words
// serve at start-up, in an alert when the store fails later, on a session's
// status lines and in a refused save.
class StoreProblem
{
public:
    enum class Kind {
        None,
        // The store could not be read at start-up and was moved aside; a new,
        // empty store took its place.
        SetAside,
        // The store's file was empty at start-up (what it held was lost
        // before); a new, empty store was made in it.
        FoundEmpty,
        // SQLite finds the store's pages damaged.
        Damaged,
        // A later version of the program wrote the store; it is left alone.
        NewerVersion,
        // Another running copy of the program holds the store.
        InUse,
        // The folder or the file cannot be written.
        NoAccess,
        DiskFull,
        // Anything else: an I/O error, a busy or locked file.
        Failed,
    };

    StoreProblem() = default;
    // storePath: the store file; detail: the technical reason, shown in
    // brackets after the words.
    StoreProblem(Kind kind, QString storePath, QString detail = {});

    // The kind of a failure from SQLite's (extended) result code.
    static Kind kindOfSqliteCode(int code);

    Kind kind() const { return m_kind; }
    bool isNone() const { return m_kind == Kind::None; }
    QString storePath() const { return m_storePath; }
    QString detail() const { return m_detail; }

    // Where the unreadable store was moved (SetAside), and the files that
    // went there (the store file, its log, the log's index: those present).
    QString setAsidePath() const { return m_setAsidePath; }
    void setSetAside(const QString &path, const QStringList &files)
    {
        m_setAsidePath = path;
        m_setAsideFiles = files;
    }
    // The process that holds the store (InUse), when known.
    void setHolder(qint64 pid) { m_holder = pid; }
    // Whether the store was working and failed since (the program runs on
    // without it), rather than failing at start-up.
    void setWhileRunning(bool whileRunning) { m_whileRunning = whileRunning; }
    // Whether no store was there before this start: none could be made, and
    // so no mail was at stake.
    void setNoStoreBefore(bool noStoreBefore) { m_noStoreBefore = noStoreBefore; }

    QString title() const;
    QString message() const;

private:
    QString folder() const;
    QStringList setAsideNames() const;

    Kind m_kind = Kind::None;
    QString m_storePath;
    QString m_detail;
    QString m_setAsidePath;
    QStringList m_setAsideFiles;
    qint64 m_holder = 0;
    bool m_whileRunning = false;
    bool m_noStoreBefore = false;
};
