#include "CupsClient.h"

#include <cups/cups.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The most a failed connection's second try waits, to learn why it failed.
constexpr int kProbeMs = 1000;
constexpr int kMaxDpi = 10000;
// The wait of a connection whose deadline has passed: libcups may still ask
// the server on its own (a listing's second question), and gives up at once.
constexpr double kMomentS = 0.001;
constexpr size_t kWriteChunk = 32768;

// libcups would ask for a password on the terminal; a label job never waits for one.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*)
{
    return nullptr;
}

bool IppFailed()
{
    return cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE;
}

std::string LibraryError()
{
    const char* text = cupsLastErrorString();
    return text && *text ? text : "no reason given";
}

// Connects once more to learn why the print server took no connection: libcups
// does not say ("Host is down" for a socket nobody listens on). 0 when an
// address took the connection; ECONNREFUSED when every address refused it or
// has no socket, that is, no print server runs there; else the first other error.
int WhyNoConnection(const std::string& server, int port, int waitMs)
{
    http_addrlist_t* addresses = httpAddrGetList(server.c_str(), AF_UNSPEC, std::to_string(port).c_str());
    if (!addresses)
        return EHOSTUNREACH;
    int other = 0;
    for (http_addrlist_t* a = addresses; a; a = a->next) {
        const int fd = ::socket(httpAddrFamily(&a->addr), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        int error = fd < 0 ? errno : 0;
        if (fd >= 0 && ::connect(fd, &a->addr.addr, socklen_t(httpAddrLength(&a->addr))) != 0) {
            error = errno;
            pollfd wait{fd, POLLOUT, 0};
            socklen_t size = sizeof(error);
            if (error == EINPROGRESS)
                error = ::poll(&wait, 1, waitMs) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0
                    ? error
                    : ETIMEDOUT;
        }
        if (fd >= 0)
            ::close(fd);
        if (error == 0) {
            httpAddrFreeList(addresses);
            return 0;
        }
        if (error != ECONNREFUSED && error != ENOENT && other == 0)
            other = error;
    }
    httpAddrFreeList(addresses);
    return other ? other : ECONNREFUSED;
}

// The held jobs of user in a Get-Jobs answer: one group of attributes per job.
void ReadHeldJobs(ipp_t* response, const std::string& user, std::vector<HeldJob>* jobs)
{
    HeldJob job;
    int state = 0;
    std::string owner;
    auto endOfJob = [&] {
        if (job.id > 0 && state == IPP_JSTATE_HELD && owner == user)
            jobs->push_back(job);
        job = HeldJob();
        state = 0;
        owner.clear();
    };
    for (ipp_attribute_t* attr = ippFirstAttribute(response); attr; attr = ippNextAttribute(response)) {
        const char* name = ippGetName(attr);
        if (ippGetGroupTag(attr) != IPP_TAG_JOB || !name) {
            endOfJob();
            continue;
        }
        const std::string key = name;
        if (key == "job-id" && ippGetValueTag(attr) == IPP_TAG_INTEGER)
            job.id = ippGetInteger(attr, 0);
        else if (key == "job-state" && ippGetValueTag(attr) == IPP_TAG_ENUM)
            state = ippGetInteger(attr, 0);
        else if (key == "job-name" && ippGetString(attr, 0, nullptr))
            job.name = ippGetString(attr, 0, nullptr);
        else if (key == "job-originating-user-name" && ippGetString(attr, 0, nullptr))
            owner = ippGetString(attr, 0, nullptr);
    }
    endOfJob();
}

}  // namespace

CupsClient::CupsClient(Clock::time_point deadline)
    : m_deadline(deadline)
{
    cupsSetPasswordCB2(NoPassword, nullptr);
    const char* server = cupsServer();
    m_server = server ? server : "";
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now()).count();
    if (left <= 0) {
        m_connectError = "no time was left to reach the print server " + m_server;
        return;
    }
    m_http = httpConnect2(m_server.c_str(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, int(left), nullptr);
    if (!m_http)
        m_connectError = ConnectFailure();
}

// One wait lasts up to the deadline: in some of its reads libcups ends the
// request when a wait ends without data, whatever the callback answers, so a
// server that paused longer than a short wait failed the label early. The wait
// is set anew before each request and after each wait, for libcups keeps it
// for the whole connection.
void CupsClient::WaitNoLongerThan(http_t* http, double seconds, void* client)
{
    httpSetTimeout(http, std::max(seconds, kMomentS), KeepWaiting, client);
}

// Asked by libcups when a wait ended without data: go on only before the
// deadline, and no longer than up to it.
int CupsClient::KeepWaiting(http_t* http, void* client)
{
    const auto left = static_cast<CupsClient*>(client)->m_deadline - Clock::now();
    WaitNoLongerThan(http, std::chrono::duration<double>(left).count(), client);
    return left > Clock::duration::zero();
}

