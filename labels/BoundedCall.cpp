#include "BoundedCall.h"

#include "Log.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Shared by the caller and the helper; whichever lets go last frees it.
struct Rendezvous {
    std::mutex mutex;
    std::condition_variable changed;
    bool committed = false;
    bool returned = false;    // the work ended, with or without a commit
    bool abandoned = false;   // the caller stopped waiting
    bool decided = false;     // the caller answered a commit
    bool kept = false;
};

// The helpers that run. Never destroyed: a helper may end after the program's
// static objects are gone.
struct Helpers {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

Helpers& RunningHelpers()
{
    static Helpers* const helpers = new Helpers;
    return *helpers;
}

void HelperEnds()
{
    Helpers& helpers = RunningHelpers();
    std::lock_guard<std::mutex> lock(helpers.mutex);
    --helpers.running;
    helpers.ended.notify_all();
}

}  // namespace

BoundedCall::Handover BoundedCall::Run(Work work, Clock::time_point deadline, const Keep& keep)
{
    auto meet = std::make_shared<Rendezvous>();
    Helpers& helpers = RunningHelpers();
    {
        std::lock_guard<std::mutex> lock(helpers.mutex);
        ++helpers.running;
    }
    try {
        std::thread([meet, work = std::move(work)]() mutable {
            work([&meet] {
                std::unique_lock<std::mutex> lock(meet->mutex);
                if (meet->abandoned)
                    return Handover::Late;
                meet->committed = true;
                meet->changed.notify_all();
                // The caller saw the commit, so it answers at once.
                meet->changed.wait(lock, [&meet] { return meet->decided; });
                return meet->kept ? Handover::Taken : Handover::Declined;
            });
            // What the work holds goes before the helper counts as ended.
            work = nullptr;
            {
                std::lock_guard<std::mutex> lock(meet->mutex);
                meet->returned = true;
                meet->changed.notify_all();
            }
            HelperEnds();
        }).detach();
    } catch (const std::system_error& error) {
        HelperEnds();
        LogPrint(LOG_MAJOR, "BoundedCall: no helper thread could be started: %s", error.what());
        return Handover::Late;
    }
    std::unique_lock<std::mutex> lock(meet->mutex);
    meet->changed.wait_until(lock, deadline, [&meet] { return meet->committed || meet->returned; });
    if (!meet->committed) {
        meet->abandoned = true;
        return Handover::Late;
    }
    // keep may take locks of its own: the call's lock stays a leaf.
    lock.unlock();
    const bool kept = !keep || keep();
    lock.lock();
    meet->kept = kept;
    meet->decided = true;
    meet->changed.notify_all();
    return kept ? Handover::Taken : Handover::Declined;
}

bool BoundedCall::WaitForHelpers(Clock::time_point deadline)
{
    Helpers& helpers = RunningHelpers();
    std::unique_lock<std::mutex> lock(helpers.mutex);
    return helpers.ended.wait_until(lock, deadline, [&helpers] { return helpers.running == 0; });
}
