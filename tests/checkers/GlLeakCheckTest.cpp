// The leak check of a program of ours on the X server, in the environment the
// GL tests and the station they start run in: the software GL driver's own
// records never show as leaks, and a leak of ours does, with its function,
// whatever GL and X calls lie around it.
#include "GlPreload.h"
#include "LeakCheckRun.h"

#include <string>

namespace {

// A sanitized program compiling shaders took 35 s on two crowded cores.
constexpr int kChildMs = 300000;

ChildEnding RunGlChild(const QStringList& args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    HandOnGlPreload(&env);
    return RunToEnd(GL_LEAK_CHECK_CHILD, args, kChildMs, env);
}

class GlLeakCheckTest : public LeakCheckTest {};

TEST_F(GlLeakCheckTest, ARendererThatLosesNothingEndsClean)
{
    const ChildEnding end = RunGlChild({});
    EXPECT_EQ(end.exitCode, 0) << end.errors.toStdString();
    EXPECT_FALSE(end.errors.contains("Sanitizer")) << end.errors.toStdString();
}

// The leak lies in a function of ours called by Qt while the GL context is
// current: no suppression of the GL tests may cover it, and nothing of the
// driver's may be reported beside it.
TEST_F(GlLeakCheckTest, ALeakInInitializeGlIsReportedAlone)
{
    const ChildEnding end = RunGlChild({"--leak"});
    const std::string errors = end.errors.toStdString();
    EXPECT_NE(end.exitCode, 0);
    EXPECT_TRUE(end.errors.contains("ERROR: LeakSanitizer: detected memory leaks")) << errors;
    EXPECT_TRUE(end.errors.contains("LeakingRender::initializeGL")) << errors;
    EXPECT_TRUE(end.errors.contains("SUMMARY: AddressSanitizer: 77 byte(s) leaked in 1 allocation(s).")) << errors;
}

}  // namespace
