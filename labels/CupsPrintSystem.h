#pragma once

#include "CupsClient.h"
#include "PrintSystem.h"

// The operating system's print server through libcups: each call is one
// connection of its own (CupsClient), which ends at the call's deadline.
class CupsPrintSystem : public PrintSystem {
public:
    // now: the clock the deadlines are read on (a test's, to put a deadline
    // behind an answer at will).
    explicit CupsPrintSystem(CupsClient::Now now = &Clock::now);

    bool DefaultQueue(Clock::time_point deadline, PrintQueue* queue, std::string* reason) override;
    bool Submit(Clock::time_point deadline, const PrintQueue& queue, const PrintDocument& doc, int* jobId,
                std::string* reason) override;
    JobAnswer Release(Clock::time_point deadline, const PrintQueue& queue, int jobId, std::string* reason) override;
    JobAnswer Cancel(Clock::time_point deadline, const PrintQueue& queue, int jobId, std::string* reason) override;
    bool HeldJobs(Clock::time_point deadline, const PrintQueue& queue, std::vector<HeldJob>* jobs,
                  std::string* reason) override;

private:
    const CupsClient::Now m_now;
};
