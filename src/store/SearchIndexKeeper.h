#pragma once

#include <QObject>
#include <QTimer>

class Context;

// Brings the search index up to date (MessageIndex) while the store is idle:
// once no save has come for a moment, a few messages at a time, each step
// saved at once. An import of thousands of messages is not held up by
// indexing them, and no step keeps the main thread for long. While the
// store's log wants a pause (Context::logWantsPause) no step begins. A step fails
// only with the store (full, or gone): the next save tries again.
class SearchIndexKeeper : public QObject
{
    Q_OBJECT

public:
    static constexpr int messagesPerStep = 10;
    // How long the store must go without a save before indexing resumes.
    static constexpr int idleMilliseconds = 200;

    // Watches store (the main context) and indexes what it left waiting.
    explicit SearchIndexKeeper(Context &store, QObject *parent = nullptr);

private:
    void step();

    Context &m_store;
    QTimer m_timer;
};
