/*
 * Looks, at start-up, for label jobs an earlier run left held on the default queue, and withdraws
 * those that came from this machine and are old enough by the print server's clock. Start builds
 * the object with oldEnough = longestHold + kMargin and hands Run to a BoundedCall helper that
 * holds its own shared pointers to the object, the print system and the labelSent flag. Run makes
 * one FirstLook listing, which withdraws old jobs at once and keeps young ones with a due time. It
 * then sleeps until the earliest due time and settles the due jobs with a fresh listing in
 * LookAgain, until none remain, Stop is called or a listing fails. Stop, Stopped and WaitUntil
 * share m_stopped under m_mutex, and every exchange with the print server checks Stopped first.
 */
#include "LeftLabelJobs.h"

#include "BoundedCall.h"
#include "HeldLabelJobs.h"
#include "Log.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Clock = LeftLabelJobs::Clock;

// A job the print server keeps counting too young after this many looks (its
// clock set back, say) is left to a later start.
constexpr int kMostLooks = 3;

// Linear search by id; the pointer goes into jobs and is valid only while that vector lives
// unchanged; nullptr when no job has the id.
const HeldJob* FindJob(const std::vector<HeldJob>& jobs, int id)
{
    const auto found = std::find_if(jobs.begin(), jobs.end(), [id](const HeldJob& job) { return job.id == id; });
    return found == jobs.end() ? nullptr : &*found;
}

}  // namespace

// A job of the first listing too young to be withdrawn yet.
struct LeftLabelJobs::Young {
    HeldJob job;
    Clock::time_point due;   // when it is old enough, by our clock
    // Listings that found the job young; the first look counts as 1, so LookAgain may reschedule
    // it twice and drops it when the third relisting still finds it young.
    int looks = 1;
};

std::shared_ptr<LeftLabelJobs> LeftLabelJobs::Start(std::shared_ptr<PrintSystem> system,
                                                    std::shared_ptr<const std::atomic<bool>> labelSent,
                                                    std::chrono::seconds longestHold)
{
    // With longestHold 30 s and kMargin 10 s, a job is withdrawn only once the server calls it at
    // least 40 s old. The object exists even without a print system, so the caller always has
    // something to Stop.
    auto look = std::make_shared<LeftLabelJobs>(longestHold + kMargin);
    // Without a print system nothing is looked for; the returned object never runs.
    if (!system)
        return look;
    // Nobody waits for it: the helper goes on alone at once.
    BoundedCall::Run([look, system, labelSent](const BoundedCall::Commit&) { look->Run(*system, *labelSent); },
                     Clock::now());
    // The lambda captures look, system and labelSent by value, so they stay alive while it runs
    // even after the caller drops its own pointers.
    return look;
}

LeftLabelJobs::LeftLabelJobs(std::chrono::seconds oldEnough)
    : m_oldEnough(oldEnough)
{
}

void LeftLabelJobs::Stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Setting the flag under the mutex before notifying means a waiter in WaitUntil either sees it
    // in its predicate or is woken; it cannot miss it between its check and its sleep.
    m_stopped = true;
    m_stop.notify_all();
}

bool LeftLabelJobs::Stopped()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopped;
}

bool LeftLabelJobs::WaitUntil(Clock::time_point when)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // wait_until with a predicate returns the predicate: true when stopped (woken or at the
    // deadline), false when the time came without a stop; negated, true means go on. Spurious
    // wakeups are rechecked.
    return !m_stop.wait_until(lock, when, [this] { return m_stopped; });
}

