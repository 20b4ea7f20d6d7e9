// A camera that leaves while its automatic chain runs: the stream-test thread
// plays it and finishes it, its chain runs against the simulated camera, and
// the camera is pulled at several points of the chain.
#include "ChainFixture.h"
#include "HandOverRecorder.h"
#include "LeftTopWidgetTestPeer.h"

#include "Log.h"
#include "PlayCtrl.h"

#include <QFile>

namespace {

constexpr const char* kNotUploaded = "!The automatic test item has not been completed and will not be uploaded";

// Where the chain stands when its camera is pulled.
struct LeaveCase {
    const char* name;
    ChainTestBase::TypedCamera camera;
    int testType;
    int silenced;                        // a command whose reply the chain waits for in vain; 0: none
    AutoStep waiting;                    // the step that waits for it
    bool jobHeld;                        // the label job runs and waits
    bool linkReported;                   // the SDK reports the link lost; else only the pictures stop
    int judgeMs;                         // CONFIG/StreamJudgeTime
};

void PrintTo(const LeaveCase& c, std::ostream* os)
{
    *os << c.name;
}

class LeaveMidChainTest : public ChainTestBase, public ::testing::WithParamInterface<LeaveCase> {
protected:
    void SetUp() override
    {
        ChainTestBase::SetUp();
        m_logLevel = LogLevel();
        m_logPath = LogPath();
        m_log = s_dir->file(QStringLiteral("Log_Dir/leave-mid-chain.log"));
        QFile::remove(m_log);
        LogInit(LOG_INFO, m_log);
        WholeMachineTestMode = true;
        SetConfig([judgeMs = GetParam().judgeMs](ConfigInfo& c) { c.m_SystemConfig.StreamJudgeTime = judgeMs; });
        handOvers = std::make_unique<HandOverRecorder>(*widget);
        Peer(*widget).UseStreamTestController(*handOvers);
        Peer(*widget).Workers().SetRunFlag(true);
        LeftTopWidget* w = widget.get();
        ASSERT_TRUE(Peer(*widget).Workers().Start(StationWorkers::StreamTest,
                                                  [w] { Peer(*w).ExecuteImageStreamTestThread(); }));
    }

    void TearDown() override
    {
        if (widget) {
            widget->StopRun();
            widget->stopPlay(&widget->Lists().m_PlayInfo);
        }
        ChainTestBase::TearDown();
        PC_Cleanup();
        WholeMachineTestMode = false;
        LogInit(m_logLevel, m_logPath);
    }

    // The search hands cam over, logged in and typed; the stream-test thread
    // plays it and its chain starts. Its first picture is seen there and the
    // Wi-Fi connect of the chain's start has settled.
    bool Begin(const SimCam& cam)
    {
        widget->Lists().InsertDevType(cam.login, cam.type);
        DevInfo dev = MakeDevice(cam.sn.constData(), cam.ip.constData(), cam.login, 1);
        dev.ipcEntry.nLoginPort = cam.config.port;
        dev.widget = host.pane;
        widget->Lists().WithStreamList([&](std::vector<DevInfo>& stream, std::vector<int64_t>&, bool& replaced) {
            stream = {dev};
            replaced = true;
        });
        if (!AdvanceUntil([&] { return Peer(*widget).Chain().login == cam.login; }, 10000))
            return false;
        Peer(*widget).slotUpdateView();
        Peer(*widget).m_dwWifiStartTick = uint32_t(ChainTick() - 8000);
        return true;
    }

    // The camera is pulled: its pictures stop at once. With reported, the
    // SDK's report of its lost link reaches the controller as the main window
    // hands it over.
    void Pull(const SimCam& cam, bool reported)
    {
        ASSERT_TRUE(SimLan::Instance().Unplug(QString::fromLatin1(cam.sn), reported ? 0 : 600000));
        if (!reported)
            return;
        const int64_t login = cam.login;
        ASSERT_TRUE(recorder.WaitFor(
            [login](const SdkEvent& e) { return !e.reply && e.handle == login && e.code == EVENT_CONNECTFAILED; },
            10000));
        AuxResponseInfo info;
        info.lLoginID = login;
        info.lStateCode = EVENT_CONNECTFAILED;
        widget->onStatusEvent(&info);
    }

    // Moves time on, a judgement at a time, until done: packets on their way
    // at the pull may count as progress once more.
    bool AdvanceUntil(const std::function<bool()>& done, int passMs = 2000)
    {
        for (int pass = 0; pass < 5 && !done(); ++pass) {
            Advance(GetParam().judgeMs + 1);
            WaitFor(done, passMs);
        }
        return done();
    }

