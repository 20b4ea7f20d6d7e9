/*
 * Keeps a worker thread's messages in a deque under one mutex, with a condition variable for
 * waiters. Post appends and wakes one waiter; Peek and Wait take from the front, so messages leave
 * in post order. Close flags the queue so posts fail and every waiter returns, and TakePending
 * drains what is left.
 */
#include "ThreadMessageQueue.h"

#include <chrono>
#include <iterator>

bool ThreadMessageQueue::Post(uint32_t message, std::unique_ptr<ThreadJob> job)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The refused job is freed as the unique_ptr parameter goes out of scope.
        if (m_closed)
            return false;
        m_queue.push_back(ThreadMessage{message, std::move(job)});
    }
    // Notified after the lock is released, so the woken waiter does not block on it at once.
    m_ready.notify_one();
    return true;
}

bool ThreadMessageQueue::Peek(ThreadMessage* out)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_queue.empty() || !out)
        return false;
    *out = std::move(m_queue.front());
    m_queue.pop_front();
    return true;
}

bool ThreadMessageQueue::Wait(ThreadMessage* out, int timeoutMs)
{
    if (!out)
        return false;
    std::unique_lock<std::mutex> lock(m_lock);
    const auto ready = [this] { return !m_queue.empty() || m_closed; };
    if (timeoutMs < 0)
        m_ready.wait(lock, ready);
    else
        m_ready.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    // After a close, queued messages are still handed out one by one; false only once the queue is
    // empty.
    if (m_queue.empty())
        return false;
    *out = std::move(m_queue.front());
    m_queue.pop_front();
    return true;
}

void ThreadMessageQueue::Close()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_closed = true;
    }
    m_ready.notify_all();
}

std::vector<ThreadMessage> ThreadMessageQueue::TakePending()
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<ThreadMessage> out(std::make_move_iterator(m_queue.begin()), std::make_move_iterator(m_queue.end()));
    m_queue.clear();
    return out;
}

size_t ThreadMessageQueue::Size() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_queue.size();
}
