#pragma once

// Shared set-up of the store tests: a fresh Application Support folder, a
// store on it, a complete account, and a plain SQLite connection to look at
// (or lock) the file from outside.

#include "store/MailModel.h"
#include "store/SqliteHandle.h"
#include "store/Store.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <memory>

namespace StoreTestKit {

// Busy waits of 50 ms instead of 5 s.
inline Timing fastTiming()
{
    Timing timing;
    timing.scale = 0.01;
    return timing;
}

struct Folder
{
    QTemporaryDir root;
    QString support() const { return root.path() + QStringLiteral("/Library/Application Support"); }
    QString storePath() const { return support() + QStringLiteral("/qPort.sqlite"); }
    std::unique_ptr<Store> open() const { return std::make_unique<Store>(support(), fastTiming()); }

    // Files set aside by the store ("qPort.sqlite.unreadable-...").
    QStringList setAside() const
    {
        return QDir(support()).entryList({QStringLiteral("qPort.sqlite.unreadable-*")}, QDir::Files, QDir::Name);
    }
};

// The account as the account screen makes it: the relay account and the six
// standard folders.
inline Mail makeAccount(Context &context, const QString &name = QStringLiteral("Ann Sailor"))
{
    const Mail account = context.insert<Mail>();
    account.setName(name);
    const qPortServer server = context.insert<qPortServer>();
    server.setAccountName(QStringLiteral("ann"));
    server.setPassword(QStringLiteral("s3cret"));
    account.setQportAccount(server);
    const char *names[] = {"Inbox", "Drafts", "Outbox", "Sent Mail", "Trash", "Big Mail"};
    for (int index = 0; index < 6; ++index) {
        const Mailbox folder = context.insert<Mailbox>();
        folder.setName(QString::fromLatin1(names[index]));
        folder.setIndex(index);
        folder.setMail(account);
    }
    return account;
}

using TestFiles::readFile;
using TestFiles::writeFile;

// A plain SQLite connection, as another program would hold one.
class RawSqlite
{
public:
    explicit RawSqlite(const QString &path)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~RawSqlite() { sqlite3_close_v2(m_db); }
    RawSqlite(const RawSqlite &) = delete;
    RawSqlite &operator=(const RawSqlite &) = delete;

    int exec(const char *sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }

    // The first column of the first row, or -1 when the query fails.
    qint64 integer(const char *sql) { return sqliteInteger(m_db, sql).value_or(-1); }

private:
    sqlite3 *m_db = nullptr;
};

} // namespace StoreTestKit
