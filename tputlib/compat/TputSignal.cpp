#include "TputSignal.h"

#include "TputSockets.h"
#include "TputThread.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

std::array<std::atomic<TputSignalHandler>, kTputSignalSlots> g_slots{};
std::atomic<bool> g_interrupted{false};
std::atomic<uint32_t> g_interruptingThread{0};
std::atomic<int> g_exitCount{0};

// The waits of the library's threads sleep on this pipe: an interrupt puts
// one byte in, a reset takes it out. Made once and never closed, since a
// thread may still poll it while the process ends.
struct InterruptPipe {
    std::mutex lock; // orders a reset of the flag with the byte
    int read = -1;
    int write = -1;
    bool full = false;
};

InterruptPipe& Pipe()
{
    static InterruptPipe& pipe = *[] {
        auto* made = new InterruptPipe;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            made->read = fds[0];
            made->write = fds[1];
        } else {
            perror("tputlib: no interrupt pipe, waits look at the stop flag in slices");
        }
        return made;
    }();
    return pipe;
}

// Called after the flag is set: fills the pipe unless a reset came in between.
void WakeSleepers()
{
    InterruptPipe& pipe = Pipe();
    std::lock_guard<std::mutex> lk(pipe.lock);
    if (pipe.write < 0 || pipe.full || !g_interrupted.load())
        return;
    const char byte = 0;
    pipe.full = write(pipe.write, &byte, 1) == 1;
}

void ClearInterrupted()
{
    InterruptPipe& pipe = Pipe();
    std::lock_guard<std::mutex> lk(pipe.lock);
    g_interrupted.store(false);
    char byte = 0;
    if (pipe.full && read(pipe.read, &byte, 1) == 1)
        pipe.full = false;
}

} // namespace

TputSignalHandler tputlib_signal(int slot, TputSignalHandler handler)
{
    if (slot < 0 || slot >= kTputSignalSlots)
        return nullptr;
    return g_slots[slot].exchange(handler);
}

void tputlib_raise(int slot)
{
    if (slot < 0 || slot >= kTputSignalSlots)
        return;
    if (TputSignalHandler handler = g_slots[slot].load())
        handler(slot);
}

int tputlib_console_event(int event)
{
    int slot = -1;
    if (event == 0)
        slot = kTputSlotInterrupt;
    else if (event == 2 || event == 5 || event == 6)
        slot = kTputSlotTerminate;
    if (slot < 0 || !g_slots[slot].load())
        return 0;
    tputlib_raise(slot);
    return 1;
}

int tputlib_on_interrupt(int /*slot*/)
{
    const uint32_t me = tputlib_thread_current_id();
    uint32_t expected = 0;
    if (!g_interruptingThread.compare_exchange_strong(expected, me) && expected == me)
        tputlib_sig_exit();
    g_interrupted.store(true);
    const int left = tputlib_release_nonterm(1);
    // The sleepers wake only after the release: a listener that ended before
    // it would leave the count without the message that a stop waits for
    // the connections still running.
    WakeSleepers();
    return left;
}

// A library inside the station never ends the process: the forced stop cuts
// the remaining connections instead, so that their threads end.
void tputlib_sig_exit()
{
    if (g_exitCount.fetch_add(1) == 0) {
        fflush(nullptr);
        tputlib_sockets_shutdown_all();
    }
}

void tputlib_on_alarm()
{
    tputlib_raise(kTputSlotAlarm);
}

bool tputlib_interrupted()
{
    return g_interrupted.load();
}

int tputlib_interrupt_fd()
{
    return Pipe().read;
}

bool tputlib_wait_interrupt(int timeout_ms)
{
    const int fd = tputlib_interrupt_fd();
    if (fd >= 0) {
        // A signal ending the poll early only brings the caller's next try forward.
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, timeout_ms);
        return tputlib_interrupted();
    }
    const auto start = std::chrono::steady_clock::now();
    while (!tputlib_interrupted()) {
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (timeout_ms >= 0 && waited >= timeout_ms)
            break;
        const long long slice = timeout_ms < 0 ? kTputInterruptSliceMs
                                               : std::min<long long>(kTputInterruptSliceMs, timeout_ms - waited);
        std::this_thread::sleep_for(std::chrono::milliseconds(slice));
    }
    return tputlib_interrupted();
}

void tputlib_interrupt_reset()
{
    ClearInterrupted();
    g_interruptingThread.store(0);
    g_exitCount.store(0);
}

int tputlib_exit_count()
{
    return g_exitCount.load();
}
