#pragma once

#include "link/DialerCommander.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <mutex>

// A dialer's commander for tests: records every message in the order it came,
// safe from any thread. isCancelled answers from a switch.
class FakeDialerCommander : public DialerCommander
{
public:
    void addStringToStatus(const QString &line) override;
    bool isCancelled() override { return m_cancelled; }
    void setStatus(const QVariantMap &report) override;
    void connectionToPhoneEstablished() override;
    void connectionToPhoneClosed() override;

    void setCancelled(bool cancelled) { m_cancelled = cancelled; }

    QStringList lines() const;
    bool hasLine(const QString &line) const { return lines().contains(line); }
    bool hasLineStartingWith(const QString &prefix) const;
    // Runs events until count final messages came (20 s at most), lets the
    // peer settle for quietMs, then waits quietMs more: true when no further
    // message came and activity (what the peer received so far) did not grow
    // in that last spell.
    bool waitForEndings(int count, int quietMs, const std::function<qsizetype()> &activity);
    QList<QVariantMap> reports() const;
    // "established", "closed" and "status C D", in order: how runs ended.
    QStringList endings() const;
    int established() const;
    int closed() const;

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
    QList<QVariantMap> m_reports;
    QStringList m_endings;
    std::atomic<bool> m_cancelled{false};
};
