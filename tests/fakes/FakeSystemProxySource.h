#pragma once

#include "platform/SystemProxySource.h"

#include <QList>
#include <QUrl>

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
        std::lock_guard lock(m_mutex);
        m_asked.append(target);
        return m_settings;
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
    SystemProxySettings m_settings;
    mutable QList<QUrl> m_asked;
};
