#include "SearchIndexKeeper.h"

#include "Context.h"
#include "IndexMerger.h"

#include <QDebug>

SearchIndexKeeper::SearchIndexKeeper(Context &store, IndexMerger &merger, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_merger(merger)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SearchIndexKeeper::step);
    connect(&m_store, &Context::storeDidSave, this, [this] {
        m_indexOwed = true;
        m_timer.start(idleMilliseconds);
    });
    connect(&m_store, &Context::logCaughtUp, this, [this] {
        if (!m_timer.isActive())
            m_timer.start(0);
    });
    connect(&m_merger, &IndexMerger::merged, this, &SearchIndexKeeper::mergeStepped);
    connect(&m_merger, &IndexMerger::failed, this, [](const QString &error) {
        qWarning().noquote() << "store: the search index's merge waits for the next save:" << error;
    });
    m_timer.start(idleMilliseconds);
}

void SearchIndexKeeper::step()
{
    // Its end brings the keeper back.
    if (m_merger.isMerging())
        return;
    // The step would be saved or undone with the unsaved change; its save
    // brings the keeper back.
    if (m_store.anyUnsavedChanges())
        return;
    // Between two steps the log is copied back whole; logCaughtUp brings
    // the keeper back.
    if (m_store.logWantsPause())
        return;
    if (m_mergeOwed) {
        m_merger.merge(mergePagesPerStep);
        return;
    }
    const qint64 left = m_store.indexChanges(messagesPerStep);
    if (left < 0) {
        qWarning().noquote() << "store: the search index waits for the next save:" << m_store.lastError();
        return;
    }
    // The step's segment may call for a merge (one step more when it
    // indexed nothing).
    m_indexOwed = left > 0;
    m_mergeOwed = true;
    m_timer.start(0);
}

void SearchIndexKeeper::mergeStepped(bool more)
{
    m_mergeOwed = more;
    if (m_mergeOwed || m_indexOwed)
        m_timer.start(0);
}
