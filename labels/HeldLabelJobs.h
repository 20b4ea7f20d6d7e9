#pragma once

#include "BoundedCall.h"
#include "PrintSystem.h"

#include <chrono>
#include <string>

// The jobs of the station's labels while the print server holds them. A label's
// job goes over held and is settled by its print helper once the GUI thread has
// booked the label: released for a label booked as printed, else withdrawn.
// The jobs an earlier run left held (the station killed, or ended, before it
// settled them) are withdrawn at a later start (LeftLabelJobs). The station
// knows them as the held jobs of the name it gives them (JobName) sent as the
// user it prints as; nothing is added to a job to mark it. Each settle is one
// of JobSettles, for the end of the program to wait for; the log says what the
// print server did with each job.
class HeldLabelJobs {
public:
    using Clock = PrintSystem::Clock;

    // How long a helper tries to settle a job.
    static constexpr std::chrono::seconds kSettleWait{10};

    // The job name of a serial number's label.
    static std::string JobName(const std::string& serial);
    // The serial number of a label's job name; empty for a name that is not one.
    static std::string SerialOf(const std::string& jobName);

    // On the helper that handed the job over, after the hand-over: a Taken job
    // is released; a Declined one (its label no longer wanted when the print
    // server accepted it) or a Late one (accepted after the label's wait
    // ended) is withdrawn. A release that fails leaves a label booked as
    // printed unprinted, the lesser fault; a job that stays held is withdrawn at
    // the next start.
    static void Settle(PrintSystem& print, const PrintQueue& queue, const std::string& serial, int jobId,
                       BoundedCall::Handover handover, Clock::time_point deadline);
};