    // Every wait a chain may still have runs out (the 4G item's 90 s the
    // longest; its step looks once a second), twice: a step may follow one.
    void LetEveryWaitRunOut()
    {
        for (int round = 0; round < 2; ++round) {
            Advance(100000);
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
            while (std::chrono::steady_clock::now() < end)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    // The chain's end step ran for serial sn so many times.
    int FinishesOf(const QByteArray& sn) const
    {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        return file.readAll().count("LeftTopWidget::AutoTestFinish() SN=" + sn + "\r\n");
    }

    std::unique_ptr<HandOverRecorder> handOvers;

private:
    int m_logLevel = 0;
    QString m_logPath;
    QString m_log;
};

TEST_P(LeaveMidChainTest, ItsLastLineSaysItIsNotUploadedAndItsReturnIsTestedAnew)
{
    const LeaveCase& c = GetParam();
    CurrentTestType = c.testType;
    const SimCam cam = Camera(c.camera);
    if (c.silenced)
        replies->Silence(c.silenced);
    if (c.jobHeld) {
        jobs.Hold(AUX_MSG_PRINT_QRCODE, cam.sn, [](AuxJobRun& run) {
            run.Result().SetWord(&DevTestResult::qr_code_print_result, -1);
            run.AddLine("the label job's line", false);
        });
    }
    ASSERT_TRUE(Begin(cam));
    if (c.jobHeld)
        ASSERT_TRUE(WaitFor([&] { return jobs.IsHeld(); }, 20000)) << host.Lines().join(" | ").toStdString();
    else
        ASSERT_TRUE(WaitFor([&] { return Peer(*widget).m_AutoSteps[c.waiting].iTimerId != 0; }, 20000))
            << host.Lines().join(" | ").toStdString();
    const std::vector<uint32_t> jobsAtPull = jobs.MessagesOf(cam.sn);

    Pull(cam, c.linkReported);
    // As long as the stream-test thread cannot tell yet that it left.
    Advance(c.judgeMs);
    ASSERT_TRUE(AdvanceUntil([&] { return host.Lines().contains(kNotUploaded); }))
        << host.Lines().join(" | ").toStdString();
    jobs.Release();
    LetEveryWaitRunOut();

    const QStringList lines = host.Lines();
    EXPECT_EQ(lines.count(kNotUploaded), 1);
    EXPECT_EQ(lines.last(), QString(kNotUploaded))
        << "after it: " << lines.mid(lines.indexOf(kNotUploaded) + 1).join(" | ").toStdString();
    EXPECT_EQ(FinishesOf(cam.sn), 0) << "the chain's end step did not run";
    EXPECT_EQ(jobs.MessagesOf(cam.sn), jobsAtPull) << "no job was posted for it";
    EXPECT_TRUE(handOvers->Handed().isEmpty()) << "its record was not posted";
    EXPECT_EQ(host.manualSaves, 0);

    // Put back and logged in again, it is a new device under test: its chain
    // runs to the manual part, and its record is handed over when it leaves.
    replies->Speak(c.silenced);
    jobs.Hold(0, QByteArray(), {});
    // Without the report, the search finding it no more says it left.
    if (!c.linkReported)
        widget->Lists().MarkCurrentDeviceLeft(cam.login);
    ASSERT_TRUE(SimLan::Instance().Replug(QString::fromLatin1(cam.sn)));
    const SimCam again = LogIn(cam.config);
    const int before = host.Lines().size();
    ASSERT_TRUE(Begin(again));
    ASSERT_TRUE(WaitFor([&] { return host.Lines().mid(before).contains("Please Begin Manual Test"); }, 20000))
        << host.Lines().mid(before).join(" | ").toStdString();
    EXPECT_FALSE(host.Lines().mid(before).contains(kNotUploaded));
    EXPECT_EQ(FinishesOf(cam.sn), 1);
    Pull(again, true);
    EXPECT_TRUE(AdvanceUntil([&] { return handOvers->Handed().size() == 3; }));
    EXPECT_EQ(handOvers->Handed(), (QStringList{"save", "upload", "refresh"}));
}

// The stream-test thread finishes a camera a judgement or two after its pictures
// stop. With the SDK's report the chain stops at once: the first case's item
// runs out long before that judgement. Without the report the camera is
// known gone only once the stream-test thread has judged it: the chain waits
// longer than that there (the 4G item's 90 s, a job that waits for the test).
const LeaveCase kLeaveCases[] = {
    {"waiting for an item's reply, its link lost", ChainTestBase::WIRED, 1, 1105, STEP_TF_CARD, false, true, 10000},
    {"waiting for the 4G item's reply, its pictures stopped", ChainTestBase::LTE, 2, 1532, STEP_4G, false, false,
     STREAM_JUDGE_TIME_MIN_MS},
    {"in the Wi-Fi item, its link lost", ChainTestBase::WIFI, 0, 1526, STEP_WIFI_SIGNAL, false, true,
     STREAM_JUDGE_TIME_MIN_MS},
    {"its label job running, its link lost", ChainTestBase::WIRED, 1, 0, STEP_SN, true, true, STREAM_JUDGE_TIME_MIN_MS},
    {"its label job running, its pictures stopped", ChainTestBase::WIRED, 1, 0, STEP_SN, true, false,
     STREAM_JUDGE_TIME_MIN_MS},
};

INSTANTIATE_TEST_SUITE_P(Points, LeaveMidChainTest, ::testing::ValuesIn(kLeaveCases),
                         [](const ::testing::TestParamInfo<LeaveCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) {
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             }
                             return name;
                         });

}  // namespace
