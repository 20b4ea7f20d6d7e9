/*
 * Adapts the PrintSystem interface to libcups by building a fresh CupsClient for each call from
 * that call's deadline and the clock stored at construction, forwarding the arguments unchanged
 * and returning the client's answer; no connection outlives a call, so calls share only the clock.
 */
#include "CupsPrintSystem.h"

CupsPrintSystem::CupsPrintSystem(CupsClient::Now now)
    : m_now(std::move(now))
{
}

bool CupsPrintSystem::DefaultQueue(Clock::time_point deadline, PrintQueue* queue, std::string* reason)
{
    // The client is a temporary and is destroyed as soon as its answer is returned.
    return CupsClient(deadline, m_now).DefaultQueue(queue, reason);
}

bool CupsPrintSystem::Submit(Clock::time_point deadline, const PrintQueue& queue, const PrintDocument& doc, int* jobId,
                             std::string* reason)
{
    return CupsClient(deadline, m_now).Submit(queue, doc, jobId, reason);
}

JobAnswer CupsPrintSystem::Release(Clock::time_point deadline, const PrintQueue& queue, int jobId, std::string* reason)
{
    return CupsClient(deadline, m_now).Release(queue, jobId, reason);
}

JobAnswer CupsPrintSystem::Cancel(Clock::time_point deadline, const PrintQueue& queue, int jobId, std::string* reason)
{
    return CupsClient(deadline, m_now).Cancel(queue, jobId, reason);
}

bool CupsPrintSystem::HeldJobs(Clock::time_point deadline, const PrintQueue& queue, std::vector<HeldJob>* jobs,
                               std::string* reason)
{
    return CupsClient(deadline, m_now).HeldJobs(queue, jobs, reason);
}
