#include "LinkKeeper.h"

#include "platform/Dispatch.h"
#include "session/SessionDriver.h"

#include <algorithm>

// Hears a kept driver's end and lets the keeper drop it afterwards, never
// inside the driver's own report.
class LinkKeeper::Watch : public SessionDriverDelegate
{
public:
    Watch(std::weak_ptr<LinkKeeper> keeper, const SessionDriver *driver)
        : m_keeper(std::move(keeper))
        , m_driver(driver)
    {
    }

    void driverAddLine(const QString &line) override { Q_UNUSED(line) }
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
    if (!driver || driver->isFinished())
        return;
    auto watch = std::make_shared<Watch>(weak_from_this(), driver.get());
    driver->setDelegate(watch);
    m_kept.push_back({std::move(driver), std::move(watch)});
}

void LinkKeeper::forget(const SessionDriver *driver)
{
    std::erase_if(m_kept, [driver](const Kept &kept) { return kept.driver.get() == driver; });
}
