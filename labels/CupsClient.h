#pragma once

#include "PrintSystem.h"

#include <cups/http.h>
#include <cups/ipp.h>

#include <chrono>
#include <functional>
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
    // The clock the deadline is read on; a test may put one of its own.
    using Now = std::function<Clock::time_point()>;

    explicit CupsClient(Clock::time_point deadline, Now now = &Clock::now);
    ~CupsClient();
    CupsClient(const CupsClient&) = delete;
    CupsClient& operator=(const CupsClient&) = delete;

    // The default queue as lp finds it (LPDEST, PRINTER, the user's lpoptions,
    // the system's, else the server's default) with its default resolution.
    bool DefaultQueue(PrintQueue* queue, std::string* reason);
    // Hands the document to the queue; true, with the job's id, only when the
    // print server accepted it.
    bool Submit(const PrintQueue& queue, const PrintDocument& doc, int* jobId, std::string* reason);
    // Lets a held job print.
    JobAnswer Release(const PrintQueue& queue, int jobId, std::string* reason);
    // Withdraws a job that has not printed.
    JobAnswer Cancel(const PrintQueue& queue, int jobId, std::string* reason);
    // The user's jobs held on the queue, each with where it came from and its age.
    bool HeldJobs(const PrintQueue& queue, std::vector<HeldJob>* jobs, std::string* reason);

private:
    static int KeepWaiting(http_t* http, void* client);
    static void WaitNoLongerThan(http_t* http, double seconds, void* client);
    bool MayBegin(const std::string& what, std::string* reason);
    std::string ConnectFailure() const;
    bool Connected(std::string* reason) const;
    bool Unanswered() const;
    std::string Failure(const char* what, bool answered) const;
    bool UsersChoice(std::string* name, std::string* chosenBy, std::string* reason);
    bool ServersDefault(std::string* name, std::string* reason);
    std::string NoDefaultReason();
    bool Describe(PrintQueue* queue, const std::string& chosenBy, std::string* reason);
    static int DefaultDpi(ipp_t* attributes);
    std::vector<std::string> OwnHosts() const;
    JobAnswer JobRequest(ipp_op_t operation, const PrintQueue& queue, int jobId, const char* done,
                         std::string* reason);

    Clock::time_point m_deadline;
    Now m_now;
    std::string m_server;
    std::string m_connectError;
    http_t* m_http = nullptr;
};
