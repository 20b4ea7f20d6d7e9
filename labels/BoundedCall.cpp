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

bool BoundedCall::Run(Work work, Clock::time_point deadline)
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
                std::lock_guard<std::mutex> lock(meet->mutex);
                if (meet->abandoned)
                    return false;
                meet->committed = true;
                meet->changed.notify_all();
                return true;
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
        return false;
    }
    std::unique_lock<std::mutex> lock(meet->mutex);
    meet->changed.wait_until(lock, deadline, [&meet] { return meet->committed || meet->returned; });
    if (!meet->committed)
        meet->abandoned = true;
    return meet->committed;
}

bool BoundedCall::WaitForHelpers(Clock::time_point deadline)
{
    Helpers& helpers = RunningHelpers();
    std::unique_lock<std::mutex> lock(helpers.mutex);
    return helpers.ended.wait_until(lock, deadline, [&helpers] { return helpers.running == 0; });
}