// Before a request: false, with the reason, once the deadline has passed (an
// earlier request of the call took the time); else the request's waits end at
// the deadline.
bool CupsClient::MayBegin(const std::string& what, std::string* reason)
{
    if (Unanswered()) {
        *reason = Failure(what.c_str());
        return false;
    }
    WaitNoLongerThan(m_http, std::chrono::duration<double>(m_deadline - Clock::now()).count(), this);
    return true;
}

std::string CupsClient::ConnectFailure() const
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now()).count();
    if (left <= 0)
        return "the print server " + m_server + " did not answer in time";
    const int error = WhyNoConnection(m_server, ippPort(), int(std::min<long long>(left, kProbeMs)));
    if (error == ECONNREFUSED)
        return "no print server is running at " + m_server;
    if (error == 0)
        return "the print server " + m_server + " took no connection in time";
    return "the print server " + m_server + " cannot be reached: " + std::strerror(error);
}

CupsClient::~CupsClient()
{
    if (m_http)
        httpClose(m_http);
}

bool CupsClient::Unanswered() const
{
    return Clock::now() >= m_deadline;
}

bool CupsClient::Connected(std::string* reason) const
{
    if (!m_http)
        *reason = m_connectError;
    return m_http != nullptr;
}

// libcups words a request cut short by the deadline as an internal error with
// the text of a stale errno ("Success", "No such file or directory").
std::string CupsClient::Failure(const char* what) const
{
    if (Unanswered())
        return std::string(what) + ": the print server " + m_server + " did not answer in time";
    return std::string(what) + ": " + LibraryError();
}

bool CupsClient::DefaultQueue(PrintQueue* queue, std::string* reason)
{
    if (!Connected(reason) || !MayBegin("the print server's printers could not be listed", reason))
        return false;
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(m_http, &dests);
    const cups_dest_t* dest = cupsGetDest(nullptr, nullptr, count, dests);
    if (!dest) {
        if (Unanswered() || (count == 0 && IppFailed() && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND))
            *reason = Failure("the print server's printers could not be listed");
        else if (count == 0)
            *reason = "no printer is set up on the print server " + m_server;
        else
            *reason = NoDefaultReason();
        cupsFreeDests(count, dests);
        return false;
    }
    queue->name = dest->name;
    const char* uri = cupsGetOption("printer-uri-supported", dest->num_options, dest->options);
    char assembled[1024];
    if (!uri) {
        httpAssembleURIf(HTTP_URI_CODING_ALL, assembled, sizeof(assembled), "ipp", nullptr, "localhost", ippPort(),
                         "/printers/%s", dest->name);
        uri = assembled;
    }
    queue->uri = uri;
    cupsFreeDests(count, dests);

    char scheme[32], user[256], host[256], resource[1024];
    int port = 0;
    if (httpSeparateURI(HTTP_URI_CODING_ALL, queue->uri.c_str(), scheme, sizeof(scheme), user, sizeof(user), host,
                        sizeof(host), &port, resource, sizeof(resource))
        < HTTP_URI_STATUS_OK) {
        *reason = "the default printer " + queue->name + " has an address that cannot be used: " + queue->uri;
        return false;
    }
    queue->resource = resource;
    queue->dpi = DefaultDpi(*queue, reason);
    return queue->dpi >= 0;
}

