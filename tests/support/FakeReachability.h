#pragma once

#include "platform/Reachability.h"

#include <QHash>
#include <QStringList>

#include <mutex>

// A network path test that answers from a table: host -> (Wi-Fi, mobile
// data). Hosts not in the table are unreachable. Keeps every host asked.
class FakeReachability : public Reachability
{
public:
    void set(const QString &host, bool viaWiFi, bool viaCellular = false)
    {
        std::lock_guard lock(m_mutex);
        m_table.insert(host, {viaWiFi, viaCellular});
    }

    bool isReachableViaWiFi(const QString &host) const override { return answer(host).first; }
    bool isReachableViaCellular(const QString &host) const override { return answer(host).second; }

    QStringList askedHosts() const
    {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }

private:
    std::pair<bool, bool> answer(const QString &host) const
    {
        std::lock_guard lock(m_mutex);
        m_asked.append(host);
        return m_table.value(host, {false, false});
    }

    mutable std::mutex m_mutex;
    QHash<QString, std::pair<bool, bool>> m_table;
    mutable QStringList m_asked;
};
