// The station program's end as an operator meets it: the log-in window closed
// soon after the start, while the start still looks at the print server for
// label jobs an earlier run left (a print server that takes the connection
// and never answers), and the program started again a second later.
#include "SilentListener.h"
#include "StationDriver.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

constexpr int kWindowMs = 120000;   // sanitizer start-up on a busy machine
constexpr int kEndMs = 60000;
const char kEmptyLan[] = R"({"adapter": {"address": "127.0.0.5", "netmask": "255.255.255.0"}, "cameras": []})";

// Escape in the log-in window: the operator leaves without logging in.
bool LeaveLogin(const QString& window)
{
    QProcess xdotool;
    xdotool.start("xdotool", {"key", "--window", window, "Escape"});
    return xdotool.waitForFinished(10000) && xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

TEST(StationCloseTest, AStationClosedSoonAfterItsStartEndsAtOnceAndTheNextStartComesUp)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SilentListener silent;
    ASSERT_NE(silent.Port(), 0);
    StationDriver::Layout layout;
    layout.executable = STATION_PROGRAM;
    layout.appDir = dir.filePath("station");
    layout.profile = kEmptyLan;
    layout.serviceHost = "127.0.0.1:9";   // never reached: nobody logs in
    layout.autoLogin = false;
    QString error;
    ASSERT_TRUE(StationDriver::LayOut(layout, &error)) << error.toStdString();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CUPS_SERVER", QString("127.0.0.1:%1").arg(silent.Port()));

    StationDriver first(layout.appDir);
    ASSERT_TRUE(first.Start(env));
    const QString login = first.WaitWindow(StationDriver::kLoginTitle, kWindowMs);
    ASSERT_FALSE(login.isEmpty()) << first.Output().constData();
    ASSERT_TRUE(LeaveLogin(login));
    ASSERT_TRUE(first.WaitWindowGone(StationDriver::kLoginTitle, kWindowMs));
    QElapsedTimer sinceGone;
    sinceGone.start();

    // A start a second after the close, as an operator who closed by mistake makes.
    QThread::msleep(1000);
    StationDriver second(layout.appDir);
    ASSERT_TRUE(second.Start(env));
    ASSERT_TRUE(first.WaitFinished(kEndMs));
    std::printf("the first station had ended %lld ms after its window at the latest\n",
                static_cast<long long>(sinceGone.elapsed()));
    EXPECT_FALSE(first.Crashed());
    EXPECT_EQ(first.ExitCode(), 0) << first.Output().constData();
    const QByteArray firstLog = first.Log();
    EXPECT_TRUE(firstLog.contains("no label's job was being released or withdrawn at the end; nothing was waited for"))
        << firstLog.right(4000).constData();
    EXPECT_FALSE(firstLog.contains("still settling")) << firstLog.right(4000).constData();

    const QString again = second.WaitWindow(StationDriver::kLoginTitle, kWindowMs);
    ASSERT_FALSE(again.isEmpty()) << "the second start showed nothing: " << second.Output().constData();
    ASSERT_TRUE(LeaveLogin(again));
    ASSERT_TRUE(second.WaitFinished(kEndMs));
    EXPECT_EQ(second.ExitCode(), 0) << second.Output().constData();
}

}  // namespace
