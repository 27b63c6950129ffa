#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <ctime>

// Times every event delivered on the main thread (the outermost delivery
// holds whatever runs inside it): the longest is the longest the main thread
// was kept from everything else at once, and their sum is how busy it was.
// Deliveries to the unmeasured object (a benchmark's own probe) are left out.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!measuring || depth > 0 || receiver == unmeasured || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        ++depth;
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuBefore = threadCpuTime();
        const bool handled = QApplication::notify(receiver, event);
        const qint64 cpu = threadCpuTime() - cpuBefore;
        longest = qMax(longest, timer.nsecsElapsed());
        longestCpu = qMax(longestCpu, cpu);
        totalCpu += cpu;
        --depth;
        return handled;
    }

    // The main thread's own work, without the time other processes had the CPU.
    static qint64 threadCpuTime()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    bool measuring = false;
    QObject *unmeasured = nullptr;
    qint64 longest = 0;
    qint64 longestCpu = 0;
    qint64 totalCpu = 0;

private:
    int depth = 0;
};
