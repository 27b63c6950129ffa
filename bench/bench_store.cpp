// Inserting 20,000 messages with their addresses and listing a folder's first
// 100 by date, through the store and through bare SQLite on the same schema.
// Prints the times; judges nothing.

#include "store/MailModel.h"
#include "store/Store.h"
#include "store/StoreSchema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <sqlite3.h>

#include <cstdio>

namespace {

// Both runs insert this many messages, each with one sender row and one recipient row. sentAt also
// uses it as its modulus, so the dates stay distinct for every i below it.
constexpr int kMessages = 20000;
// Cap on the listing. Both runs ask for at most this many rows, taken from the folder that holds
// the even-numbered messages.
constexpr int kListed = 100;

// Dates spread over a month, not in insertion order, some missing.
qint64 sentAt(int i)
{
    const qint64 base = 1714564800000; // 2024-05-01T12:00:00Z
    // 7919 shares no factor with 20000, whose only prime factors are 2 and 5. So i*7919 % 20000
    // gives each minute offset from 0 to 19999 once, in scrambled order: i=1 gives 7919 minutes,
    // i=2 gives 15838, and i=3 gives 23757 % 20000 = 3757.
    return base + qint64((i * 7919) % kMessages) * 60000;
}

bool hasDate(int i)
{
    // The messages with i = 0, 50, 100 and so on get no date: 400 of 20,000. All of them are even,
    // so all of them land in the listed folder.
    return i % 50 != 0;
}

// One run's result. Both times are QElapsedTimer nanoseconds divided by 1e6. listed counts the
// lines the listing built.
struct Times
{
    double insertMs = 0;
    double listMs = 0;
    int listed = 0;
};

Times throughStore(const QString &folder)
{
    Times times;
    Store store(folder);
    Context &context = store.context();
    const Mail account = context.insert<Mail>();
    Mailbox folders[2];
    for (int index = 0; index < 2; ++index) {
        folders[index] = context.insert<Mailbox>();
        folders[index].setIndex(index);
        folders[index].setMail(account);
    }
    // Saved before the timer starts, so the account and folder setup stays out of insertMs.
    context.save();

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kMessages; ++i) {
        const Message_qPort message = context.insert<Message_qPort>();
        message.setSubjectLine(QStringLiteral("Position report %1").arg(i));
        message.setMessageBody(QStringLiteral("Noon position, wind and sea state of day %1.").arg(i));
        message.setStatus(1);
        if (hasDate(i))
            message.setDateSent(QDateTime::fromMSecsSinceEpoch(sentAt(i), QTimeZone::utc()));
        // Even i goes to folders[0] and odd i to folders[1], 10,000 messages each, as mailbox_id 1
        // + i % 2 does in the bare run.
        message.setMailbox(folders[i % 2]);
        const fromAddress from = context.insert<fromAddress>();
        // Only 97 distinct names, but each message still gets a fromAddress object of its own.
        from.setName(QStringLiteral("Sender %1").arg(i % 97));
        from.setEmailAddress(QStringLiteral("sender%1@example.net").arg(i % 97));
        message.setFromAddressee(from);
        const addressee to = context.insert<addressee>();
        to.setName(QStringLiteral("Ann Sailor"));
        to.setEmailAddress(QStringLiteral("ann@example.net"));
        to.setMessage(message);
    }
    // One save for all 20,000 messages and their 40,000 address objects, so the insert time
    // includes writing them.
    context.save();
    times.insertMs = timer.nsecsElapsed() / 1e6;

    timer.restart();
    QStringList lines;
    // Each line also reads the sender through fromAddressee(), the counterpart of the bare run's
    // LEFT JOIN.
    for (const Message_qPort &message : folders[0].messages(kListed))
        lines << message.fromAddressee().name() + QLatin1Char(' ') + message.subjectLine();
    times.listMs = timer.nsecsElapsed() / 1e6;
    times.listed = int(lines.size());
    return times;
}

// Runs SQL with no row callback. On failure it prints SQLite's message and frees it with
// sqlite3_free. Callers here ignore the result, so a failed step shows only on stderr.
bool exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "sqlite: %s\n", error);
    sqlite3_free(error);
    return false;
}

