#include "CupsClient.h"

#include <cups/cups.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// libcups waits this long between asks whether to go on waiting.
constexpr double kWaitSliceSeconds = 0.25;
constexpr int kMaxDpi = 10000;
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
    if (!m_http) {
        m_connectError = "the print server " + m_server + " cannot be reached: " + LibraryError();
        return;
    }
    httpSetTimeout(m_http, kWaitSliceSeconds, KeepWaiting, this);
}

CupsClient::~CupsClient()
{
    if (m_http)
        httpClose(m_http);
}

int CupsClient::KeepWaiting(http_t*, void* client)
{
    return Clock::now() < static_cast<CupsClient*>(client)->m_deadline;
}

bool CupsClient::Connected(std::string* reason) const
{
    if (!m_http)
        *reason = m_connectError;
    return m_http != nullptr;
}

std::string CupsClient::Failure(const char* what) const
{
    if (Clock::now() >= m_deadline)
        return std::string(what) + ": the print server " + m_server + " did not answer in time";
    return std::string(what) + ": " + LibraryError();
}

bool CupsClient::DefaultQueue(PrintQueue* queue, std::string* reason)
{
    if (!Connected(reason))
        return false;
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(m_http, &dests);
    const cups_dest_t* dest = cupsGetDest(nullptr, nullptr, count, dests);
    if (!dest) {
        if (Clock::now() >= m_deadline || (count == 0 && IppFailed() && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND))
            *reason = Failure("the print server's printers could not be listed");
        else if (count == 0)
            *reason = "no printer is set up on the print server " + m_server;
        else
            *reason = "no default printer is set on the print server " + m_server;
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

// The resolution the queue's driver prints at unless a job asks otherwise; -1 when
// the print server did not say, 0 when the queue names no resolution.
int CupsClient::DefaultDpi(const PrintQueue& queue, std::string* reason)
{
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
    if (!Connected(reason))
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

bool CupsClient::Release(const PrintQueue& queue, int jobId, std::string* reason)
{
    return JobRequest(IPP_OP_RELEASE_JOB, queue, jobId, "released", reason);
}

bool CupsClient::Cancel(const PrintQueue& queue, int jobId, std::string* reason)
{
    return JobRequest(IPP_OP_CANCEL_JOB, queue, jobId, "withdrawn", reason);
}

bool CupsClient::JobRequest(ipp_op_t operation, const PrintQueue& queue, int jobId, const char* done,
                            std::string* reason)
{
    if (!Connected(reason))
        return false;
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, queue.uri.c_str());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ipp_t* response = cupsDoRequest(m_http, request, "/jobs/");
    const bool ok = response && !IppFailed();
    if (!ok)
        *reason = Failure(("job " + std::to_string(jobId) + " on " + queue.name + " could not be " + done).c_str());
    ippDelete(response);
    return ok;
}
