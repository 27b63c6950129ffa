#include "MessageSearch.h"

#include "Context.h"
#include "TextFold.h"

#include <QFile>

#include <sqlite3.h>

namespace {

// SQLite calls the progress handler every this many steps of a statement.
constexpr int kStepsBetweenChecks = 1000;

} // namespace

// Lives on the search thread, with the connection it opens there.
class MessageSearch::Worker : public QObject
{
public:
    Worker(QString path, std::shared_ptr<std::atomic<quint64>> latest)
        : m_path(std::move(path))
        , m_latest(std::move(latest))
    {
    }
    ~Worker() override { sqlite3_close_v2(m_db); }

    // The ids found, or an error; none at all when a newer search came first.
    bool run(quint64 generation, const MessageIndex::Query &query, QList<qint64> *ids, QString *error)
    {
        m_generation = generation;
        if (!open(error))
            return true;
        sqlite3_stmt *statement = nullptr;
        const QByteArray sql = query.sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK) {
            *error = QString::fromUtf8(sqlite3_errmsg(m_db));
            return true;
        }
        for (int i = 0; i < query.binds.size(); ++i) {
            const QString value = query.binds.at(i).toString();
            sqlite3_bind_text16(statement, i + 1, value.utf16(), int(value.size() * sizeof(QChar)), SQLITE_TRANSIENT);
        }
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            ids->append(sqlite3_column_int64(statement, 0));
        sqlite3_finalize(statement);
        if (rc == SQLITE_INTERRUPT || isStale())
            return false;
        if (rc != SQLITE_DONE)
            *error = QString::fromUtf8(sqlite3_errstr(rc));
        return true;
    }

private:
    bool isStale() const { return m_latest->load() != m_generation; }

    bool open(QString *error)
    {
        if (m_db != nullptr)
            return true;
        const int rc = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        if (rc != SQLITE_OK || !TextFold::registerFunction(m_db)) {
            *error = QStringLiteral("cannot open the store to search it: %1")
                         .arg(QString::fromUtf8(m_db != nullptr ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc)));
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            return false;
        }
        // A save that holds the file for a moment delays a search, not fails it.
        sqlite3_busy_timeout(m_db, 5000);
        sqlite3_progress_handler(
            m_db, kStepsBetweenChecks, [](void *worker) { return int(static_cast<Worker *>(worker)->isStale()); },
            this);
        return true;
    }

    const QString m_path;
    const std::shared_ptr<std::atomic<quint64>> m_latest;
    quint64 m_generation = 0;
    sqlite3 *m_db = nullptr;
};

MessageSearch::MessageSearch(Context &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
    m_thread.setObjectName(QStringLiteral("message search"));
    m_worker = new Worker(context.databasePath(), m_latest);
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

MessageSearch::~MessageSearch()
{
    cancel();
    m_thread.quit();
    m_thread.wait();
}

void MessageSearch::start(const QString &text, MessageSearchFields fields)
{
    const quint64 generation = ++*m_latest;
    const MessageIndex::Query query = MessageIndex::query(text, fields);
    m_running = true;
    if (query.isEmpty()) {
        deliver(generation, {}, {});
        return;
    }
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [this, worker, generation, query] {
        QList<qint64> ids;
        QString error;
        if (!worker->run(generation, query, &ids, &error))
            return;
        // The handles only name the context: made here, a result of every
        // message costs the main thread no allocation of its own.
        QList<Message_qPort> messages;
        messages.reserve(ids.size());
        for (qint64 id : std::as_const(ids))
            messages.append(Message_qPort(&m_context, id));
        // Queued to the main thread; the destructor waits for this thread
        // before the search object goes.
        QMetaObject::invokeMethod(
            this, [this, generation, messages, error] { deliver(generation, messages, error); }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void MessageSearch::cancel()
{
    ++*m_latest;
    m_running = false;
}

void MessageSearch::deliver(quint64 generation, const QList<Message_qPort> &messages, const QString &error)
{
    if (generation != m_latest->load())
        return;
    m_running = false;
    if (!error.isEmpty()) {
        Q_EMIT failed(error);
        return;
    }
    Q_EMIT finished(messages);
}
