#pragma once

#include <cstdint>

// A port on 127.0.0.1 whose connections the kernel completes but nobody ever
// reads or answers: a server that hangs after the connect.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    // 0 when no port could be had.
    uint16_t Port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};
