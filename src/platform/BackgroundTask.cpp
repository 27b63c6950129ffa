#include "BackgroundTask.h"

BackgroundTask::~BackgroundTask()
{
    end();
}

bool BackgroundTask::begin(std::function<void()> expirationHandler)
{
    if (m_running)
        return false;
    m_running = true;
    m_expirationHandler = std::move(expirationHandler);
    return true;
}

void BackgroundTask::end()
{
    m_running = false;
    m_expirationHandler = nullptr;
}

void BackgroundTask::expire()
{
    if (!m_running)
        return;
    // The handler may end the task (and so drop itself): run a copy.
    const std::function<void()> handler = m_expirationHandler;
    if (handler)
        handler();
    end();
}
