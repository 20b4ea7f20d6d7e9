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
// returns false once the caller has stopped waiting: nobody reads the result
// then, and the work undoes what it can.
class BoundedCall {
public:
    using Clock = std::chrono::steady_clock;
    using Commit = std::function<bool()>;
    using Work = std::function<void(const Commit& commit)>;

    // True when the work committed before the deadline; false when it did not,
    // ended without committing, or no thread could be started.
    static bool Run(Work work, Clock::time_point deadline);

    // Waits until no helper runs any more, at most until the deadline; true
    // when none is left. For the end of the program: a helper may still hand
    // a print job over (its release or its withdrawal).
    static bool WaitForHelpers(Clock::time_point deadline);
};
