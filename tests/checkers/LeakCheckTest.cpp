// The leak check that ends every test program under the address sanitizer, in
// the environment the tests run in: it survives threads that still run with
// dynamic thread-local storage, keeps what that storage holds, and still
// reports a leak.
#include "LeakCheckRun.h"

namespace {

constexpr int kChildMs = 60000;

ChildEnding RunChild(const QStringList& extra)
{
    return RunToEnd(LEAK_CHECK_CHILD, QStringList{DYNAMIC_TLS_LIBRARY} + extra, kChildMs);
}

// The runtime used to guess the size of a thread's dynamic storage from the
// bytes before it, which are the allocator's own header with this C library:
// the check then scanned a range that is not mapped and its tracer crashed
// ("Tracer caught signal 11"), failing a test whose cases had all passed.
TEST_F(LeakCheckTest, ThreadsRunningWithDynamicThreadStorageLeaveTheCheckWhole)
{
    const ChildEnding end = RunChild({});
    EXPECT_EQ(end.exitCode, 0) << end.errors.toStdString();
    EXPECT_FALSE(end.errors.contains("Sanitizer")) << end.errors.toStdString();
    EXPECT_FALSE(end.errors.contains("Tracer caught")) << end.errors.toStdString();
}

TEST_F(LeakCheckTest, ALostAllocationIsStillReported)
{
    const ChildEnding end = RunChild({"--leak"});
    EXPECT_NE(end.exitCode, 0);
    EXPECT_TRUE(end.errors.contains("ERROR: LeakSanitizer: detected memory leaks")) << end.errors.toStdString();
    EXPECT_TRUE(end.errors.contains("LoseAnAllocation")) << end.errors.toStdString();
    EXPECT_TRUE(end.errors.contains("33 byte(s) leaked in 1 allocation(s)")) << end.errors.toStdString();
}

}  // namespace
