#pragma once

#include "PrintSystem.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

// The look, at the station's start, for the label jobs a run that is no longer
// there left held on the default queue, and their withdrawal.
//
// Another station may print to the same queue as the same user, and it holds
// each of its jobs for a while before it releases it. So a held job of the
// station's labels is withdrawn only when it is older, by the print server's
// own clock, than any live station holds one (oldEnough), and only when it
// came from this machine: a job from another host is never touched. A job too
// young at the first look is looked at again once it is old enough, in a
// listing made right before its withdrawal; one its station has settled
// meanwhile is left alone. Only jobs of the first listing are looked at again,
// and that listing counts only when it came before this run's first label
// went out (labelSent): this run's own jobs are never withdrawn here.
//
// The look runs on a detached helper thread. The end of the program does not
// wait for it: Stop ends its waits at once and no exchange with the print
// server begins after it; one under way ends by its own deadline, and may
// outlive the program's end (it touches only what it owns, this object, the
// log and the print system, by shared pointer). A job that stays held waits
// for a later start.
class LeftLabelJobs {
public:
    using Clock = PrintSystem::Clock;

    // What one look (a listing and the withdrawals it leads to) may take.
    static constexpr std::chrono::seconds kLookWait{10};
    // Beyond the longest a live station holds a job: libcups' waits past a
    // deadline, the print server's whole seconds and a busy machine.
    static constexpr std::chrono::seconds kMargin{10};

    // Starts the look on a helper thread and returns at once. A job is
    // withdrawn once it is longestHold + kMargin old.
    static std::shared_ptr<LeftLabelJobs> Start(std::shared_ptr<PrintSystem> system,
                                                std::shared_ptr<const std::atomic<bool>> labelSent,
                                                std::chrono::seconds longestHold);

    explicit LeftLabelJobs(std::chrono::seconds oldEnough);
    LeftLabelJobs(const LeftLabelJobs&) = delete;
    LeftLabelJobs& operator=(const LeftLabelJobs&) = delete;

    // Ends the look; returns at once.
    void Stop();

private:
    struct Young;

    void Run(PrintSystem& print, const std::atomic<bool>& labelSent);
    bool FirstLook(PrintSystem& print, const std::atomic<bool>& labelSent, PrintQueue* queue,
                   std::vector<Young>* young);
    bool LookAgain(PrintSystem& print, const PrintQueue& queue, std::vector<Young>* young);
    void Withdraw(PrintSystem& print, const PrintQueue& queue, const HeldJob& job, Clock::time_point deadline);
    Clock::time_point DueAt(Clock::time_point now, int ageS) const;
    // Waits until the time comes; false once stopped.
    bool WaitUntil(Clock::time_point when);
    bool Stopped();

    const std::chrono::seconds m_oldEnough;
    std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_stopped = false;
};
