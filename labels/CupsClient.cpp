#include "CupsClient.h"

#include <cups/cups.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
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

// Equal but for the case of ASCII letters, as host names and lpoptions' keywords compare.
bool SameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The held jobs of user in a Get-Jobs answer: one group of attributes per job.
// ownHosts: the names the print server gives this machine.
void ReadHeldJobs(ipp_t* response, const std::string& user, const std::vector<std::string>& ownHosts,
                  std::vector<HeldJob>* jobs)
{
    HeldJob job;
    int state = 0;
    std::string owner;
    int created = -1;
    int now = -1;
    auto endOfJob = [&] {
        if (job.id > 0 && state == IPP_JSTATE_HELD && owner == user) {
            job.fromThisHost = std::any_of(ownHosts.begin(), ownHosts.end(),
                                           [&job](const std::string& own) { return SameText(own, job.host); });
            job.ageS = created >= 0 && now >= created ? now - created : -1;
            jobs->push_back(job);
        }
        job = HeldJob();
        state = 0;
        owner.clear();
        created = now = -1;
    };
    for (ipp_attribute_t* attr = ippFirstAttribute(response); attr; attr = ippNextAttribute(response)) {
        const char* name = ippGetName(attr);
        if (ippGetGroupTag(attr) != IPP_TAG_JOB || !name) {
            endOfJob();
            continue;
        }
        const std::string key = name;
        const bool integer = ippGetValueTag(attr) == IPP_TAG_INTEGER;
        const char* text = ippGetString(attr, 0, nullptr);
        if (key == "job-id" && integer)
            job.id = ippGetInteger(attr, 0);
        else if (key == "job-state" && ippGetValueTag(attr) == IPP_TAG_ENUM)
            state = ippGetInteger(attr, 0);
        else if (key == "job-name" && text)
            job.name = text;
        else if (key == "job-originating-user-name" && text)
            owner = text;
        else if (key == "job-originating-host-name" && text)
            job.host = text;
        else if (key == "time-at-creation" && integer)
            created = ippGetInteger(attr, 0);
        else if (key == "job-printer-up-time" && integer)
            now = ippGetInteger(attr, 0);
    }
    endOfJob();
}

// A queue name as lp takes one: printable (UTF-8 included), without space,
// tab, "/" or "#".
bool IsQueueName(const std::string& name)
{
    return !name.empty() && name.size() < 128 && std::all_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte >= 0x80 || std::isgraph(byte)) && c != '/' && c != '#';
    });
}

// The queue of the last "Default name[/instance] ..." line of an lpoptions
// file; empty when the file or such a line is missing. False, with the reason,
// for a line that names no queue.
bool LpoptionsDefault(const std::string& path, std::string* queue, std::string* reason)
{
    constexpr std::streamoff kMaxBytes = 1 << 20;   // far beyond any options file
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return true;
    const std::streamoff size = file.tellg();
    if (size < 0 || size > kMaxBytes) {
        *reason = "the options file " + path + " is not one: it cannot be read or is too large";
        return false;
    }
    std::string bytes(size_t(size), '\0');
    file.seekg(0);
    file.read(&bytes[0], std::streamsize(size));
    bytes.resize(size_t(file.gcount()));
    std::istringstream lines(bytes);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string keyword;
        std::string destination;
        words >> keyword >> destination;
        if (!SameText(keyword, "Default"))
            continue;
        const std::string name = destination.substr(0, destination.find('/'));
        if (!IsQueueName(name)) {
            *reason = "the default printer in " + path + " is not a printer name: " + line.substr(0, 200);
            return false;
        }
        *queue = name;
    }
    return true;
}

bool IsLoopback(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr) >> 24) == 127;
    if (address.ss_family != AF_INET6)
        return false;
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

}  // namespace

CupsClient::CupsClient(Clock::time_point deadline, Now now)
    : m_deadline(deadline), m_now(std::move(now))
{
    cupsSetPasswordCB2(NoPassword, nullptr);
    const char* server = cupsServer();
    m_server = server ? server : "";
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - m_now()).count();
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
    const auto* self = static_cast<CupsClient*>(client);
    const auto left = self->m_deadline - self->m_now();
    WaitNoLongerThan(http, std::chrono::duration<double>(left).count(), client);
    return left > Clock::duration::zero();
}

// Before a request: false, with the reason, once the deadline has passed (an
// earlier request of the call took the time); else the request's waits end at
// the deadline.
bool CupsClient::MayBegin(const std::string& what, std::string* reason)
{
    if (Unanswered()) {
        *reason = Failure(what.c_str(), false);
        return false;
    }
    WaitNoLongerThan(m_http, std::chrono::duration<double>(m_deadline - m_now()).count(), this);
    return true;
}

