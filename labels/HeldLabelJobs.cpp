#include "HeldLabelJobs.h"

#include "JobSettles.h"
#include "Log.h"

#include <algorithm>
#include <vector>

namespace {

using Clock = HeldLabelJobs::Clock;
using Handover = BoundedCall::Handover;

const std::string kJobNamePrefix = "Label ";

// A job the station named for one of its labels (JobName).
bool IsLabelJob(const HeldJob& job)
{
    return job.name.size() > kJobNamePrefix.size() && job.name.compare(0, kJobNamePrefix.size(), kJobNamePrefix) == 0;
}

void WithdrawLeftJob(PrintSystem& print, const PrintQueue& queue, const HeldJob& job, Clock::time_point deadline)
{
    std::string reason;
    const char* sn = job.name.c_str() + kJobNamePrefix.size();
    const char* printer = queue.name.c_str();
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

}  // namespace

std::string HeldLabelJobs::JobName(const std::string& serial)
{
    return kJobNamePrefix + serial;
}

void HeldLabelJobs::Settle(PrintSystem& print, const PrintQueue& queue, const std::string& serial, int jobId,
                           Handover handover, Clock::time_point deadline)
{
    std::string reason;
    const char* sn = serial.c_str();
    const char* printer = queue.name.c_str();
    if (handover == Handover::Taken) {
        switch (print.Release(deadline, queue, jobId, &reason)) {
        case JobAnswer::Done:
            LogPrint(LOG_INFO, "LabelPrinter: job %d of SN=%s released on %s", jobId, sn, printer);
            return;
        case JobAnswer::Refused:
            LogPrint(LOG_MAJOR, "LabelPrinter: the label of SN=%s was booked as printed, but its job %d on %s was "
                                "not released and does not print: %s",
                     sn, jobId, printer, reason.c_str());
            return;
        case JobAnswer::Unanswered:
            LogPrint(LOG_MAJOR, "LabelPrinter: the label of SN=%s was booked as printed; whether its job %d on %s "
                                "was released is unknown, %s (a job still held is withdrawn at the next start)",
                     sn, jobId, printer, reason.c_str());
            return;
        }
        return;
    }
    const char* why = handover == Handover::Declined ? "its label was no longer wanted when the print server took it"
                                                     : "it was accepted after the wait ended";
    switch (print.Cancel(deadline, queue, jobId, &reason)) {
    case JobAnswer::Done:
        LogPrint(LOG_GENERAL, "LabelPrinter: job %d of SN=%s on %s withdrawn, %s", jobId, sn, printer, why);
        return;
    case JobAnswer::Refused:
        LogPrint(LOG_MAJOR, "LabelPrinter: job %d of SN=%s on %s (%s) could not be withdrawn and stays held until "
                            "the next start: %s",
                 jobId, sn, printer, why, reason.c_str());
        return;
    case JobAnswer::Unanswered:
        LogPrint(LOG_MAJOR, "LabelPrinter: whether job %d of SN=%s on %s (%s) was withdrawn is unknown, %s (a job "
                            "still held is withdrawn at the next start)",
                 jobId, sn, printer, why, reason.c_str());
        return;
    }
}

void HeldLabelJobs::WithdrawLeft(PrintSystem& print, const std::atomic<bool>& labelSent)
{
    const auto deadline = Clock::now() + kSettleWait;
    JobSettles& settles = JobSettles::Process();
    const int settle = settles.Begin(deadline);
    std::string reason;
    PrintQueue queue;
    std::vector<HeldJob> held;
    if (!print.DefaultQueue(deadline, &queue, &reason) || !print.HeldJobs(deadline, queue, &held, &reason)) {
        LogPrint(LOG_GENERAL, "LabelPrinter: the label jobs an earlier run may have left held were not looked for: %s",
                 reason.c_str());
    } else if (labelSent.load()) {
        LogPrint(LOG_GENERAL, "LabelPrinter: the jobs held on %s were listed only after this run's first label "
                              "went out; label jobs an earlier run left there stay held",
                 queue.name.c_str());
    } else {
        held.erase(std::remove_if(held.begin(), held.end(), [](const HeldJob& job) { return !IsLabelJob(job); }),
                   held.end());
        for (const HeldJob& job : held)
            WithdrawLeftJob(print, queue, job, deadline);
        LogPrint(LOG_INFO, "LabelPrinter: %d label job(s) left held by an earlier run found on %s",
                 int(held.size()), queue.name.c_str());
    }
    settles.End(settle);
}

