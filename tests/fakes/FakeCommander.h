#pragma once

#include "relay/socketCommandDelegate.h"

#include <QList>
#include <QStringList>

#include <atomic>
#include <mutex>

// A commander that records everything a session or dialer tells it. Safe to
// call from any thread; transferComplete notes whether it came on the main queue.
class FakeCommander : public socketCommandDelegate
{
public:
    void setStatus(const QVariantMap &report) override;
    void addStringToStatus(const QString &line) override;
    bool isCancelled() override { return m_cancelled; }
    void connectionToPhoneEstablished() override { ++m_established; }
    void connectionToPhoneClosed() override { ++m_closed; }
    void setProgress(float progress) override;
    void setProgressLabel(const QString &label) override;
    void processIncomingFile(const QString &path) override;
    void transferComplete() override;
    void moveMessagesToSentFolder(int bundleNumber) override;
    void resetOutboundQueue(const QString &fileName) override;

    void setCancelled(bool cancelled) { m_cancelled = cancelled; }

    QStringList lines() const;
    bool hasLine(const QString &line) const { return lines().contains(line); }
    int transferCompletes() const { return m_completes; }
    bool transferCompleteOnlyOnMain() const { return !m_completeOffMain; }
    QList<float> progress() const;
    QStringList progressLabels() const;
    QStringList incomingFiles() const;
    QList<QVariantMap> statusReports() const;
    // The mail session's store messages and transferComplete, in the order
    // they arrived: "moveMessagesToSentFolder 3", "resetOutboundQueue
    // outbound4.bz2", "transferComplete".
    QStringList events() const;
    // Whether every store message arrived on the main queue.
    bool storeMessagesOnlyOnMain() const { return !m_storeOffMain; }
    int established() const { return m_established; }
    int closed() const { return m_closed; }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
    QList<float> m_progress;
    QStringList m_labels;
    QStringList m_files;
    QList<QVariantMap> m_reports;
    QStringList m_events;
    std::atomic<bool> m_storeOffMain{false};
    std::atomic<bool> m_cancelled{false};
    std::atomic<int> m_completes{0};
    std::atomic<bool> m_completeOffMain{false};
    std::atomic<int> m_established{0};
    std::atomic<int> m_closed{0};
};
