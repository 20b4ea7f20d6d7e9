#pragma once

#include "PrintSystem.h"

#include <cups/http.h>
#include <cups/ipp.h>

#include <chrono>
#include <string>
#include <vector>

// One connection to the operating system's print server (CUPS_SERVER, the client
// configuration, else the local server) in which every wait ends at a deadline:
// no request of its own begins after it, and none outlasts it by more than a
// moment (libcups waits up to 1 s for the server's go-ahead to a request).
// Failures come back with the print system's own words. Its calls block: it is
// used on a helper thread (BoundedCall), never on the GUI thread, by CupsPrintSystem.
class CupsClient {
public:
    using Clock = std::chrono::steady_clock;

    explicit CupsClient(Clock::time_point deadline);
    ~CupsClient();
    CupsClient(const CupsClient&) = delete;
    CupsClient& operator=(const CupsClient&) = delete;

    // The default destination (the user's or the system's lpoptions, else the
    // server's default) with its default resolution.
    bool DefaultQueue(PrintQueue* queue, std::string* reason);
    // Hands the document to the queue; true, with the job's id, only when the
    // print server accepted it.
    bool Submit(const PrintQueue& queue, const PrintDocument& doc, int* jobId, std::string* reason);
    // Lets a held job print.
    JobAnswer Release(const PrintQueue& queue, int jobId, std::string* reason);
    // Withdraws a job that has not printed.
    JobAnswer Cancel(const PrintQueue& queue, int jobId, std::string* reason);
    // The user's jobs held on the queue.
    bool HeldJobs(const PrintQueue& queue, std::vector<HeldJob>* jobs, std::string* reason);

private:
    static int KeepWaiting(http_t* http, void* client);
    static void WaitNoLongerThan(http_t* http, double seconds, void* client);
    bool MayBegin(const std::string& what, std::string* reason);
    std::string ConnectFailure() const;
    bool Connected(std::string* reason) const;
    bool Unanswered() const;
    std::string Failure(const char* what) const;
    std::string NoDefaultReason();
    int DefaultDpi(const PrintQueue& queue, std::string* reason);
    JobAnswer JobRequest(ipp_op_t operation, const PrintQueue& queue, int jobId, const char* done,
                         std::string* reason);

    Clock::time_point m_deadline;
    std::string m_server;
    std::string m_connectError;
    http_t* m_http = nullptr;
};
