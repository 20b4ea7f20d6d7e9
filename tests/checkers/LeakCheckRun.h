#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// Whether this build ends its programs with the address sanitizer's leak check.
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

// How a child program ended: its exit code (-1 when it did not end by itself
// or ended by a signal) and what it wrote to its standard error.
struct ChildEnding {
    int exitCode = -1;
    QString errors;
};

// Runs the program until it ends, for at most limitMs after its start.
inline ChildEnding RunToEnd(const QString& program, const QStringList& args, int limitMs,
                            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(program, args);
    ChildEnding end;
    if (!child.waitForStarted(limitMs) || !child.waitForFinished(limitMs)) {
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

// Cases about the leak check, skipped where no check runs.
class LeakCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!kLeakCheck)
            GTEST_SKIP() << "built without the address sanitizer: no leak check runs at the end";
    }
};
