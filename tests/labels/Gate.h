#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// A gate that threads wait at until the test opens it, for a print helper held
// at a chosen moment. Every wait is bounded, so a test that fails before it
// opens the gate still ends.
class Gate {
public:
    void Open();
    // Waits until the gate is open, at most timeout; true when it is.
    bool WaitOpen(std::chrono::milliseconds timeout);

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};
