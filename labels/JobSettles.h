#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The settles of labels' jobs under way on helper threads: each job released
// or withdrawn after its label was booked. Each settle lasts until a deadline
// of its own at most. The end of the program waits for every one, so that a
// release under way reaches the print server.
class JobSettles {
public:
    using Clock = std::chrono::steady_clock;

    // What the end of the program waited for.
    struct Wait {
        bool allEnded = true;
        std::vector<std::string> settles;      // every settle under way while it waited, in the order they began
        std::vector<std::string> unfinished;   // those still under way when it gave up
        Clock::duration took{};
    };

    // The process's settles. Never destroyed: a helper may end a settle after
    // the program's static objects are gone.
    static JobSettles& Process();

    JobSettles() = default;
    JobSettles(const JobSettles&) = delete;
    JobSettles& operator=(const JobSettles&) = delete;

    // A settle of the job named by what, which ends by deadline, begins; its id ends it.
    int Begin(Clock::time_point deadline, const std::string& what);
    void End(int id);

    // Waits while a settle is under way, each no longer than its deadline and
    // a moment (a print system late to give up). A settle that begins
    // meanwhile is waited for as well.
    Wait WaitForAll();

private:
    struct Settle {
        Clock::time_point deadline;
        std::string what;
    };

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<int, Settle> m_running;   // by id, in the order they began
    int m_lastId = 0;
};
