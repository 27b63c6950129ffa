#include "LinkKeeper.h"

#include "platform/Dispatch.h"
#include "session/SessionDriver.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcLinkKeeper, "quillon.session.keeper")

// Hears a kept driver's end and lets the keeper drop it afterwards, never
// inside the driver's own report. When the device does not confirm the
// hang-up, the dialer's last lines tell the user why.
class LinkKeeper::Watch : public SessionDriverDelegate
{
public:
    Watch(std::weak_ptr<LinkKeeper> keeper, const SessionDriver *driver)
        : m_keeper(std::move(keeper))
        , m_driver(driver)
    {
    }

    // Nobody reads a closed screen's log; the driver keeps the lines an
    // unconfirmed hang-up is told with.
    void driverAddLine(const QString &line) override { Q_UNUSED(line) }
    void driverHangUpUnconfirmed(const QStringList &dialerLines) override
    {
        if (auto k = m_keeper.lock())
            k->tellUnconfirmed(dialerLines);
    }
    void driverFinished() override
    {
        MainQueue::async([keeper = m_keeper, driver = m_driver] {
            if (auto k = keeper.lock())
                k->forget(driver);
        });
    }

private:
    const std::weak_ptr<LinkKeeper> m_keeper;
    const SessionDriver *const m_driver;
};

void LinkKeeper::keep(std::shared_ptr<SessionDriver> driver)
{
    if (!driver || !driver->hasStarted() || driver->isFinished())
        return;
    auto watch = std::make_shared<Watch>(weak_from_this(), driver.get());
    driver->setDelegate(watch);
    m_kept.push_back({std::move(driver), std::move(watch)});
}

void LinkKeeper::forget(const SessionDriver *driver)
{
    std::erase_if(m_kept, [driver](const Kept &kept) { return kept.driver.get() == driver; });
    if (m_kept.empty() && m_finishing)
        m_finishing->quit();
}

void LinkKeeper::tellUnconfirmed(const QStringList &lines) const
{
    qCWarning(lcLinkKeeper).noquote() << "the device did not confirm the hang-up:" << lines.join(QStringLiteral(" / "));
    if (m_tellUnconfirmed)
        m_tellUnconfirmed(lines);
}

bool LinkKeeper::finishHangUps(int timeoutMs)
{
    if (m_kept.empty())
        return true;
    qCInfo(lcLinkKeeper) << "waiting for" << m_kept.size() << "link(s) to go down";
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    m_finishing = &loop;
    loop.exec();
    m_finishing = nullptr;
    if (m_kept.empty())
        return true;
    qCWarning(lcLinkKeeper) << m_kept.size() << "link(s) still not down; the device may keep the call up";
    for (const Kept &kept : m_kept)
        tellUnconfirmed(kept.driver->lastLines());
    return false;
}
