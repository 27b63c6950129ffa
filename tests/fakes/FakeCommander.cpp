/*
 * Records each delegate call from a session or dialer into its own list under one mutex, so calls
 * from any thread land whole, and each getter returns a copy taken under the same lock. The store
 * messages and transferComplete share one events list, which keeps their arrival order. Each of
 * them also sets an atomic flag when it runs off the main queue.
 */
#include "FakeCommander.h"

#include "platform/Dispatch.h"

void FakeCommander::setStatus(const QVariantMap &report)
{
    std::lock_guard lock(m_mutex);
    m_reports.append(report);
}

void FakeCommander::addStringToStatus(const QString &line)
{
    std::lock_guard lock(m_mutex);
    m_lines.append(line);
}

void FakeCommander::setProgress(float progress)
{
    std::lock_guard lock(m_mutex);
    m_progress.append(progress);
}

void FakeCommander::setProgressLabel(const QString &label)
{
    std::lock_guard lock(m_mutex);
    m_labels.append(label);
}

void FakeCommander::processIncomingFile(const QString &path)
{
    std::lock_guard lock(m_mutex);
    m_files.append(path);
}

void FakeCommander::transferComplete()
{
    // The flag only ever goes from false to true, so a single off-main call is enough to make
    // transferCompleteOnlyOnMain answer false.
    if (!MainQueue::isCurrent())
        m_completeOffMain = true;
    {
        std::lock_guard lock(m_mutex);
        m_events.append(QStringLiteral("transferComplete"));
    }
    // The count rises only after the event is in the list, so a test that sees the count grow will
    // find the event in events().
    ++m_completes;
}

void FakeCommander::moveMessagesToSentFolder(int bundleNumber)
{
    if (!MainQueue::isCurrent())
        m_storeOffMain = true;
    std::lock_guard lock(m_mutex);
    m_events.append(QStringLiteral("moveMessagesToSentFolder %1").arg(bundleNumber));
}

void FakeCommander::resetOutboundQueue(const QString &fileName)
{
    if (!MainQueue::isCurrent())
        m_storeOffMain = true;
    std::lock_guard lock(m_mutex);
    m_events.append(QStringLiteral("resetOutboundQueue %1").arg(fileName));
}

QStringList FakeCommander::events() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

QStringList FakeCommander::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

QList<float> FakeCommander::progress() const
{
    std::lock_guard lock(m_mutex);
    return m_progress;
}

QStringList FakeCommander::progressLabels() const
{
    std::lock_guard lock(m_mutex);
    return m_labels;
}

QStringList FakeCommander::incomingFiles() const
{
    std::lock_guard lock(m_mutex);
    return m_files;
}

QList<QVariantMap> FakeCommander::statusReports() const
{
    std::lock_guard lock(m_mutex);
    return m_reports;
}