// The listing does not tell a server without a default printer from one whose
// answer about it did not come: the server is asked once more.
std::string CupsClient::NoDefaultReason()
{
    std::string reason;
    if (!MayBegin("the print server could not be asked for its default printer", &reason))
        return reason;
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
    ippDelete(cupsDoRequest(m_http, request, "/"));
    if (IppFailed() && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
        return Failure("the print server could not be asked for its default printer");
    return "no default printer is set on the print server " + m_server;
}

// The resolution the queue's driver prints at unless a job asks otherwise; -1 when
// the print server did not say, 0 when the queue names no resolution.
int CupsClient::DefaultDpi(const PrintQueue& queue, std::string* reason)
{
    if (!MayBegin("the printer " + queue.name + " could not be asked for its resolution", reason))
        return -1;
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, queue.uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-resolution-default");
    ipp_t* response = cupsDoRequest(m_http, request, queue.resource.c_str());
    if (!response || IppFailed()) {
        *reason = Failure(("the printer " + queue.name + " could not be asked for its resolution").c_str());
        ippDelete(response);
        return -1;
    }
    int dpi = 0;
    ipp_attribute_t* attr = ippFindAttribute(response, "printer-resolution-default", IPP_TAG_RESOLUTION);
    if (attr) {
        int yres = 0;
        ipp_res_t units = IPP_RES_PER_INCH;
        const int xres = ippGetResolution(attr, 0, &yres, &units);
        dpi = units == IPP_RES_PER_CM ? int(std::lround(xres * 2.54)) : xres;
        if (dpi <= 0 || dpi > kMaxDpi)
            dpi = 0;
    }
    ippDelete(response);
    return dpi;
}

bool CupsClient::Submit(const PrintQueue& queue, const PrintDocument& doc, int* jobId, std::string* reason)
{
    if (!Connected(reason) || !MayBegin("the printer " + queue.name + " did not take the label", reason))
        return false;
    ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, queue.uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, doc.title.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, "application/pdf");
    cups_option_t* options = nullptr;
    int count = cupsAddIntegerOption("copies", doc.copies, 0, &options);
    // media is the standard's name for the size; the driver's own PageSize takes it
    // exactly, where media is rounded to whole points.
    count = cupsAddOption("media", doc.media.c_str(), count, &options);
    count = cupsAddOption("PageSize", doc.media.c_str(), count, &options);
    if (doc.held)
        count = cupsAddOption("job-hold-until", "indefinite", count, &options);
    cupsEncodeOptions2(request, count, options, IPP_TAG_OPERATION);
    cupsEncodeOptions2(request, count, options, IPP_TAG_JOB);
    cupsFreeOptions(count, options);

    // Chunked, as libcups sends documents itself: with a fixed length the server
    // received the document cut short.
    http_status_t status = cupsSendRequest(m_http, request, queue.resource.c_str(), CUPS_LENGTH_VARIABLE);
    for (size_t sent = 0; status == HTTP_STATUS_CONTINUE && sent < doc.pdf.size();) {
        const size_t chunk = std::min(kWriteChunk, doc.pdf.size() - sent);
        status = cupsWriteRequestData(m_http, doc.pdf.data() + sent, chunk);
        sent += chunk;
    }
    ipp_t* response = status == HTTP_STATUS_CONTINUE ? cupsGetResponse(m_http, queue.resource.c_str()) : nullptr;
    ippDelete(request);
    ipp_attribute_t* id = response ? ippFindAttribute(response, "job-id", IPP_TAG_INTEGER) : nullptr;
    const bool accepted = response && !IppFailed() && id && ippGetInteger(id, 0) > 0;
    if (accepted)
        *jobId = ippGetInteger(id, 0);
    else
        *reason = Failure(("the printer " + queue.name + " did not take the label").c_str());
    ippDelete(response);
    return accepted;
}

JobAnswer CupsClient::Release(const PrintQueue& queue, int jobId, std::string* reason)
{
    return JobRequest(IPP_OP_RELEASE_JOB, queue, jobId, "released", reason);
}

JobAnswer CupsClient::Cancel(const PrintQueue& queue, int jobId, std::string* reason)
{
    return JobRequest(IPP_OP_CANCEL_JOB, queue, jobId, "withdrawn", reason);
}

// Unanswered only when the request went out and its answer did not come by the
// deadline: the print server may have done it.
JobAnswer CupsClient::JobRequest(ipp_op_t operation, const PrintQueue& queue, int jobId, const char* done,
                                 std::string* reason)
{
    const std::string what = "job " + std::to_string(jobId) + " on " + queue.name + " could not be " + done;
    if (!Connected(reason) || !MayBegin(what, reason))
        return JobAnswer::Refused;
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, queue.uri.c_str());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ipp_t* response = cupsDoRequest(m_http, request, "/jobs/");
    const bool ok = response && !IppFailed();
    const bool unanswered = !response && Unanswered();
    ippDelete(response);
    if (ok)
        return JobAnswer::Done;
    if (unanswered) {
        *reason = "the print server " + m_server + " did not answer in time";
        return JobAnswer::Unanswered;
    }
    *reason = Failure(what.c_str());
    return JobAnswer::Refused;
}

bool CupsClient::HeldJobs(const PrintQueue& queue, std::vector<HeldJob>* jobs, std::string* reason)
{
    const std::string what = "the jobs on " + queue.name + " could not be listed";
    if (!Connected(reason) || !MayBegin(what, reason))
        return false;
    static const char* const kAttributes[] = {"job-id", "job-name", "job-state", "job-originating-user-name"};
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, queue.uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
    ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(sizeof(kAttributes) / sizeof(kAttributes[0])), nullptr, kAttributes);
    ipp_t* response = cupsDoRequest(m_http, request, "/");
    if (!response || IppFailed()) {
        *reason = Failure(what.c_str());
        ippDelete(response);
        return false;
    }
    ReadHeldJobs(response, cupsUser(), jobs);
    ippDelete(response);
    return true;
}
