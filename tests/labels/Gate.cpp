/*
 * A one-way latch: Open sets a locked flag and wakes every waiter, and nothing clears it.
 */
#include "Gate.h"

void Gate::Open()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_opened.notify_all();
}

bool Gate::WaitOpen(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_opened.wait_for(lock, timeout, [this] { return m_open; });
}
