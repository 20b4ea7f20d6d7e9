// A print helper still at work when the program ends touches nothing that the
// end of the program destroys: the child's helper logs after every static
// object is gone, under the address sanitizer.

#include "TempAppDir.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

constexpr int kChildMs = 120000;

TEST(HelperAtExitTest, AHelperThatLogsAfterTheProgramEndedFindsTheLogWhole)
{
    TempAppDir dir;
    QProcess child;
    child.start(HELPER_AT_EXIT_CHILD, {dir.file("helper.log")});
    ASSERT_TRUE(child.waitForStarted(kChildMs));
    ASSERT_TRUE(child.waitForFinished(kChildMs));
    const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << errors.toStdString();
    EXPECT_FALSE(errors.contains("AddressSanitizer")) << errors.toStdString();
    EXPECT_TRUE(output.contains("ready 0")) << output.toStdString();
    EXPECT_TRUE(dir.readFile("helper.log").contains("job 1 of SN=VT0123456789 released on label"))
        << dir.readFile("helper.log").constData();
}

}  // namespace
