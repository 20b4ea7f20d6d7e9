#include "JobSettles.h"

#include <algorithm>

namespace {

// How long past its deadline a settle is still waited for: libcups gives up a
// moment after a deadline, not at its very instant (it waits up to 1 s for the
// print server's go-ahead to a request begun just before it).
constexpr auto kGrace = std::chrono::milliseconds(1500);

}  // namespace

JobSettles& JobSettles::Process()
{
    static JobSettles* const settles = new JobSettles;
    return *settles;
}

int JobSettles::Begin(Clock::time_point deadline, const std::string& what)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int id = ++m_lastId;
    m_running[id] = Settle{deadline, what};
    m_changed.notify_all();
    return id;
}

void JobSettles::End(int id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_running.erase(id);
    m_changed.notify_all();
}

JobSettles::Wait JobSettles::WaitForAll()
{
    const Clock::time_point start = Clock::now();
    Wait wait;
    int lastSeen = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        Clock::time_point last = Clock::time_point::min();
        for (const auto& settle : m_running) {
            last = std::max(last, settle.second.deadline);
            if (settle.first > lastSeen) {
                wait.settles.push_back(settle.second.what);
                lastSeen = settle.first;
            }
        }
        if (m_running.empty())
            break;
        if (Clock::now() >= last + kGrace) {
            wait.allEnded = false;
            for (const auto& settle : m_running)
                wait.unfinished.push_back(settle.second.what);
            break;
        }
        m_changed.wait_until(lock, last + kGrace);
    }
    wait.took = Clock::now() - start;
    return wait;
}
