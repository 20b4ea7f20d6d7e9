/*
 * Maps serial numbers to job names and back, and settles a held job once its hand-over outcome is
 * known. A Taken job is released and any other is cancelled, and each answer from the print server
 * is logged with the job, the serial and the queue.
 */
#include "HeldLabelJobs.h"

#include "Log.h"

namespace {

using Clock = HeldLabelJobs::Clock;
using Handover = BoundedCall::Handover;

const std::string kJobNamePrefix = "Label ";

}  // namespace

std::string HeldLabelJobs::JobName(const std::string& serial)
{
    return kJobNamePrefix + serial;
}

std::string HeldLabelJobs::SerialOf(const std::string& jobName)
{
    // A name must be longer than the prefix and start with it, case included: "Label 123" gives
    // "123", while "Label " or "label 123" gives an empty string.
    if (jobName.size() <= kJobNamePrefix.size() || jobName.compare(0, kJobNamePrefix.size(), kJobNamePrefix) != 0)
        return std::string();
    return jobName.substr(kJobNamePrefix.size());
}

void HeldLabelJobs::Settle(PrintSystem& print, const PrintQueue& queue, const std::string& serial, int jobId,
                           Handover handover, Clock::time_point deadline)
{
    std::string reason;
    const char* sn = serial.c_str();
    const char* printer = queue.name.c_str();
    // Only Taken leads to a release; Declined and any other hand-over fall through to the cancel
    // below.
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
        // Reached only for an answer outside the three listed cases.
        return;
    }
    // The reason separates Declined from every other hand-over, which the log reports as accepted
    // after the wait ended.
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
