/*
 * Describes to the user why the mail store is not working, in a title and a message chosen by
 * kind. kindOfSqliteCode turns a SQLite result code into a kind. The setters add facts that change
 * the wording: where an unreadable store was set aside, which process holds the store, whether the
 * failure came while running, and whether a store existed before. message() first builds sentence
 * pieces shared by several kinds, then assembles the text for the kind. Paths are shown with
 * native separators throughout.
 */
#include "StoreProblem.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

// The path is converted to native separators once here, so every message and folder() show it that
// way.
StoreProblem::StoreProblem(Kind kind, QString storePath, QString detail)
    : m_kind(kind)
    , m_storePath(QDir::toNativeSeparators(std::move(storePath)))
    , m_detail(std::move(detail))
{
}

StoreProblem::Kind StoreProblem::kindOfSqliteCode(int code)
{
    // Extended codes keep the primary code in the low 8 bits. For example, SQLITE_IOERR_SHORT_READ
    // (522) masks to 10, SQLITE_IOERR, which falls to Failed.
    switch (code & 0xff) {
    // Success codes map to None, so callers can pass any result code.
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return Kind::None;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return Kind::Damaged;
    case SQLITE_FULL:
        return Kind::DiskFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH:
        return Kind::NoAccess;
    // Everything not listed, such as I/O errors, busy or locked, becomes Failed.
    default:
        return Kind::Failed;
    }
}

QString StoreProblem::folder() const
{
    // The folder holding the store file; absolutePath returns '/' separators, so they are
    // converted again.
    return QDir::toNativeSeparators(QFileInfo(m_storePath).absolutePath());
}

// The files set aside that hold mail, as the user looks for them; the log's
// index (-shm) holds none and goes unnamed.
QStringList StoreProblem::setAsideNames() const
{
    QStringList named;
    for (const QString &file : m_setAsideFiles) {
        if (!file.endsWith(QLatin1String("-shm")))
            named.append(QDir::toNativeSeparators(file));
    }
    // When only the -shm file, or no file, was listed, the set-aside path is named instead, so the
    // list is never empty.
    if (named.isEmpty())
        named.append(QDir::toNativeSeparators(m_setAsidePath));
    return named;
}

QString StoreProblem::title() const
{
    // NoAccess, DiskFull and Failed share one title.
    switch (m_kind) {
    case Kind::None:
        return {};
    case Kind::SetAside:
        return QStringLiteral("Mail Store Set Aside");
    case Kind::FoundEmpty:
        return QStringLiteral("Mail Store Found Empty");
    case Kind::Damaged:
        return QStringLiteral("Mail Store Damaged");
    case Kind::NewerVersion:
        return QStringLiteral("Mail Store of a Newer Version");
    case Kind::InUse:
        return QStringLiteral("Mail Store in Use");
    case Kind::NoAccess:
    case Kind::DiskFull:
    case Kind::Failed:
        return QStringLiteral("Mail Store Unavailable");
    }
    // Reached only for values outside the enum.
    return {};
}

QString StoreProblem::message() const
{
    // For example, detail "disk I/O error" gives " (disk I/O error)". The leading space lets it
    // follow a word directly, and it adds nothing when detail is empty.
    const QString why = m_detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(m_detail);
    // Said of every store that was left as it was found, and of a start
    // that found none.
    const QString untouched = m_noStoreBefore
                                  ? QStringLiteral("There was no mail store before, so no mail is at stake.")
                                  : QStringLiteral("Your mail in %1 is kept as it is; nothing was deleted.").arg(m_storePath);
    // While running, the store has failed after start, so nothing can be saved until it recovers.
    // At start-up, a restart is the remedy.
    const QString retry = m_whileRunning ? QStringLiteral("Until then no mail can be saved, and received mail stays "
                                                          "on the server.")
                                         : QStringLiteral("Then start Quillon again.");
    switch (m_kind) {
    case Kind::None:
        return {};
    case Kind::SetAside: {
        QStringList named = setAsideNames();
        // setAsideNames always returns at least one name, so takeLast has an element. For example,
        // a, b, c gives "a, b and c"; a single name stands alone, and %3 and %4 then use the
        // singular wording.
        const bool several = named.size() > 1;
        const QString last = named.takeLast();
        const QString files = several ? QStringLiteral("%1 and %2").arg(named.join(QStringLiteral(", ")), last) : last;
        return QStringLiteral("Your mail store could not be read%1. It was set aside, unchanged, as %2, and Quillon "
                              "started with a new, empty mail store, so your earlier mail does not show. Keep %3: "
                              "%4 your earlier mail. Set up your account again to receive new mail.")
            .arg(why, files, several ? QStringLiteral("those files") : QStringLiteral("that file"),
                 several ? QStringLiteral("they hold") : QStringLiteral("it holds"));
    }
    case Kind::FoundEmpty:
        return QStringLiteral("Your mail store %1 was found empty%2: the account and the mail it held were lost "
                              "before this start, for instance when the disk was full or the file was copied in "
                              "part. Quillon made a new, empty mail store in its place. Set up your account again to "
                              "receive new mail.")
            .arg(m_storePath, why);
    case Kind::Damaged:
        return QStringLiteral("Your mail store %1 is damaged%2, and some mail in it cannot be read. Received mail now "
                              "stays on the server, and mail already received stays in %3, so nothing more is lost. "
                              "Keep a copy of %1. To start afresh, quit Quillon and move that file to another folder: "
                              "the next start makes a new, empty mail store, and the next session receives the "
                              "waiting mail into it.")
            .arg(m_storePath, why, QDir::toNativeSeparators(folder() + QStringLiteral("/inbound")));
    case Kind::NewerVersion:
        return QStringLiteral("Your mail store %1 was written by a newer version of Quillon%2, which this version "
                              "cannot read. It was left as it is: nothing was changed or deleted. Start the newer "
                              "version to read and receive your mail; this version works without mail until then.")
            .arg(m_storePath, why);
    case Kind::InUse:
        return QStringLiteral("Another copy of Quillon%1 is using the mail store in %2, so this one runs without mail. "
                              "Close the other copy, then start Quillon again. %3")
            .arg(m_holder > 0 ? QStringLiteral(" (process %1)").arg(m_holder) : QString(), folder(), untouched);
    case Kind::NoAccess:
        // NoAccess and DiskFull add both the retry and the untouched sentences; InUse and Failed
        // add only the untouched one.
        return QStringLiteral("Quillon cannot write to the mail store in %1%2. Check that the folder and its files "
                              "are yours and may be written to. %3 %4")
            .arg(folder(), why, retry, untouched);
    case Kind::DiskFull:
        return QStringLiteral("The disk that holds the mail store in %1 is full%2. Make room on it. %3 %4")
            .arg(folder(), why, retry, untouched);
    case Kind::Failed:
        return QStringLiteral("Quillon could not use the mail store in %1%2. Quit Quillon and start it again; "
                              "should this go on, check the disk that holds it. %3")
            .arg(folder(), why, untouched);
    }
    return {};
}
