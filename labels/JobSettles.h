#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

// The print jobs being settled on helper threads: released or withdrawn after
// their label was booked, or withdrawn as left behind by an earlier run. Each
// settle lasts until a deadline of its own at most. The end of the program
// waits for every one, so that a release under way reaches the print server.
class JobSettles {
public:
    using Clock = std::chrono::steady_clock;

    // The process's settles. Never destroyed: a helper may end a settle after
    // the program's static objects are gone.
    static JobSettles& Process();

    JobSettles() = default;
    JobSettles(const JobSettles&) = delete;
    JobSettles& operator=(const JobSettles&) = delete;

    // A settle that ends by deadline begins; its id ends it.
    int Begin(Clock::time_point deadline);
    void End(int id);

    // Waits while a settle is under way, each no longer than its deadline and
    // a moment (a print system late to give up); true when none is left. A
    // settle that begins meanwhile is waited for as well.
    bool WaitForAll();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<int, Clock::time_point> m_running;   // id: deadline
    int m_lastId = 0;
};
