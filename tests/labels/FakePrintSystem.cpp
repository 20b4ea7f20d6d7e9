/*
 * Stands in for the print server: every document submitted becomes a job in one vector, and the
 * PrintSystem calls are answered from those jobs under one mutex. The three Set… switches make a
 * call fail with the stored reason, and an empty reason makes it succeed again. Each overridden
 * call first runs the optional on-call hook outside the lock. A job's id is its position in the
 * vector plus one, which is how Settle finds it. Every change to the jobs notifies m_changed,
 * which wakes WaitUntilNoneHeld.
 */
#include "FakePrintSystem.h"

#include "PdfRaster.h"

FakePrintSystem::FakePrintSystem(int dpi, const std::string& queue)
    : m_dpi(dpi), m_queue(queue)
{
}

void FakePrintSystem::SetNoQueue(const std::string& reason)
{
    // The helper threads read these fields inside the calls, so each setter takes the same lock.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_noQueue = reason;
}

void FakePrintSystem::SetRefusal(const std::string& reason)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refusal = reason;
}

void FakePrintSystem::SetReleaseFailure(const std::string& reason)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_releaseFailure = reason;
}

void FakePrintSystem::SetOnCall(std::function<void(const char*)> onCall)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_onCall = std::move(onCall);
}

std::vector<FakePrintSystem::Job> FakePrintSystem::Jobs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A copy is returned, so the test can go through it while helper threads keep adding jobs.
    return m_jobs;
}

int FakePrintSystem::Attempts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_attempts;
}

QImage FakePrintSystem::Page(const Job& job, QString* error) const
{
    QString why;
    // The rasteriser's message is passed on whether or not a page came out; error may be null.
    const QImage page = RasterisePdf(QByteArray::fromStdString(job.doc.pdf), m_dpi, &why);
    if (error)
        *error = why;
    return page;
}

QImage FakePrintSystem::LastPage(QString* error) const
{
    // Jobs() takes the lock itself and returns a copy, so the PDF is rasterised without holding
    // the mutex.
    const std::vector<Job> jobs = Jobs();
    if (jobs.empty()) {
        if (error)
            *error = "no job was taken";
        return QImage();
    }
    return Page(jobs.back(), error);
}

bool FakePrintSystem::WaitUntilNoneHeld(int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is checked before any wait, so this returns true at once when no job is held,
    // including when there are none. It returns false only if a job is still held when the timeout
    // ends.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] {
        for (const Job& job : m_jobs) {
            if (job.state == State::Held)
                return false;
        }
        return true;
    });
}

void FakePrintSystem::Called(const char* call) const
{
    std::function<void(const char*)> onCall;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The hook is copied under the lock and run after releasing it. A hook that blocks, such
        // as one waiting at a gate, therefore does not keep the test or the other calls from the
        // mutex.
        onCall = m_onCall;
    }
    if (onCall)
        onCall(call);
}

bool FakePrintSystem::DefaultQueue(Clock::time_point, PrintQueue* queue, std::string* reason)
{
    Called("DefaultQueue");
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_noQueue.empty()) {
        *reason = m_noQueue;
        return false;
    }
    queue->name = m_queue;
    queue->uri = "ipp://localhost/printers/" + m_queue;
    queue->resource = "/printers/" + m_queue;
    queue->dpi = m_dpi;
    return true;
}

bool FakePrintSystem::Submit(Clock::time_point, const PrintQueue& queue, const PrintDocument& doc, int* jobId,
                             std::string* reason)
{
    Called("Submit");
    std::lock_guard<std::mutex> lock(m_mutex);
    // The counter goes up before the refusal check, so Attempts counts refused submissions that
    // Jobs never shows.
    ++m_attempts;
    if (!m_refusal.empty()) {
        *reason = m_refusal;
        return false;
    }
    Job job;
    // Ids run 1, 2, 3… in push order, shared with AddHeldJob; Settle depends on id − 1 being the
    // index.
    job.id = int(m_jobs.size()) + 1;
    job.queue = queue.name;
    job.doc = doc;
    // Only a held job can later move, through Release or Cancel; Settle never changes a Printing
    // job.
    job.state = doc.held ? State::Held : State::Printing;
    job.taken = Clock::now();
    m_jobs.push_back(job);
    *jobId = job.id;
    m_changed.notify_all();
    return true;
}

JobAnswer FakePrintSystem::Release(Clock::time_point, const PrintQueue&, int jobId, std::string* reason)
{
    Called("Release");
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // This lock is released before Settle takes it again; std::mutex is not recursive.
        if (!m_releaseFailure.empty()) {
            *reason = m_releaseFailure;
            return JobAnswer::Refused;
        }
    }
    // Release of a job that is not held, or of an unknown id, is refused by Settle as "job N
    // cannot be released".
    return Settle(jobId, State::Held, State::Printing, "released", reason);
}

JobAnswer FakePrintSystem::Cancel(Clock::time_point, const PrintQueue&, int jobId, std::string* reason)
{
    Called("Cancel");
    return Settle(jobId, State::Held, State::Cancelled, "withdrawn", reason);
}

bool FakePrintSystem::HeldJobs(Clock::time_point, const PrintQueue&, std::vector<HeldJob>* jobs, std::string*)
{
    Called("HeldJobs");
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Job& job : m_jobs) {
        if (job.state != State::Held)
            continue;
        // Ages count in whole seconds. A job added with ageS 3600 and listed 5 s later reports
        // 3605, while -1 stays -1. A held job that came through Submit has ageWhenTakenS 0, so its
        // age starts at submission.
        const auto since = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - job.taken);
        jobs->push_back(HeldJob{job.id, job.doc.title, job.host, job.fromThisHost,
                                job.ageWhenTakenS < 0 ? -1 : job.ageWhenTakenS + int(since.count())});
    }
    return true;
}

int FakePrintSystem::AddHeldJob(const std::string& name, int ageS, bool fromThisHost)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Job job;
    job.id = int(m_jobs.size()) + 1;
    job.queue = m_queue;
    job.doc.title = name;
    job.doc.held = true;
    job.state = State::Held;
    job.taken = Clock::now();
    job.ageWhenTakenS = ageS;
    job.host = fromThisHost ? "localhost" : "assembly-2";
    job.fromThisHost = fromThisHost;
    m_jobs.push_back(job);
    m_changed.notify_all();
    return job.id;
}

JobAnswer FakePrintSystem::Settle(int jobId, State from, State to, const char* done, std::string* reason)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The range check comes before indexing: id 0 or an id past the end is refused. A job in any
    // state other than from is refused too.
    if (jobId < 1 || jobId > int(m_jobs.size()) || m_jobs[size_t(jobId - 1)].state != from) {
        *reason = "job " + std::to_string(jobId) + " cannot be " + done;
        return JobAnswer::Refused;
    }
    m_jobs[size_t(jobId - 1)].state = to;
    m_changed.notify_all();
    return JobAnswer::Done;
}
