#pragma once

#include "PrintSystem.h"

#include <QImage>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

// A print system of the test's own in place of the print server: one default
// queue of a given resolution that keeps every document handed to it, so a test
// sees what the station would submit (the PDF, its page size, the copies) and
// can render the page as a printer of that resolution would print it.
//
// Its calls come on the label printer's helper threads; everything is under
// one lock, and the test reads after PrintLabel has returned.
class FakePrintSystem : public PrintSystem {
public:
    enum class State { Held, Printing, Cancelled };
    struct Job {
        int id = 0;
        std::string queue;
        PrintDocument doc;
        State state = State::Printing;
        Clock::time_point taken;      // when the print server took it
        int ageWhenTakenS = 0;        // its age then, for a job handed over before the test; -1: never told
        std::string host = "localhost";
        bool fromThisHost = true;
    };
    // A job an earlier run handed over long ago.
    static constexpr int kLongAgoS = 3600;

    explicit FakePrintSystem(int dpi, const std::string& queue = "label");

    // The default queue cannot be found, with this reason (empty: it can again).
    void SetNoQueue(const std::string& reason);
    // Every job is refused with this reason (empty: jobs are taken again).
    void SetRefusal(const std::string& reason);
    // Every release fails with this reason, the job staying held (empty: releases work again).
    void SetReleaseFailure(const std::string& reason);
    // Called on the helper thread at the start of each call, with the call's name
    // ("DefaultQueue", "Submit", "Release", "Cancel", "HeldJobs"); set before printing.
    void SetOnCall(std::function<void(const char* call)> onCall);

    // A held job that someone else handed over, named name: ageS ago (by the
    // print server's clock; -1: its age is never told), from this machine or
    // from another host; its id.
    int AddHeldJob(const std::string& name, int ageS = kLongAgoS, bool fromThisHost = true);

    int Dpi() const { return m_dpi; }
    // Every job taken, in order.
    std::vector<Job> Jobs() const;
    // Submissions asked for, refused ones included.
    int Attempts() const;
    // The job's page rendered at the queue's resolution; null with *error set
    // when there is no such page.
    QImage Page(const Job& job, QString* error = nullptr) const;
    // The page of the last job taken.
    QImage LastPage(QString* error = nullptr) const;
    // Waits, at most timeoutMs, until no job is held.
    bool WaitUntilNoneHeld(int timeoutMs) const;

    bool DefaultQueue(Clock::time_point deadline, PrintQueue* queue, std::string* reason) override;
    bool Submit(Clock::time_point deadline, const PrintQueue& queue, const PrintDocument& doc, int* jobId,
                std::string* reason) override;
    JobAnswer Release(Clock::time_point deadline, const PrintQueue& queue, int jobId, std::string* reason) override;
    JobAnswer Cancel(Clock::time_point deadline, const PrintQueue& queue, int jobId, std::string* reason) override;
    bool HeldJobs(Clock::time_point deadline, const PrintQueue& queue, std::vector<HeldJob>* jobs,
                  std::string* reason) override;

private:
    void Called(const char* call) const;
    JobAnswer Settle(int jobId, State from, State to, const char* done, std::string* reason);

    const int m_dpi;
    const std::string m_queue;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::string m_noQueue;
    std::string m_refusal;
    std::string m_releaseFailure;
    std::function<void(const char*)> m_onCall;
    std::vector<Job> m_jobs;
    int m_attempts = 0;
};
