#pragma once

#include "Message_qPort.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>

class Context;

// Searches the mail store as Message_qPort::search does, on a thread of its
// own with a read-only connection of its own, so the main thread only starts a
// search and takes its result. Starting a search cancels the one still
// running: SQLite stops it at its next step, and its result is never
// delivered. It reads the store as last saved.
class MessageSearch : public QObject
{
    Q_OBJECT

public:
    // context must outlive the search; its handles carry the results.
    explicit MessageSearch(Context &context, QObject *parent = nullptr);
    ~MessageSearch() override;

    // Searches text in the chosen fields; finished() follows, at once when
    // nothing can match.
    void start(const QString &text, MessageSearchFields fields);
    // Drops the search still running, if any.
    void cancel();
    bool isRunning() const { return m_running; }

Q_SIGNALS:
    void finished(const QList<Message_qPort> &messages);
    void failed(const QString &reason);

private:
    class Worker;

    void deliver(quint64 generation, const QList<Message_qPort> &messages, const QString &error);

    Context &m_context;
    QThread m_thread;
    Worker *m_worker = nullptr;
    // The newest search; a running one that is not it stops.
    std::shared_ptr<std::atomic<quint64>> m_latest = std::make_shared<std::atomic<quint64>>(0);
    bool m_running = false;
};
