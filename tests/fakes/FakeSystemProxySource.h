#pragma once

#include "platform/SystemProxySource.h"

#include <QList>
#include <QUrl>

#include <condition_variable>
#include <mutex>

// The system's proxy settings as a test sets them, exactly: host names keep
// their case and blanks, which the real source never shows. Notes every
// address asked about; safe from any thread.
class FakeSystemProxySource : public SystemProxySource
{
public:
    explicit FakeSystemProxySource(SystemProxySettings settings = {}) : m_settings(std::move(settings)) {}

    SystemProxySettings current(const QUrl &target) const override
    {
        std::unique_lock lock(m_mutex);
        m_asked.append(target);
        m_released.wait(lock, [this] { return !m_holding; });
        return m_settings;
    }

    // While held, a query waits, as one that runs a proxy script or looks
    // a name up does; release lets it answer.
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_holding = true;
    }

    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_holding = false;
        }
        m_released.notify_all();
    }

    void set(const SystemProxySettings &settings)
    {
        std::lock_guard lock(m_mutex);
        m_settings = settings;
    }

    QList<QUrl> asked() const
    {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_released;
    bool m_holding = false;
    SystemProxySettings m_settings;
    mutable QList<QUrl> m_asked;
};