std::string CupsClient::ConnectFailure() const
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - m_now()).count();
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
    return m_now() >= m_deadline;
}

bool CupsClient::Connected(std::string* reason) const
{
    if (!m_http)
        *reason = m_connectError;
    return m_http != nullptr;
}

// An answer that came is told in the print server's own words, however late it
// came. Without one, libcups words a request cut short by the deadline as an
// internal error with the text of a stale errno ("Success", "No such file or
// directory").
std::string CupsClient::Failure(const char* what, bool answered) const
{
    if (!answered && Unanswered())
        return std::string(what) + ": the print server " + m_server + " did not answer in time";
    return std::string(what) + ": " + LibraryError();
}

// The default queue is found on this connection alone, so that its deadline
// holds: libcups' own listing of destinations opens connections of its own,
// which wait as long as libcups likes.
bool CupsClient::DefaultQueue(PrintQueue* queue, std::string* reason)
{
    if (!Connected(reason))
        return false;
    std::string chosenBy;
    if (!UsersChoice(&queue->name, &chosenBy, reason))
        return false;
    if (queue->name.empty()) {
        if (!ServersDefault(&queue->name, reason))
            return false;
        chosenBy = "the print server's default";
    }
    return Describe(queue, chosenBy, reason);
}

// The queue the user chose, in the order lp looks: LPDEST, PRINTER, the user's
// lpoptions, the system's. Empty when none names one; false, with the reason,
// when an lpoptions file names something that cannot be a queue.
bool CupsClient::UsersChoice(std::string* name, std::string* chosenBy, std::string* reason)
{
    for (const char* variable : {"LPDEST", "PRINTER"}) {
        const char* value = std::getenv(variable);
        // PRINTER=lp is the old catch-all for "the default printer", no queue of its own.
        if (!value || !*value || (std::strcmp(variable, "PRINTER") == 0 && std::strcmp(value, "lp") == 0))
            continue;
        const std::string destination = value;
        *name = destination.substr(0, destination.find('/'));
        if (!IsQueueName(*name)) {
            *reason = std::string(variable) + " does not name a printer: " + destination.substr(0, 200);
            name->clear();
            return false;
        }
        *chosenBy = std::string("named by ") + variable;
        return true;
    }
    const char* home = std::getenv("HOME");
    const char* serverRoot = std::getenv("CUPS_SERVERROOT");
    std::vector<std::string> files;
    if (home && *home)
        files.push_back(std::string(home) + "/.cups/lpoptions");
    files.push_back(std::string(serverRoot && *serverRoot ? serverRoot : "/etc/cups") + "/lpoptions");
    for (const std::string& file : files) {
        if (!LpoptionsDefault(file, name, reason))
            return false;
        if (!name->empty()) {
            *chosenBy = "the default in " + file;
            return true;
        }
    }
    return true;
}

bool CupsClient::ServersDefault(std::string* name, std::string* reason)
{
    const char* what = "the print server could not be asked for its default printer";
    if (!MayBegin(what, reason))
        return false;
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
    ipp_t* response = cupsDoRequest(m_http, request, "/");
    const bool answered = response != nullptr;
    const bool none = answered && cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND;
    ipp_attribute_t* attr = answered && !IppFailed() ? ippFindAttribute(response, "printer-name", IPP_TAG_ZERO) : nullptr;
    const char* found = attr ? ippGetString(attr, 0, nullptr) : nullptr;
    if (found && *found) {
        *name = found;
        ippDelete(response);
        return true;
    }
    const bool failed = !answered || (IppFailed() && !none);
    if (failed)
        *reason = Failure(what, answered);
    ippDelete(response);
    if (!failed)
        *reason = NoDefaultReason();
    return false;
}

// The print server has no default printer: does it have a printer at all?
std::string CupsClient::NoDefaultReason()
{
    const char* what = "the print server's printers could not be listed";
    std::string reason;
    if (!MayBegin(what, &reason))
        return reason;
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "limit", 1);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
    ipp_t* response = cupsDoRequest(m_http, request, "/");
    const bool none = response && cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND;
    if (!response || (IppFailed() && !none))
        reason = Failure(what, response != nullptr);
    else if (none || !ippFindAttribute(response, "printer-name", IPP_TAG_ZERO))
        reason = "no printer is set up on the print server " + m_server;
    else
        reason = "no default printer is set on the print server " + m_server;
    ippDelete(response);
    return reason;
}

