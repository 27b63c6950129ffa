#pragma once

#include <functional>

// Time the system grants the application to finish a piece of work after it
// has left the foreground. The owner begins the task when the work starts and
// ends it when the work is over; when the system's time runs out first, the
// expiration handler runs and must bring the work to an end.
//
// A desktop never takes that time away, so here a task ends only when its
// owner ends it, or when expire() stands in for the system (tests). Main
// thread only.
class BackgroundTask
{
public:
    BackgroundTask() = default;
    ~BackgroundTask();

    BackgroundTask(const BackgroundTask &) = delete;
    BackgroundTask &operator=(const BackgroundTask &) = delete;

    // False, changing nothing, while a task is running.
    bool begin(std::function<void()> expirationHandler);
    // Ends the running task; nothing when none runs.
    void end();
    bool isRunning() const { return m_running; }

    // The system's time is up: the running task's expiration handler runs,
    // and the task is over once it has returned (whether or not it called end).
    void expire();

private:
    bool m_running = false;
    std::function<void()> m_expirationHandler;
};
