#include "SearchIndexKeeper.h"

#include "Context.h"

#include <QDebug>

SearchIndexKeeper::SearchIndexKeeper(Context &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SearchIndexKeeper::step);
    connect(&m_store, &Context::storeDidSave, this, [this] { m_timer.start(idleMilliseconds); });
    m_timer.start(idleMilliseconds);
}

void SearchIndexKeeper::step()
{
    // The step would be saved or undone with the unsaved change; its save
    // brings the keeper back.
    if (m_store.anyUnsavedChanges())
        return;
    const qint64 left = m_store.indexChanges(messagesPerStep);
    if (left < 0)
        qWarning().noquote() << "store: the search index waits for the next save:" << m_store.lastError();
    else if (left > 0)
        m_timer.start(0);
}