// The queue's address and default resolution, in one question. A queue the
// print server does not know is named with where its name came from.
bool CupsClient::Describe(PrintQueue* queue, const std::string& chosenBy, std::string* reason)
{
    const std::string what = "the printer " + queue->name + " could not be asked for its resolution";
    if (!MayBegin(what, reason))
        return false;
    char assembled[1024];
    httpAssembleURIf(HTTP_URI_CODING_ALL, assembled, sizeof(assembled), "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", queue->name.c_str());
    static const char* const kAttributes[] = {"printer-uri-supported", "printer-resolution-default"};
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, assembled);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(sizeof(kAttributes) / sizeof(kAttributes[0])), nullptr, kAttributes);
    ipp_t* response = cupsDoRequest(m_http, request, "/");
    if (!response || IppFailed()) {
        if (response && cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND)
            *reason = "the default printer " + queue->name + " (" + chosenBy + ") is not set up on the print server "
                + m_server;
        else
            *reason = Failure(what.c_str(), response != nullptr);
        ippDelete(response);
        return false;
    }
    ipp_attribute_t* supported = ippFindAttribute(response, "printer-uri-supported", IPP_TAG_URI);
    const char* uri = supported ? ippGetString(supported, 0, nullptr) : nullptr;
    queue->uri = uri && *uri ? uri : assembled;
    queue->dpi = DefaultDpi(response);
    ippDelete(response);

    char scheme[32], user[256], host[256], resource[1024];
    int port = 0;
    if (httpSeparateURI(HTTP_URI_CODING_ALL, queue->uri.c_str(), scheme, sizeof(scheme), user, sizeof(user), host,
                        sizeof(host), &port, resource, sizeof(resource))
        < HTTP_URI_STATUS_OK) {
        *reason = "the default printer " + queue->name + " has an address that cannot be used: " + queue->uri;
        return false;
    }
    queue->resource = resource;
    return true;
}

// The resolution the queue's driver prints at unless a job asks otherwise, from
// the queue's attributes; 0 when it names none (or an unusable one).
int CupsClient::DefaultDpi(ipp_t* attributes)
{
    ipp_attribute_t* attr = ippFindAttribute(attributes, "printer-resolution-default", IPP_TAG_RESOLUTION);
    if (!attr)
        return 0;
    int yres = 0;
    ipp_res_t units = IPP_RES_PER_INCH;
    const int xres = ippGetResolution(attr, 0, &yres, &units);
    const int dpi = units == IPP_RES_PER_CM ? int(std::lround(xres * 2.54)) : xres;
    return dpi > 0 && dpi <= kMaxDpi ? dpi : 0;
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
        *reason = Failure(("the printer " + queue.name + " did not take the label").c_str(), response != nullptr);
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
    const bool answered = response != nullptr;
    const bool ok = answered && !IppFailed();
    ippDelete(response);
    if (ok)
        return JobAnswer::Done;
    if (!answered && Unanswered()) {
        *reason = "the print server " + m_server + " did not answer in time";
        return JobAnswer::Unanswered;
    }
    *reason = Failure(what.c_str(), answered);
    return JobAnswer::Refused;
}

bool CupsClient::HeldJobs(const PrintQueue& queue, std::vector<HeldJob>* jobs, std::string* reason)
{
    const std::string what = "the jobs on " + queue.name + " could not be listed";
    if (!Connected(reason) || !MayBegin(what, reason))
        return false;
    static const char* const kAttributes[] = {"job-id",           "job-name",           "job-state",
                                              "job-originating-user-name", "job-originating-host-name",
                                              "time-at-creation", "job-printer-up-time"};
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, queue.uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
    ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(sizeof(kAttributes) / sizeof(kAttributes[0])), nullptr, kAttributes);
    ipp_t* response = cupsDoRequest(m_http, request, "/");
    if (!response || IppFailed()) {
        *reason = Failure(what.c_str(), response != nullptr);
        ippDelete(response);
        return false;
    }
    ReadHeldJobs(response, cupsUser(), OwnHosts(), jobs);
    ippDelete(response);
    return true;
}

// How the print server names this machine as the origin of its jobs: a client
// on the server's own machine (a local socket, a loopback address) is
// "localhost"; another is the address its connection comes from or, where the
// server looks names up, its host name.
std::vector<std::string> CupsClient::OwnHosts() const
{
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t localSize = sizeof(local);
    socklen_t peerSize = sizeof(peer);
    const int fd = httpGetFd(m_http);
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0
        || ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
        return {};
    if (local.ss_family == AF_UNIX || IsLoopback(peer))
        return {"localhost"};
    std::vector<std::string> names;
    char text[INET6_ADDRSTRLEN] = {};
    const void* address = local.ss_family == AF_INET6
        ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(&local)->sin6_addr)
        : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(&local)->sin_addr);
    if (::inet_ntop(local.ss_family, address, text, sizeof(text)))
        names.push_back(text);
    char host[256] = {};
    if (::gethostname(host, sizeof(host) - 1) == 0 && host[0])
        names.push_back(host);
    return names;
}