void bindText(sqlite3_stmt *statement, int index, const QByteArray &text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, because the QByteArray passed
    // in is often a temporary. The explicit length means no terminator is needed.
    sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

Times bareSqlite(const QString &path)
{
    Times times;
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    exec(db, "PRAGMA journal_mode = WAL");
    exec(db, "PRAGMA synchronous = NORMAL");
    // With foreign keys on, SQLite checks each mailbox_id and message_id against its parent row
    // during the timed inserts.
    exec(db, "PRAGMA foreign_keys = ON");
    exec(db, "BEGIN");
    // The schema's statements run inside the same transaction as the account and its two folders.
    for (const QString &statement : StoreSchema::script(1))
        exec(db, statement.toUtf8().constData());
    exec(db, "INSERT INTO mail (id) VALUES (1)");
    // The fixed ids 1 and 2 let the loop bind mailbox_id as 1 + i % 2 directly.
    exec(db, "INSERT INTO mailbox (id, mail_id, idx) VALUES (1, 1, 0), (2, 1, 1)");
    exec(db, "COMMIT");

    QElapsedTimer timer;
    // The timer starts before the three prepares, so the bare insert time includes preparing them.
    timer.start();
    sqlite3_stmt *message = nullptr;
    sqlite3_stmt *from = nullptr;
    sqlite3_stmt *to = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO message (id, subject_line, message_body, status, date_sent, mailbox_id) VALUES (?, ?, ?, 1, ?, ?)", -1, &message, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO from_address (message_id, name, email_address) VALUES (?, ?, ?)", -1, &from, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO addressee (message_id, name, email_address) VALUES (?, ?, ?)", -1, &to, nullptr);
    exec(db, "BEGIN IMMEDIATE");
    for (int i = 0; i < kMessages; ++i) {
        // Explicit ids 1 to 20000 let both address rows reference the message without reading back
        // its rowid.
        const qint64 id = i + 1;
        sqlite3_bind_int64(message, 1, id);
        bindText(message, 2, QStringLiteral("Position report %1").arg(i).toUtf8());
        bindText(message, 3, QStringLiteral("Noon position, wind and sea state of day %1.").arg(i).toUtf8());
        // Parameter 4 is bound again on every turn, as a value or NULL, so an earlier date never
        // carries over past sqlite3_reset.
        if (hasDate(i))
            sqlite3_bind_int64(message, 4, sentAt(i));
        else
            sqlite3_bind_null(message, 4);
        sqlite3_bind_int64(message, 5, 1 + i % 2);
        sqlite3_step(message);
        sqlite3_reset(message);

        sqlite3_bind_int64(from, 1, id);
        bindText(from, 2, QStringLiteral("Sender %1").arg(i % 97).toUtf8());
        bindText(from, 3, QStringLiteral("sender%1@example.net").arg(i % 97).toUtf8());
        sqlite3_step(from);
        sqlite3_reset(from);

        sqlite3_bind_int64(to, 1, id);
        bindText(to, 2, QByteArrayLiteral("Ann Sailor"));
        bindText(to, 3, QByteArrayLiteral("ann@example.net"));
        sqlite3_step(to);
        sqlite3_reset(to);
    }
    exec(db, "COMMIT");
    times.insertMs = timer.nsecsElapsed() / 1e6;
    sqlite3_finalize(message);
    sqlite3_finalize(from);
    sqlite3_finalize(to);

    timer.restart();
    sqlite3_stmt *list = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT f.name, m.subject_line FROM message m LEFT JOIN from_address f ON f.message_id = m.id "
                       "WHERE m.mailbox_id = ? ORDER BY m.date_sent, m.id LIMIT ?",
                       -1, &list, nullptr);
    // Mailbox 1 holds the even i, like folders[0]. SQLite sorts NULL first in ascending order, so
    // all 100 rows returned are undated messages, with ids 1, 51, 101 and on up to 4951.
    sqlite3_bind_int64(list, 1, 1);
    sqlite3_bind_int(list, 2, kListed);
    QStringList lines;
    while (sqlite3_step(list) == SQLITE_ROW)
        lines << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(list, 0))) + QLatin1Char(' ')
                     + QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(list, 1)));
    sqlite3_finalize(list);
    // The list time here includes preparing and finalizing the query.
    times.listMs = timer.nsecsElapsed() / 1e6;
    times.listed = int(lines.size());
    sqlite3_close(db);
    return times;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // Each run gets its own temporary folder. QTemporaryDir removes both when main returns.
    QTemporaryDir storeFolder;
    QTemporaryDir bareFolder;
    const Times store = throughStore(storeFolder.path());
    const Times bare = bareSqlite(bareFolder.path() + QStringLiteral("/bare.sqlite"));
    // The header text spells out 20000 and 100, which match kMessages and kListed only while those
    // keep their values.
    std::printf("%-12s %14s %22s\n", "", "insert 20000", "list first 100 by date");
    std::printf("%-12s %11.1f ms %19.2f ms (%d rows)\n", "store", store.insertMs, store.listMs, store.listed);
    std::printf("%-12s %11.1f ms %19.2f ms (%d rows)\n", "bare SQLite", bare.insertMs, bare.listMs, bare.listed);
    return 0;
}
