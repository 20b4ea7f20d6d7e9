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

}  // namespace

bool BoundedCall::Run(Work work, Clock::time_point deadline)
{
    auto meet = std::make_shared<Rendezvous>();
    try {
        std::thread([meet, work = std::move(work)] {
            work([&meet] {
                std::lock_guard<std::mutex> lock(meet->mutex);
                if (meet->abandoned)
                    return false;
                meet->committed = true;
                meet->changed.notify_all();
                return true;
            });
            std::lock_guard<std::mutex> lock(meet->mutex);
            meet->returned = true;
            meet->changed.notify_all();
        }).detach();
    } catch (const std::system_error& error) {
        LogPrint(LOG_MAJOR, "BoundedCall: no helper thread could be started: %s", error.what());
        return false;
    }
    std::unique_lock<std::mutex> lock(meet->mutex);
    meet->changed.wait_until(lock, deadline, [&meet] { return meet->committed || meet->returned; });
    if (!meet->committed)
        meet->abandoned = true;
    return meet->committed;
}
