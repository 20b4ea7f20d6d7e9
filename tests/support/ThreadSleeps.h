#pragma once

#include <map>

// The threads of this process by id, each with how often it has gone to
// sleep so far (its voluntary context switches, from /proc): each sleep is
// one wake-up after it. What wakes an idle program shows here without
// waiting for a timer to fire.
using ThreadSleeps = std::map<int, long long>;
ThreadSleeps TakeThreadSleeps();
// The id of the calling thread, as the map above has it.
int CurrentThreadId();
// Sleeps from `earlier` to `later` of the threads that `others` does not list
// (a thread that ended in between is not counted).
long long SleepsBetween(const ThreadSleeps& earlier, const ThreadSleeps& later, const ThreadSleeps& others = {});
