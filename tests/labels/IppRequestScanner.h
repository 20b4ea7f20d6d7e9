#pragma once

#include <string>

// Follows the bytes a print client sends on one connection (HTTP/1.1 requests,
// each body an IPP message, sent whole or in chunks) and tells the IPP
// operation of the request being sent.
class IppRequestScanner {
public:
    // Takes the next bytes the client sent.
    void Feed(const char* data, size_t size);
    // The operation of the request under way once its body began; -1 before.
    int Operation() const { return m_operation; }

private:
    enum class Part { Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailer };

    void Take(char c);
    void HeadersDone();
    void BodyByte(char c);

    Part m_part = Part::Headers;
    std::string m_line;        // headers or the line being read
    long long m_left = 0;      // bytes left of the body or the chunk
    std::string m_start;       // the first bytes of the body
    int m_operation = -1;
};
