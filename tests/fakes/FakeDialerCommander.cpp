#include "FakeDialerCommander.h"

void FakeDialerCommander::addStringToStatus(const QString &line)
{
    std::lock_guard lock(m_mutex);
    m_lines.append(line);
}

void FakeDialerCommander::setStatus(const QVariantMap &report)
{
    std::lock_guard lock(m_mutex);
    m_reports.append(report);
    m_endings.append(QStringLiteral("status %1 %2")
                         .arg(report.value(QStringLiteral("connectionState")).toInt())
                         .arg(report.value(QStringLiteral("deviceState")).toInt()));
}

void FakeDialerCommander::connectionToPhoneEstablished()
{
    std::lock_guard lock(m_mutex);
    m_endings.append(QStringLiteral("established"));
}

void FakeDialerCommander::connectionToPhoneClosed()
{
    std::lock_guard lock(m_mutex);
    m_endings.append(QStringLiteral("closed"));
}

QStringList FakeDialerCommander::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

QList<QVariantMap> FakeDialerCommander::reports() const
{
    std::lock_guard lock(m_mutex);
    return m_reports;
}

QStringList FakeDialerCommander::endings() const
{
    std::lock_guard lock(m_mutex);
    return m_endings;
}

int FakeDialerCommander::established() const
{
    return int(endings().count(QStringLiteral("established")));
}

int FakeDialerCommander::closed() const
{
    return int(endings().count(QStringLiteral("closed")));
}