void LeftLabelJobs::Run(PrintSystem& print, const std::atomic<bool>& labelSent)
{
    PrintQueue queue;
    std::vector<Young> young;
    if (!FirstLook(print, labelSent, &queue, &young))
        return;
    // Called only while young is not empty (the loop tests that first), so min_element never
    // returns end.
    auto earliest = [&young] {
        return std::min_element(young.begin(), young.end(),
                                [](const Young& a, const Young& b) { return a.due < b.due; })
            ->due;
    };
    // Each pass sleeps to the earliest due time, then LookAgain settles every job due by then with
    // one listing; the loop ends when all are settled, on Stop, or when LookAgain returns false.
    while (!young.empty() && WaitUntil(earliest()) && LookAgain(print, queue, &young)) {
    }
    // Only a stop is logged here; a failed relisting has already logged its own message.
    if (!young.empty() && Stopped())
        LogPrint(LOG_GENERAL, "LabelPrinter: the station ended before %d held label job(s) on %s were old enough to "
                              "be withdrawn; a job still held then waits for a later start",
                 int(young.size()), queue.name.c_str());
}

bool LeftLabelJobs::FirstLook(PrintSystem& print, const std::atomic<bool>& labelSent, PrintQueue* queue,
                              std::vector<Young>* young)
{
    // One deadline for the whole first look: both requests and every withdrawal they lead to share
    // kLookWait.
    const auto deadline = Clock::now() + kLookWait;
    std::string reason;
    std::vector<HeldJob> held;
    // Stopped is checked before each request so none starts after Stop; the && chain skips
    // HeldJobs when DefaultQueue fails.
    const bool listed = !Stopped() && print.DefaultQueue(deadline, queue, &reason) && !Stopped()
        && print.HeldJobs(deadline, *queue, &held, &reason);
    if (!listed) {
        // An empty reason is taken as a stop that came before any request failed.
        LogPrint(LOG_GENERAL, "LabelPrinter: the label jobs an earlier run may have left held were not looked for: %s",
                 reason.empty() ? "the station ended first" : reason.c_str());
        return false;
    }
    // Read after the listing: if this run's first label went out before or during it, the listing
    // may hold this run's own held jobs, so none of it is acted on.
    if (labelSent.load()) {
        LogPrint(LOG_GENERAL, "LabelPrinter: the jobs held on %s were listed only after this run's first label "
                              "went out; label jobs an earlier run left there stay held",
                 queue->name.c_str());
        return false;
    }
    const char* printer = queue->name.c_str();
    int left = 0;
    for (const HeldJob& job : held) {
        // An empty serial marks a job that is not one of the station's labels; it is skipped
        // without a log.
        const std::string serial = HeldLabelJobs::SerialOf(job.name);
        if (serial.empty())
            continue;
        // The order matters: a job from another host is never touched, one without an age is left,
        // and only a job from this host with a known age is withdrawn or scheduled.
        if (!job.fromThisHost) {
            LogPrint(LOG_INFO, "LabelPrinter: job %d of SN=%s on %s came from %s, not from this machine; it is left "
                               "held",
                     job.id, serial.c_str(), printer, job.host.empty() ? "an unnamed host" : job.host.c_str());
        } else if (job.ageS < 0) {
            LogPrint(LOG_INFO, "LabelPrinter: the print server did not tell the age of job %d of SN=%s on %s; it is "
                               "left held",
                     job.id, serial.c_str(), printer);
        } else if (job.ageS >= m_oldEnough.count()) {
            Withdraw(print, *queue, job, deadline);
            // Counts the old-enough jobs found, whatever Cancel answered.
            ++left;
        } else {
            // With oldEnough 40 s, a job the server calls 25 s old is due at now + 40 - 24 = 16 s
            // by our clock.
            young->push_back({job, DueAt(Clock::now(), job.ageS)});
        }
    }
    LogPrint(LOG_INFO, "LabelPrinter: %d label job(s) left held by an earlier run found on %s", left, printer);
    if (!young->empty())
        LogPrint(LOG_INFO, "LabelPrinter: %d held label job(s) on %s are younger than %d s, the age a live station's "
                           "job never reaches; each is looked at again once it is that old",
                 int(young->size()), printer, int(m_oldEnough.count()));
    // True even when no job is young; Run's loop then ends at once.
    return true;
}

