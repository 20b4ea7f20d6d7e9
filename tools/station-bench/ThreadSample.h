#pragma once

#include <QString>

#include <map>

// The threads of a running process as /proc shows them at one moment: per
// thread its name, its time on a processor, and how often it has given up
// the processor of its own accord (each such switch is one sleep, so one
// wake-up after it).
class ThreadSample {
public:
    struct Thread {
        QString name;
        long long wakeups = 0;
        long long cpuNs = 0;
    };

    // Empty when the process is gone.
    static ThreadSample Take(long long pid);

    // Wake-ups per second between an earlier sample and this one, over
    // seconds: in total, and the busiest threads as "name[tid] n/s c %" with
    // c the thread's CPU in percent of one core (a thread
    // born in between counts from 0; one that ended in between is lost).
    double WakeupsPerSecondSince(const ThreadSample& earlier, double seconds) const;
    QString BusiestSince(const ThreadSample& earlier, double seconds, int count) const;

    bool Empty() const { return m_threads.empty(); }

private:
    // A field's growth for one thread since the earlier sample.
    long long Since(const ThreadSample& earlier, int tid, long long Thread::*field) const;

    std::map<int, Thread> m_threads;
};
