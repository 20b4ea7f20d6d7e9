// The leak check that ends every test program under the address sanitizer, in
// the environment the tests run in: it survives threads that still run with
// dynamic thread-local storage, keeps what that storage holds, and still
// reports a leak.
#include <QProcess>

#include <gtest/gtest.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLeakCheck = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLeakCheck = true;
#else
constexpr bool kLeakCheck = false;
#endif
#else
constexpr bool kLeakCheck = false;
#endif

constexpr int kChildMs = 60000;

struct Ending {
    int exitCode = -1;
    QString errors;
};

Ending RunChild(const QStringList& extra)
{
    QProcess child;
    child.start(LEAK_CHECK_CHILD, QStringList{DYNAMIC_TLS_LIBRARY} + extra);
    Ending end;
    if (!child.waitForStarted(kChildMs) || !child.waitForFinished(kChildMs)) {
        child.kill();
        child.waitForFinished();
        end.errors = "the child did not end";
        return end;
    }
    end.errors = QString::fromLocal8Bit(child.readAllStandardError());
    if (child.exitStatus() == QProcess::NormalExit)
        end.exitCode = child.exitCode();
    return end;
}

class LeakCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!kLeakCheck)
            GTEST_SKIP() << "built without the address sanitizer: no leak check runs at the end";
    }
};

// The runtime used to guess the size of a thread's dynamic storage from the
// bytes before it, which are the allocator's own header with this C library:
// the check then scanned a range that is not mapped and its tracer crashed
// ("Tracer caught signal 11"), failing a test whose cases had all passed.
TEST_F(LeakCheckTest, ThreadsRunningWithDynamicThreadStorageLeaveTheCheckWhole)
{
    const Ending end = RunChild({});
    EXPECT_EQ(end.exitCode, 0) << end.errors.toStdString();
    EXPECT_FALSE(end.errors.contains("Sanitizer")) << end.errors.toStdString();
    EXPECT_FALSE(end.errors.contains("Tracer caught")) << end.errors.toStdString();
}

TEST_F(LeakCheckTest, ALostAllocationIsStillReported)
{
    const Ending end = RunChild({"--leak"});
    EXPECT_NE(end.exitCode, 0);
    EXPECT_TRUE(end.errors.contains("ERROR: LeakSanitizer: detected memory leaks")) << end.errors.toStdString();
    EXPECT_TRUE(end.errors.contains("LoseAnAllocation")) << end.errors.toStdString();
    EXPECT_TRUE(end.errors.contains("33 byte(s) leaked in 1 allocation(s)")) << end.errors.toStdString();
}

}  // namespace