// Looks again at the jobs that are old enough by now, in a listing made for it:
// one its station released or withdrew meanwhile is no longer held.
bool LeftLabelJobs::LookAgain(PrintSystem& print, const PrintQueue& queue, std::vector<Young>* young)
{
    // Each relisting gets its own fresh deadline for the listing and the withdrawals after it.
    const auto deadline = Clock::now() + kLookWait;
    std::string reason;
    std::vector<HeldJob> held;
    if (Stopped())
        return false;
    if (!print.HeldJobs(deadline, queue, &held, &reason)) {
        LogPrint(LOG_MAJOR, "LabelPrinter: %d held label job(s) on %s could not be looked at again: %s; a job still "
                            "held waits for a later start",
                 int(young->size()), queue.name.c_str(), reason.c_str());
        return false;
    }
    const auto now = Clock::now();
    // Only jobs whose due time has passed are decided here; the rest wait for a later pass. erase
    // returns the next element, so the loop does not skip one.
    for (auto it = young->begin(); it != young->end();) {
        if (it->due > now) {
            ++it;
            continue;
        }
        const std::string serial = HeldLabelJobs::SerialOf(it->job.name);
        const HeldJob* job = FindJob(held, it->job.id);
        // A job gone from the listing, or whose id now carries another name, is not the job first
        // seen, so nothing is cancelled.
        if (!job || job->name != it->job.name) {
            LogPrint(LOG_INFO, "LabelPrinter: job %d of SN=%s on %s is no longer held: its station settled it", it->job.id,
                     serial.c_str(), queue.name.c_str());
            it = young->erase(it);
        } else if (job->ageS >= m_oldEnough.count()) {
            Withdraw(print, queue, *job, deadline);
            it = young->erase(it);
        } else if (++it->looks > kMostLooks) {
            LogPrint(LOG_GENERAL, "LabelPrinter: job %d of SN=%s on %s is still younger than %d s by the print "
                                  "server's clock; it is left held",
                     job->id, serial.c_str(), queue.name.c_str(), int(m_oldEnough.count()));
            it = young->erase(it);
        } else {
            // Rescheduled from its new age; an age not told (negative) counts as 0, so the job is
            // due oldEnough + 1 s later.
            it->due = DueAt(now, std::max(job->ageS, 0));
            ++it;
        }
    }
    // True keeps Run's loop going; it ends by itself once young is empty.
    return true;
}

// When a job of ageS by the print server's clock, listed at now, is old
// enough by ours. The server counts whole seconds: one more makes sure.
Clock::time_point LeftLabelJobs::DueAt(Clock::time_point now, int ageS) const
{
    // With oldEnough 40 s, ageS 0 gives now + 41 s and ageS 40 gives now + 1 s.
    return now + m_oldEnough - std::chrono::seconds(ageS - 1);
}

void LeftLabelJobs::Withdraw(PrintSystem& print, const PrintQueue& queue, const HeldJob& job,
                             Clock::time_point deadline)
{
    // No cancel starts after Stop, even partway through a listing's withdrawals.
    if (Stopped())
        return;
    std::string reason;
    const std::string serial = HeldLabelJobs::SerialOf(job.name);
    const char* sn = serial.c_str();
    const char* printer = queue.name.c_str();
    // Each answer logs and returns; Unanswered is logged as unknown because the cancel may still
    // have taken effect.
    switch (print.Cancel(deadline, queue, job.id, &reason)) {
    case JobAnswer::Done:
        LogPrint(LOG_GENERAL, "LabelPrinter: job %d of SN=%s on %s, left held by an earlier run, withdrawn", job.id,
                 sn, printer);
        return;
    case JobAnswer::Refused:
        LogPrint(LOG_MAJOR, "LabelPrinter: job %d of SN=%s on %s, left held by an earlier run, could not be "
                            "withdrawn: %s",
                 job.id, sn, printer, reason.c_str());
        return;
    case JobAnswer::Unanswered:
        LogPrint(LOG_MAJOR, "LabelPrinter: whether job %d of SN=%s on %s, left held by an earlier run, was withdrawn "
                            "is unknown, %s",
                 job.id, sn, printer, reason.c_str());
        return;
    }
}
