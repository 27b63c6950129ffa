/*
 * Records a dialer's messages under one mutex: text lines, status reports, and an endings list
 * that holds established, closed and each report (as "status C D") in arrival order. established,
 * closed and waitForEndings all work from copies of that list.
 */
#include "FakeDialerCommander.h"

#include <QTest>

void FakeDialerCommander::addStringToStatus(const QString &line)
{
    std::lock_guard lock(m_mutex);
    m_lines.append(line);
}

void FakeDialerCommander::setStatus(const QVariantMap &report)
{
    std::lock_guard lock(m_mutex);
    m_reports.append(report);
    // toInt gives 0 for a missing key, so a report with neither key is recorded as "status 0 0".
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

bool FakeDialerCommander::hasLineStartingWith(const QString &prefix) const
{
    const QStringList all = lines();
    return std::any_of(all.cbegin(), all.cend(), [&](const QString &line) { return line.startsWith(prefix); });
}

bool FakeDialerCommander::waitForEndings(int count, int quietMs, const std::function<qsizetype()> &activity)
{
    // Processes events for up to 60000 ms until the endings reach count; returns false if they
    // never do.
    if (!QTest::qWaitFor([&] { return endings().size() >= count; }, 60000))
        return false;
    // The peer may still be recording the run's last request when the final
    // message arrives; what counts is that nothing follows once it settled.
    QTest::qWait(quietMs);
    const qsizetype settled = activity();
    QTest::qWait(quietMs);
    // Example: with count 2 and quietMs 200, a third ending, or any growth in activity during the
    // last 200 ms, makes this false.
    return endings().size() == count && activity() == settled;
}

int FakeDialerCommander::established() const
{
    return int(endings().count(QStringLiteral("established")));
}

int FakeDialerCommander::closed() const
{
    return int(endings().count(QStringLiteral("closed")));
}
