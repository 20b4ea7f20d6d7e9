/*
 * Snapshots each thread's voluntary context-switch count from its status file under
 * /proc/self/task, keyed by the directory name read as a thread id, and sums how much those counts
 * grew between two snapshots.
 */
#include "ThreadSleeps.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

ThreadSleeps TakeThreadSleeps()
{
    ThreadSleeps sleeps;
    DIR* tasks = opendir("/proc/self/task");
    // Without /proc the map stays empty, so any difference between two such snapshots is 0.
    if (!tasks)
        return sleeps;
    const std::string key = "voluntary_ctxt_switches:";
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream status(std::string("/proc/self/task/") + entry->d_name + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.compare(0, key.size(), key) == 0)
                sleeps[atoi(entry->d_name)] = atoll(line.c_str() + key.size());
        }
    }
    closedir(tasks);
    return sleeps;
}

int CurrentThreadId()
{
    return int(syscall(SYS_gettid));
}

long long SleepsBetween(const ThreadSleeps& earlier, const ThreadSleeps& later, const ThreadSleeps& others)
{
    long long total = 0;
    for (const auto& [tid, count] : later) {
        if (others.count(tid))
            continue;
        const auto before = earlier.find(tid);
        // A thread born between the snapshots counts from zero: earlier {10:5} and later {10:9,
        // 11:3} give 4 + 3 = 7.
        total += count - (before == earlier.end() ? 0 : before->second);
    }
    return total;
}
