// The end of a test program as the station's tests end: threads of a loaded
// library still running, each holding an allocation in its dynamic
// thread-local storage, when the leak check begins.
//   leak_check_child <library> [--leak]
// --leak also loses one allocation, which the check must report.
#include <dlfcn.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

constexpr int kThreads = 4;

using SlotFunction = void** (*)();

struct Started {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
};

// Fills the calling thread's slot of the library, then tells it has.
void HoldInSlot(SlotFunction slot, Started* started)
{
    *slot() = std::malloc(48);
    std::lock_guard<std::mutex> lock(started->mutex);
    ++started->count;
    started->changed.notify_all();
}

[[noreturn]] void RunForever(SlotFunction slot, Started* started)
{
    HoldInSlot(slot, started);
    std::mutex idle;
    std::unique_lock<std::mutex> lock(idle);
    std::condition_variable never;
    for (;;)
        never.wait(lock);
}

__attribute__((noinline)) void LoseAnAllocation()
{
    void* volatile lost = std::malloc(33);
    std::memset(lost, 1, 33);
    lost = nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <library> [--leak]\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW);
    if (!library) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 2;
    }
    const auto slot = reinterpret_cast<SlotFunction>(dlsym(library, "StationCheckerSlot"));
    if (!slot) {
        std::fprintf(stderr, "%s has no slot\n", argv[1]);
        return 2;
    }
    // Never joined: they run on while the program ends, as a library's do.
    static Started started;
    for (int i = 0; i < kThreads; ++i)
        std::thread(RunForever, slot, &started).detach();
    HoldInSlot(slot, &started);
    {
        std::unique_lock<std::mutex> lock(started.mutex);
        started.changed.wait(lock, [] { return started.count == kThreads + 1; });
    }
    if (argc > 2 && std::strcmp(argv[2], "--leak") == 0)
        LoseAnAllocation();
    return 0;
}
