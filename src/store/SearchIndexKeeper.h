#pragma once

#include <QObject>
#include <QTimer>

class Context;
class IndexMerger;

// Brings the search index up to date (MessageIndex) while the store is idle:
// once no save has come for a moment, a few messages at a time, each step
// saved at once. An import of thousands of messages is not held up by
// indexing them, and no step keeps the main thread for long. While the
// store's log wants a pause (Context::logWantsPause) no step begins. A step fails
// only with the store (full, or gone): the next save tries again.
//
// Each index step adds a segment to the index, and segments are merged by
// steps of their own, a few pages at a time, off the main thread
// (IndexMerger); a new segment is written only once no merge is owed. So the
// merges never pile up into one large one, and searches meet an index of a
// few segments per level.
class SearchIndexKeeper : public QObject
{
    Q_OBJECT

public:
    static constexpr int messagesPerStep = 10;
    // How long the store must go without a save before indexing resumes.
    static constexpr int idleMilliseconds = 200;
    // Pages of each index merged by one step at most.
    static constexpr int mergePagesPerStep = 16;

    // Watches store (the main context) and indexes what it left waiting;
    // merger merges in the same store.
    SearchIndexKeeper(Context &store, IndexMerger &merger, QObject *parent = nullptr);

private:
    void step();
    void mergeStepped(bool more);

    Context &m_store;
    IndexMerger &m_merger;
    QTimer m_timer;
    // Segments may wait to be merged: an index step ran since the last merge
    // step that found nothing to merge.
    bool m_mergeOwed = true;
    // Messages may wait to be indexed: a save came, or the last index step
    // left some.
    bool m_indexOwed = true;
};
