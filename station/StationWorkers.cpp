/*
 * Runs each station worker body on its own thread, kept in slots indexed by Worker, and shares one
 * mutex and condition variable between the run flag, the per-worker stop requests and the nudges.
 * Start's thread marks its slot ended when the body returns and then wakes the hand-off queue.
 * Join keeps running the queue's RunUntil until that mark, and only then joins the thread. Each
 * sleep waits on the shared condition variable and returns early when its own condition turns
 * true.
 */
#include "StationWorkers.h"

#include "HandOffQueue.h"
#include "Log.h"

#include <chrono>

StationWorkers::StationWorkers(HandOffQueue* handOffs) : m_handOffs(handOffs) {}

// The run flag clears first so that every sleeping worker wakes at once; Join with warnMs 0 then
// waits on each worker without logging a warning.
StationWorkers::~StationWorkers()
{
    SetRunFlag(false);
    for (int w = 0; w < WorkerCount; ++w) {
        RequestStop(Worker(w));
        Join(Worker(w), 0);
    }
}

const char* StationWorkers::Name(Worker worker)
{
    switch (worker) {
    case Search: return "search";
    case StreamTest: return "stream-test";
    case Aux: return "auxiliary";
    case IdService: return "ID-service";
    default: return "?";
    }
}

void StationWorkers::SetRunFlag(bool on)
{
    {
        // Setting the flag under m_waitLock keeps a waiter from testing the old value and then
        // blocking after the notify has already gone out.
        std::lock_guard<std::mutex> guard(m_waitLock);
        m_run.store(on);
    }
    m_wake.notify_all();
}

bool StationWorkers::SleepWhileRunning(int ms)
{
    std::unique_lock<std::mutex> lock(m_waitLock);
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_run.load(); });
    return m_run.load();
}

// A negative ms waits with no timeout. The nudge is cleared on the way out, so one Nudge ends only
// one rest. An invalid worker falls back to a plain sleep.
bool StationWorkers::RestUntilNudged(Worker worker, int ms)
{
    if (!Valid(worker))
        return SleepWhileRunning(ms);
    bool& nudged = m_slots[worker].nudged;
    std::unique_lock<std::mutex> lock(m_waitLock);
    const auto woken = [&] { return nudged || !m_run.load(); };
    if (ms < 0)
        m_wake.wait(lock, woken);
    else
        m_wake.wait_for(lock, std::chrono::milliseconds(ms), woken);
    nudged = false;
    return m_run.load();
}

void StationWorkers::Nudge(Worker worker)
{
    if (!Valid(worker))
        return;
    {
        std::lock_guard<std::mutex> guard(m_waitLock);
        m_slots[worker].nudged = true;
    }
    m_wake.notify_all();
}

bool StationWorkers::Start(Worker worker, std::function<void()> body)
{
    if (!Valid(worker))
        return false;
    Slot& slot = m_slots[worker];
    // A thread counts as joinable until Join, even after its body has returned, so a restart needs
    // a Join first.
    if (slot.thread.joinable()) {
        LogPrint(LOG_GENERAL, "StationWorkers::Start() the %s thread is still alive, no second one is started",
                 Name(worker));
        return false;
    }
    slot.ended.store(false);
    slot.stop.store(false);
    // Aux and IdService get a new queue on each start, so a queue that RequestStop closed is not
    // used again.
    if (worker == Aux || worker == IdService)
        slot.queue = std::make_shared<ThreadMessageQueue>();
    HandOffQueue* handOffs = m_handOffs;
    std::atomic<bool>* ended = &slot.ended;
    // The ended flag is set before Wake, so a RunUntil that Wake stirs already sees it. The
    // pointer refers into m_slots, which the destructor joins before it goes away.
    slot.thread = std::thread([body = std::move(body), handOffs, ended] {
        body();
        ended->store(true);
        if (handOffs)
            handOffs->Wake();
    });
    return true;
}

bool StationWorkers::IsAlive(Worker worker) const
{
    return Valid(worker) && m_slots[worker].thread.joinable();
}

void StationWorkers::RequestStop(Worker worker)
{
    if (!Valid(worker))
        return;
    {
        std::lock_guard<std::mutex> guard(m_waitLock);
        m_slots[worker].stop.store(true);
    }
    if (m_slots[worker].queue)
        m_slots[worker].queue->Close();
    m_wake.notify_all();
}

void StationWorkers::Join(Worker worker, int warnMs)
{
    if (!IsAlive(worker))
        return;
    Slot& slot = m_slots[worker];
    auto ended = [&slot] { return slot.ended.load(); };
    if (m_handOffs) {
        // For warnMs 3000, hand-offs run for up to 3000 ms; if the body is still running, a line
        // is logged and the wait goes on with no limit.
        if (warnMs <= 0 || !m_handOffs->RunUntil(ended, warnMs)) {
            if (warnMs > 0)
                LogPrint(LOG_GENERAL, "StationWorkers::Join() the %s thread still runs after %d ms, waiting on",
                         Name(worker), warnMs);
            m_handOffs->RunUntil(ended);
        }
    }
    slot.thread.join();
}

bool StationWorkers::StopRequested(Worker worker) const
{
    return !Valid(worker) || m_slots[worker].stop.load();
}

bool StationWorkers::SleepUnlessStopped(Worker worker, int ms)
{
    std::unique_lock<std::mutex> lock(m_waitLock);
    // The sense is the opposite of SleepWhileRunning: this returns true when a stop was requested
    // and false once the full ms has passed.
    return m_wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return StopRequested(worker); });
}

ThreadMessageQueue* StationWorkers::Queue(Worker worker) const
{
    return Valid(worker) ? m_slots[worker].queue.get() : nullptr;
}
