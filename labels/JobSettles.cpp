#include "JobSettles.h"

#include <algorithm>

namespace {

// How long past its deadline a settle is still waited for: the print client
// gives up a moment after a deadline, not at its very instant.
constexpr auto kGrace = std::chrono::seconds(2);

}  // namespace

JobSettles& JobSettles::Process()
{
    static JobSettles* const settles = new JobSettles;
    return *settles;
}

int JobSettles::Begin(Clock::time_point deadline)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int id = ++m_lastId;
    m_running[id] = deadline;
    m_changed.notify_all();
    return id;
}

void JobSettles::End(int id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_running.erase(id);
    m_changed.notify_all();
}

bool JobSettles::WaitForAll()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_running.empty()) {
        Clock::time_point last = Clock::time_point::min();
        for (const auto& settle : m_running)
            last = std::max(last, settle.second);
        const Clock::time_point giveUp = last + kGrace;
        if (Clock::now() >= giveUp)
            return false;
        m_changed.wait_until(lock, giveUp);
    }
    return true;
}
