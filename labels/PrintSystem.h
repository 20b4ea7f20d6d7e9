#pragma once

#include <chrono>
#include <string>
#include <vector>

// A print queue as one label job needs it.
struct PrintQueue {
    std::string name;
    std::string uri;        // its printer-uri-supported
    std::string resource;   // its path on the print server, such as /printers/label
    int dpi = 0;            // horizontal dots per inch of its default resolution; 0: none given
};

// One label document for a queue.
struct PrintDocument {
    std::string title;
    std::string pdf;
    std::string media;   // the page size as CUPS names a custom size, such as Custom.198x113 (points)
    int copies = 1;
    bool held = false;   // the job waits on the print server until it is released
};

// A job of the user's that waits on a queue until it is released.
struct HeldJob {
    int id = 0;
    std::string name;          // its job-name
    std::string host;          // the host it came from, as the print server names it
    bool fromThisHost = false; // host names this machine (as the print server sees it)
    int ageS = -1;             // seconds since the print server took it, by the server's own clock; -1: not told
};

// What the print server made of a request about a job.
enum class JobAnswer {
    Done,
    Refused,      // not done: refused, or never sent
    Unanswered,   // sent, but no answer came by the deadline: it may have been done
};

// The operating system's print service, as far as a label job uses it. The
// label printer talks to it only through this, so a test can put a print
// system of its own in its place.
//
// Every call may block, at most until its deadline and a moment, and is made on
// a helper thread (BoundedCall), never on the GUI thread; one object serves
// several such threads at once and outlives each (they hold it by shared pointer).
// Failures come back with the print system's own words in *reason.
class PrintSystem {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~PrintSystem() = default;

    // The default queue (the user's choice, else the print server's) with its
    // default resolution.
    virtual bool DefaultQueue(Clock::time_point deadline, PrintQueue* queue, std::string* reason) = 0;
    // Hands the document to the queue; true, with the job's id, only when the
    // print server accepted it.
    virtual bool Submit(Clock::time_point deadline, const PrintQueue& queue, const PrintDocument& doc, int* jobId,
                        std::string* reason) = 0;
    // Lets a held job print.
    virtual JobAnswer Release(Clock::time_point deadline, const PrintQueue& queue, int jobId, std::string* reason) = 0;
    // Withdraws a job that has not printed.
    virtual JobAnswer Cancel(Clock::time_point deadline, const PrintQueue& queue, int jobId, std::string* reason) = 0;
    // The jobs of the station's user held on the queue, in the print server's order.
    virtual bool HeldJobs(Clock::time_point deadline, const PrintQueue& queue, std::vector<HeldJob>* jobs,
                          std::string* reason) = 0;
};
