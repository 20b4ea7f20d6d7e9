#pragma once

#include <chrono>
#include <functional>

// Runs a piece of work on a detached helper thread and waits for it until a
// deadline at most. A library call that cannot be interrupted (a name lookup, a
// print server that takes the connection and never answers) thus costs the
// caller no more than the wait it grants; the helper finishes on its own later.
//
// The work owns everything it touches (the copies in its closure, shared
// pointers to its result) and hands its result over by calling commit, which
// says what became of it: taken by the caller; declined by the caller, which
// saw it but no longer wants it; or late, the caller having stopped waiting.
// Only a taken result is read by the caller; for the others the work undoes
// what it can.
class BoundedCall {
public:
    using Clock = std::chrono::steady_clock;
    enum class Handover { Taken, Declined, Late };
    using Commit = std::function<Handover()>;
    using Work = std::function<void(const Commit& commit)>;
    // Asked on the caller's thread at the hand-over, while the work waits in
    // commit for its answer: false declines the result.
    using Keep = std::function<bool()>;

    // Taken or Declined when the work committed before the deadline (keep, when
    // given, deciding which); Late when it did not, ended without committing,
    // or no thread could be started.
    static Handover Run(Work work, Clock::time_point deadline, const Keep& keep = nullptr);

    // Waits until no helper runs any more, at most until the deadline; true
    // when none is left. For a program that must see every helper gone before
    // it ends.
    static bool WaitForHelpers(Clock::time_point deadline);
};
