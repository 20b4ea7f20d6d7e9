/*
 * Reads a print client's stream byte by byte through a small state machine. Headers gather until a
 * blank line, and then the body is read either by Content-Length or as chunks. After the body the
 * scanner goes back to reading the next request's headers. Only the first four body bytes are
 * kept: bytes 2 and 3 give the operation, and Operation stays -1 until they arrive.
 */
#include "IppRequestScanner.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

// The value of a header in a block of headers, the name matched without case.
std::string HeaderValue(const std::string& headers, const std::string& name)
{
    // The value comes back in lower case too, since it is cut from the lowered copy.
    std::string lower = headers;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // The leading CRLF makes a name match only at the start of a line. HeadersDone prepends one so
    // that the first line can match as well.
    const std::string key = "\r\n" + name + ":";
    const size_t at = lower.find(key);
    if (at == std::string::npos)
        return std::string();
    const size_t begin = lower.find_first_not_of(' ', at + key.size());
    const size_t end = lower.find("\r\n", begin);
    return lower.substr(begin, end - begin);
}

}  // namespace

void IppRequestScanner::Feed(const char* data, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        Take(data[i]);
}

void IppRequestScanner::Take(char c)
{
    switch (m_part) {
    case Part::Headers:
        m_line += c;
        if (m_line.size() >= 4 && m_line.compare(m_line.size() - 4, 4, "\r\n\r\n") == 0)
            HeadersDone();
        break;
    case Part::Body:
        BodyByte(c);
        if (--m_left == 0)
            m_part = Part::Headers;
        break;
    case Part::ChunkSize:
        m_line += c;
        if (m_line.size() >= 2 && m_line.compare(m_line.size() - 2, 2, "\r\n") == 0) {
            // strtoll in base 16 stops at a chunk extension or at the CR, so "1a\r\n" gives 26.
            // Size 0 is the last chunk.
            m_left = std::strtoll(m_line.c_str(), nullptr, 16);
            m_line.clear();
            m_part = m_left > 0 ? Part::ChunkData : Part::Trailer;
        }
        break;
    case Part::ChunkData:
        BodyByte(c);
        if (--m_left == 0)
            m_part = Part::ChunkEnd;
        break;
    case Part::ChunkEnd:
        m_line += c;
        // The two bytes after a chunk's data are its CRLF and are not checked.
        if (m_line.size() == 2) {
            m_line.clear();
            m_part = Part::ChunkSize;
        }
        break;
    case Part::Trailer:
        // Trailer lines up to an empty one end the request.
        m_line += c;
        if (m_line == "\r\n") {
            m_line.clear();
            m_part = Part::Headers;
        } else if (m_line.size() >= 2 && m_line.compare(m_line.size() - 2, 2, "\r\n") == 0) {
            m_line.clear();
        }
        break;
    }
}

void IppRequestScanner::HeadersDone()
{
    const std::string headers = "\r\n" + m_line;
    m_line.clear();
    m_start.clear();
    m_operation = -1;
    // Chunked encoding wins over any Content-Length.
    if (HeaderValue(headers, "transfer-encoding").find("chunked") != std::string::npos) {
        m_part = Part::ChunkSize;
        return;
    }
    // A missing or unreadable length reads as 0, so a request without a body stays in Headers with
    // Operation -1.
    m_left = std::atoll(HeaderValue(headers, "content-length").c_str());
    m_part = m_left > 0 ? Part::Body : Part::Headers;
}

// An IPP message begins with its version (two bytes) and its operation (two bytes).
void IppRequestScanner::BodyByte(char c)
{
    if (m_start.size() >= 4)
        return;
    m_start += c;
    if (m_start.size() == 4)
        m_operation = (static_cast<unsigned char>(m_start[2]) << 8) | static_cast<unsigned char>(m_start[3]);
}
