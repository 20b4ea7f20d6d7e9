#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Polls done every few milliseconds until it holds; false when timeoutMs
// passed first. It runs no events: for what another thread or process brings
// about (a wait for the GUI thread's own work is QTest::qWaitFor).
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
