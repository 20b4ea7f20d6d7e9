#pragma once

#include <cups/http.h>

#include <chrono>
#include <string>

// The printer the operating system names as its default, as one label job needs it.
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
};

// One connection to the operating system's print server (CUPS_SERVER, the client
// configuration, else the local server) in which every wait ends at a deadline.
// Failures come back with the print system's own words. Its calls block: it is
// used on a helper thread (BoundedCall), never on the GUI thread.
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
    // Withdraws an accepted job, within a short wait of its own.
    void Cancel(const PrintQueue& queue, int jobId);

private:
    static int KeepWaiting(http_t* http, void* client);
    bool Connected(std::string* reason) const;
    std::string Failure(const char* what) const;
    int DefaultDpi(const PrintQueue& queue, std::string* reason);

    Clock::time_point m_deadline;
    std::string m_server;
    std::string m_connectError;
    http_t* m_http = nullptr;
};
