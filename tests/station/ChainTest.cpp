// The automatic step machine against simulated cameras: the commands each
// camera took and the jobs posted, by test type, options and device type;
// replies and time-outs; the item commands that do more than send.
#include "ChainFixture.h"
#include "LeftTopWidgetTestPeer.h"

#include "BackendSimulator.h"
#include "DevCommand.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>

namespace {

using Codes = std::vector<int>;
using Messages = std::vector<uint32_t>;

// Adds a camera slot that case-table lambdas can reach through this. It also adds a helper that
// runs one whole chain and returns only the commands and jobs that chain added.
class ChainTest : public ChainTestBase {
protected:
    // Runs the chain of cam until it ends; the commands it took and the jobs posted for it.
    void RunToEnd(const SimCam& cam, Codes* codes, Messages* messages, bool typeKnown = true)
    {
        // These counts are taken before the start, so the slices below hold only this run's
        // commands and jobs even when the same camera ran earlier chains in the test.
        const size_t before = CommandsOf(cam).size();
        const size_t jobsBefore = jobs.MessagesOf(cam.sn).size();
        // Finished() looks for the end line in the panel, so old lines must go first; otherwise an
        // earlier run's end line would end the wait at once.
        host.panel->ClearAutoTestResults();
        StartChain(cam, true, typeKnown);
        // This waits up to 20 s of real time; on failure the panel lines go into the message,
        // joined with " | ".
        ASSERT_TRUE(WaitFor([&] { return Finished(); }, 20000)) << host.Lines().join(" | ").toStdString();
        const Codes all = CommandsOf(cam);
        // CommandsOf already drops the Wi-Fi connect of the chain's start. For example, with 4
        // earlier commands and 13 now, codes gets the last 9.
        codes->assign(all.begin() + before, all.end());
        const Messages allJobs = jobs.MessagesOf(cam.sn);
        // MessagesOf filters the recorder's records by serial, so other cameras' jobs never enter.
        // Jobs whose body was swapped with Replace run the test's body instead of the recorder's
        // Run, so they do not appear here.
        messages->assign(allJobs.begin() + jobsBefore, allJobs.end());
    }

    // This is set by tests whose case-table lambdas capture this, so a lambda reads the camera
    // chosen later in the loop, not one fixed when the table was built.
    SimCam cam;
};

// Each row names a camera, the station's test type, and the exact commands and jobs its whole
// chain must produce.
struct TypeCase {
    const char* name;
    ChainTestBase::TypedCamera camera;
    int testType;
    int eType;                           // -1: as the camera reports it
    // Options run after the config is reset to the base snapshot, so each row's changes apply to
    // that row only.
    std::function<void()> options;
    Codes codes;
    Messages jobs;
};

TEST_F(ChainTest, EachTestTypeSendsItsCommandsAndPostsItsJobsUpToTheEnd)
{
    const auto none = [] {};
    // These are the first four commands of every row, sent whatever the test type.
    const Codes head{1019, 1598, 1020, 1012};
    // 1204 is the clock's command and 1105 the TF card's, as the silent-step table pairs them;
    // 1505 goes out between them.
    const Codes card{1204, 1505, 1105};
    const Codes lte{1532, 1532, 1532};   // twice "not ready", then the reply
    // Parts are concatenated in order. For example, join({head, {1700}, card}) gives 1019, 1598,
    // 1020, 1012, 1700, 1204, 1505, 1105.
    auto join = [](std::initializer_list<Codes> parts) {
        Codes all;
        for (const Codes& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // The jobs column lists messages in the order the recorder ran them. Rows with only 1128 are
    // those where the later jobs are not posted at all, such as LoggedIn false, or eType 0 on test
    // types 3 and 4.
    const TypeCase cases[] = {
        {"wifi plug-in card", WIFI, 0, -1, none, join({head, {1700}, card, {1526}}), {1128, 1125, 1126}},
        {"wired plug-in card", WIRED, 1, -1, none, join({head, {1700}, card}), {1128, 1125, 1126}},
        {"4G plug-in card", LTE, 2, -1, none, join({head, {1700}, card, lte}), {1128, 1127, 1125, 1126}},
        {"dual 4G plug-in card", DUAL_LTE, 2, -1, none, join({head, {1700}, card, lte}), {1128, 1127, 1125, 1126}},
        {"intelligent IPC", INTELLIGENT, 3, -1, none, join({head, {1700}}), {1128, 1125, 1126}},
        {"intelligent IPC of another type: no label", INTELLIGENT, 3, 0, none, join({head, {1700}}), {1128}},
        {"extreme IPC: no label", WIRED, 4, 0, none, join({head, {1700}}), {1128}},
        {"Tuya camera: the authorization step", TUYA, 0, -1, none, join({head, {1750, 1700}, card, {1526}}),
         {1128, 1130, 1125, 1126}},
        {"lamp board check", WIRED, 1, -1,
         [this] { SetConfig([](ConfigInfo& c) { c.m_LightMode.bUseLightModeTest = true; }); },
         join({head, {1201, 1700}, card}), {1128, 1125, 1126}},
        {"RTC and TF card off: from the final steps to the label", WIRED, 1, -1,
         [this] {
             SetConfig([](ConfigInfo& c) {
                 c.m_AutoTest.bRTC = false;
                 c.m_AutoTest.bTFCard = false;
             });
         },
         join({head, {1700}}), {1128, 1125, 1126}},
        {"no function codes", WIRED, 1, -1,
         [this] { SetConfig([](ConfigInfo& c) { c.m_AutoTest.bFunctionCode = false; }); }, join({head, card}),
         {1128, 1125, 1126}},
        {"Wi-Fi signal off", WIFI, 0, -1,
         [this] { SetConfig([](ConfigInfo& c) { c.m_AutoTest.bWifiSignal = false; }); },
         join({head, {1700}, card}), {1128, 1125, 1126}},
        {"parameter lock", WIRED, 1, -1, [this] { Peer(*widget).m_bLockParameter = true; },
         join({head, {1700, 1518}, card}), {1128, 1125, 1126}},
        {"logged out, wired: no label", WIRED, 1, -1, [] { LoggedIn = false; }, join({head, {1700}, card}), {1128}},
        {"logged out, Wi-Fi: no label", WIFI, 0, -1, [] { LoggedIn = false; }, join({head, {1700}, card, {1526}}),
         {1128}},
        {"logged out, intelligent: no label", INTELLIGENT, 3, -1, [] { LoggedIn = false; }, join({head, {1700}}),
         {1128}},
    };
    // The snapshot is taken once before the loop, so each row starts from the fixture's config and
    // not the previous row's options.
    const ConfigInfo base = widget->ConfigSnapshot();
    // There is one login per camera kind for the whole table; rows on the same camera reuse it,
    // which is why RunToEnd slices by before-counts.
    std::map<int, SimCam> cams;
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        widget->SetConfig(base);
        // Some rows' options set the lock flag and LoggedIn outside SetConfig, so they are reset
        // here by hand.
        Peer(*widget).m_bLockParameter = false;
        LoggedIn = true;
        CurrentTestType = c.testType;
        if (!cams.count(c.camera))
            cams[c.camera] = Camera(c.camera);
        // This is a copy, so SetType's change of eType does not stay in the cache for later rows
        // of the same camera.
        SimCam typed = cams[c.camera];
        // An eType of -1 keeps the profile's type. SetType replaces the search's entry for the
        // login, so the chain sees the row's type.
        SetType(typed, c.eType >= 0 ? c.eType : typed.config.devType, typed.config.sdkType);
        // Options run after SetType and before the start, so they can override config and peer
        // flags alike.
        c.options();
        Codes codes;
        Messages messages;
        RunToEnd(typed, &codes, &messages);
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(messages, c.jobs);
    }
}

TEST_F(ChainTest, ACameraWithoutAKnownTypeIsAskedAndTakesItsOwnType)
{
    CurrentTestType = 1;
    const SimCam wired = Camera(WIRED);
    const SimCam wifi = Camera(WIFI);
    Codes codes;
    Messages messages;
    // typeKnown false leaves no search entry for the login, so the chain asks with 1030 between
    // 1012 and 1700.
    RunToEnd(wired, &codes, &messages, false);
    EXPECT_EQ(codes, (Codes{1019, 1598, 1020, 1012, 1030, 1700, 1204, 1505, 1105}));
    // The type the 1030 reply gives fits test type 1, so no mismatch line appears.
    EXPECT_FALSE(host.Lines().join("|").contains("no match the selected test type"));

    // The next camera's type is known from the search: no 1030, and its own type
    // counts, not the one the previous camera left.
    RunToEnd(wifi, &codes, &messages, true);
    // This is the same sequence without 1030, because StartChain inserted the Wi-Fi camera's type.
    EXPECT_EQ(codes, (Codes{1019, 1598, 1020, 1012, 1700, 1204, 1505, 1105}));
    // The test type is still 1, so the Wi-Fi camera's own type is judged against it and fails; the
    // red line shows with a leading "!".
    EXPECT_TRUE(host.Lines().contains("!current dev type wifi plug in card, no match the selected test type"));
    // 1 is the Wi-Fi camera's own device type (DevType 1 in the kinds table below), not the wired
    // camera's 4 from the chain before.
    EXPECT_EQ(widget->Lists().CurrentDevType().eType, 1);
}

TEST_F(ChainTest, APassingCameraShowsItsLinesAndResultsInOrder)
{
    CurrentTestType = 0;
    const SimCam cam = Camera(WIFI);
    Codes codes;
    Messages messages;
    RunToEnd(cam, &codes, &messages);
    // Each text comes from the simulated camera's built-in replies; no line starts with "!", so no
    // step failed.
    EXPECT_EQ(host.Lines(), (QStringList{"SN information:normal", "Version information:normal",
                                         "function code check succeed", "RTC Test:normal", "TFCard Test:normal(32GB)",
                                         "Wifi test pass(-45,SNR:80)", "Please Begin Manual Test"}));
    // The record is read back from the current device, so it holds both the step judges' words and
    // the recorder's job results.
    const DevTestResult r = widget->Lists().CurrentDevice().TestRuslut;
    EXPECT_EQ(TextOf(r.dev_sn), cam.sn);
    EXPECT_EQ(r.sn_result, 1);
    EXPECT_EQ(r.m_iTestVersion, 1);
    EXPECT_EQ(TextOf(r.m_szVersion), kVersion);
    EXPECT_EQ(TextOf(r.m_szDeviceIdentify), "VT-IPC-A1");
    EXPECT_EQ(TextOf(r.m_szModel), "VT");
    EXPECT_EQ(r.func_code_result, 1);
    EXPECT_EQ(TextOf(r.authorized_func_code), "");
    EXPECT_EQ(TextOf(r.support_func_code), "");
    EXPECT_EQ(r.rtc_result, 1);
    EXPECT_EQ(r.tf_card_result, 1);
    EXPECT_EQ(r.wifi_signal_result, 1);
    // These three are 1 because the recorder's job bodies set them, not because a camera replied.
    EXPECT_EQ(r.bind_result, 1);
    EXPECT_EQ(r.qr_code_print_result, 1);
    EXPECT_EQ(r.qr_code_check_result, 1);
    EXPECT_TRUE(Peer(*widget).m_bTestNormal);
    EXPECT_TRUE(Peer(*widget).IsTestResultPass());
    // The capability step tells the main window about the sensor switch.
    QCoreApplication::sendPostedEvents(&host);
    bool sensorEvent = false;
    for (const auto& e : host.events)
        sensorEvent = sensorEvent || e == std::make_pair(int(WM_SENSOR_SWITCH_SUPPORT), qint64(0));
    EXPECT_TRUE(sensorEvent);
}

TEST_F(ChainTest, AReplyBeforeTheFirstTickEndsTheStepOnThatTick)
{
    const SimCam cam = Camera(WIRED);
    CurrentTestType = 1;
    // Silencing 1019 keeps the router from delivering the simulated reply, so the test can deliver
    // it itself at a chosen moment.
    replies->Silence(1019);
    StartChain(cam);
    // StartChain sends 1019 and starts the SN step's timer synchronously, so the id is known
    // before the event loop runs.
    const int timer = Peer(*widget).m_AutoSteps[STEP_SN].iTimerId;
    ASSERT_NE(timer, 0);
    // Answered before the event loop runs again: the first tick finds it.
    ReplyRouter::Pass(*widget, cam, 1019);
    // Two commands means the SN step ended and 1598 went out.
    ASSERT_TRUE(WaitFor([&] { return CommandsOf(cam).size() >= 2; }));
    EXPECT_EQ(CommandsOf(cam), (Codes{1019, 1598}));
    // The first tick saw the reply and ended the step, so the timer ran exactly once.
    EXPECT_EQ(ticks.Of(timer), 1);
}

// A step whose command the camera leaves unanswered.
struct SilentCase {
    const char* name;
    // This is the step slot whose iTimerId is watched for the step's start and end.
    AutoStep step;
    int code;                            // the unanswered command
    ChainTestBase::TypedCamera camera;
    int testType;
    // This is extra setup for steps that run only under a config or peer flag, such as the lamp
    // board or the country step.
    std::function<void()> options;
    QStringList lines;                   // what the time-out shows
    int nextCode;                        // the command that follows (0: none)
    uint32_t nextJob;                    // the job that follows (0: none)
};

TEST_F(ChainTest, EveryStepTimesOutOnItsOwnTimeAndALateReplyFindsNoTimer)
{
    const auto none = [] {};
    // Rows with no lines show nothing on time-out. nextCode is used where another command follows
    // the step; nextJob is used where the chain posts a job next.
    const SilentCase cases[] = {
        {"serial number", STEP_SN, 1019, WIRED, 1, none,
         {"!SN information:abnormal", "!Failed to obtain serial number"}, 1598, 0},
        {"factory-test state", STEP_FACTORY_STATE, 1598, WIRED, 1, none, {}, 1020, 0},
        {"capability", STEP_CAPABILITY, 1020, WIRED, 1, none, {}, 1012, 0},
        {"version", STEP_VERSION, 1012, WIRED, 1, none, {"!Version information:empty"}, 0, 1128},
        {"device type", STEP_DEV_TYPE, 1030, WIRED, 1, [this] { widget->Lists().RemoveDevType(cam.login); },
         {"!current dev type default wired, no match the selected test type"}, 0, 1128},
        // A zeroed record already holds the expected lamp mode 0: only a reply may pass it.
        {"lamp board", STEP_LIGHT_MODE, 1201, WIRED, 1,
         [this] { SetConfig([](ConfigInfo& c) { c.m_LightMode.bUseLightModeTest = true; }); },
         {"!Lamp panel mode mismatch"}, 0, 1128},
        {"authorization", STEP_AUTHORIZE, 1750, TUYA, 0, none, {}, 0, 1130},
        {"function codes", STEP_FUNCTION_CODE, 1700, WIRED, 1, none,
         {"!Authorization code information achieve failed"}, 1204, 0},
        {"clock", STEP_RTC, 1204, WIRED, 1, none, {"!RTC Test:abnormal"}, 1505, 0},
        {"TF card", STEP_TF_CARD, 1105, WIRED, 1, none, {"!TFCard Test:abnormal"}, 0, 1125},
        {"Wi-Fi signal", STEP_WIFI_SIGNAL, 1526, WIFI, 0, none, {"!Wifi test fail(,SNR:)"}, 0, 1125},
        {"4G", STEP_4G, 1532, LTE, 2, none, {}, 0, 1127},
        {"country and city", STEP_COUNTRY_CITY, 1117, WIRED, 1, [this] { Peer(*widget).m_strCountryCity = "CN;Shenzhen"; },
         {"!Custom Country-City Test:abnormal"}, 0, 1128},
    };
    const ConfigInfo base = widget->ConfigSnapshot();
    std::map<int, SimCam> cams;
    for (const SilentCase& c : cases) {
        SCOPED_TRACE(c.name);
        widget->SetConfig(base);
        // This is cleared each row because only the country row sets it; a leftover pair would add
        // the country step to later rows.
        Peer(*widget).m_strCountryCity.clear();
        CurrentTestType = c.testType;
        if (!cams.count(c.camera))
            cams[c.camera] = Camera(c.camera);
        // The camera is stored in the member so the device-type row's lambda, which captures this,
        // reads the current login.
        cam = cams[c.camera];
        SetType(cam, cam.config.devType, cam.config.sdkType);
        c.options();
        // The silence holds until the Speak near the end of the row, so the step can only end by
        // its time-out.
        replies->Silence(c.code);
        host.panel->ClearAutoTestResults();
        const size_t before = CommandsOf(cam).size();
        const size_t jobsBefore = jobs.MessagesOf(cam.sn).size();
        // These look only past the before-counts, so an earlier row's command of the same code
        // does not count.
        auto sent = [&](int code) {
            const Codes all = CommandsOf(cam);
            return std::find(all.begin() + before, all.end(), code) != all.end();
        };
        auto posted = [&](uint32_t message) {
            const Messages all = jobs.MessagesOf(cam.sn);
            return std::find(all.begin() + jobsBefore, all.end(), message) != all.end();
        };
        // typeKnown follows the search: the device-type row removed the entry, so StartChain does
        // not insert it and the chain sends 1030.
        StartChain(cam, true, widget->Lists().LookupDevType(cam.login, nullptr));
        // Both conditions are needed: the command went out and the step's timer runs, so the
        // advance below counts from inside the step.
        ASSERT_TRUE(WaitFor([&] { return sent(c.code) && Peer(*widget).m_AutoSteps[c.step].iTimerId != 0; }));
        const int timer = Peer(*widget).m_AutoSteps[c.step].iTimerId;
        const int linesBefore = host.Lines().size();
        const size_t jobsAtStep = jobs.MessagesOf(cam.sn).size();
        // This moves the fake tick one millisecond short of the step's time-out; for example, a
        // 3000 ms step is moved 2999 ms.
        Advance(uint64_t(LeftTopWidgetTestPeer::StepTimeoutMs(c.step)) - 1);
        const int ticksNow = ticks.Of(timer);
        // Two more ticks make sure the timer has looked at the moved tick at least once, not just
        // finished a tick begun before the advance.
        ASSERT_TRUE(WaitFor([&] { return ticks.Of(timer) >= ticksNow + 2; }));
        EXPECT_EQ(Peer(*widget).m_AutoSteps[c.step].iTimerId, timer) << "still waiting 1 ms before its time-out";
        // No job may be posted while the step still waits.
        EXPECT_EQ(jobs.MessagesOf(cam.sn).size(), jobsAtStep);
        // The last millisecond reaches the time-out exactly, so the step ends on its next tick.
        Advance(1);
        ASSERT_TRUE(WaitFor([&] { return Peer(*widget).m_AutoSteps[c.step].iTimerId == 0; }));
        // mid with the expected size compares only the time-out's first lines; an empty
        // expectation compares an empty slice.
        EXPECT_EQ(host.Lines().mid(linesBefore, c.lines.size()), c.lines);
        if (c.nextCode != 0) {
            EXPECT_TRUE(WaitFor([&] { return sent(c.nextCode); })) << "the chain went on";
        }
        if (c.nextJob != 0) {
            EXPECT_TRUE(WaitFor([&] { return posted(c.nextJob); })) << "the chain went on";
        }
        ASSERT_TRUE(WaitFor([&] { return Finished(); }, 20000)) << host.Lines().join(" | ").toStdString();
        // The reply that comes now finds no timer: nothing is judged twice,
        // and the record keeps what the judge wrote and the screen shows.
        replies->Speak(c.code);
        const QStringList atEnd = host.Lines();
        const DevTestResult recordAtEnd = widget->Lists().CurrentDevice().TestRuslut;
        ReplyRouter::Pass(*widget, cam, c.code);
        // A few short event-loop passes give any timer or posted event the reply could start time
        // to run.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(host.Lines(), atEnd);
        const DevTestResult recordNow = widget->Lists().CurrentDevice().TestRuslut;
        // The record is compared byte for byte, so any field the late reply wrote would show.
        EXPECT_EQ(std::memcmp(&recordNow, &recordAtEnd, sizeof recordNow), 0) << "the late reply changed the record";
    }
}

// ---------------------------------------------------------------------------
// A chain belongs to one camera

struct CameraKind {
    const char* name;
    ChainTestBase::TypedCamera camera;
    int testType;
    QStringList lines;                   // a passing camera's lines
};

// These are the three moments at which the second begin comes while the first camera's chain is
// busy.
enum class Phase { VersionPrompt, RunningJob, PictureWait };

// This gives text for SCOPED_TRACE; the empty string after the switch is reached only for a value
// outside the enum.
const char* PhaseName(Phase phase)
{
    switch (phase) {
    case Phase::VersionPrompt: return "during the version prompt";
    case Phase::RunningJob: return "during the bind job";
    case Phase::PictureWait: return "during the final steps' picture wait";
    }
    return "";
}

TEST_F(ChainTest, ASecondBeginLeavesNothingOfTheOldChainOnTheNewCamera)
{
    // Every passing kind shows these lines before its own; intelligent cameras go straight from
    // these to the end line.
    const QStringList head{"SN information:normal", "Version information:normal", "function code check succeed"};
    const QStringList card{"RTC Test:normal", "TFCard Test:normal(32GB)"};
    const QString end = "Please Begin Manual Test";
    const CameraKind kinds[] = {
        {"Wi-Fi (DevType 1)", WIFI, 0, head + card + QStringList{"Wifi test pass(-45,SNR:80)", end}},
        {"wired (DevType 4)", WIRED, 1, head + card + QStringList{end}},
        {"4G (DevType 3)", LTE, 2, head + card + QStringList{end}},
        {"dual 4G (DevType 6)", DUAL_LTE, 2,
         head + card + QStringList{"Obtaining dual 4G card information, please wait...", end}},
        {"intelligent (DevType 5)", INTELLIGENT, 3, head + QStringList{end}},
        {"Tuya (DevType 1, SDK type 1)", TUYA, 0, head + card + QStringList{"Wifi test pass(-45,SNR:80)", end}},
    };
    // twins numbers each twin so serials and addresses differ across kinds. Twin pads n to an
    // eleven-digit serial and uses address 127.0.0.(40+n), so n 1 gives 127.0.0.41.
    int twins = 0;
    for (const CameraKind& kind : kinds) {
        const SimCam a = Camera(kind.camera);
        // b copies a's profile entry with its own serial and address, so the old and new chains
        // talk to cameras of the same type.
        const SimCam b = Twin(a, ++twins);
        CurrentTestType = kind.testType;
        for (Phase phase : {Phase::VersionPrompt, Phase::RunningJob, Phase::PictureWait}) {
            SCOPED_TRACE(std::string(kind.name) + ", " + PhaseName(phase));
            // The version prompt is turned on only in its own phase.
            SetConfig([&](ConfigInfo& c) { c.m_Tips.bVesionInfo = phase == Phase::VersionPrompt; });
            // The old camera's version fails where the prompt is wanted.
            SetVersion(a, phase == Phase::VersionPrompt ? "V9.9.9" : kVersion);
            host.panel->ClearAutoTestResults();

            // This marks where B's chain began: the lines from here on, and A's commands and jobs
            // up to here, are what the checks compare.
            int linesAtSwap = -1;
            size_t commandsOfA = 0;
            size_t jobsOfA = 0;
            // swap records the counts, then starts B's chain on top of A's.
            auto swap = [&] {
                linesAtSwap = host.Lines().size();
                commandsOfA = CommandsOf(a).size();
                jobsOfA = jobs.MessagesOf(a.sn).size();
                StartChain(b);
            };
            // This resets the hold from the previous phase and its released flag, so the Hold
            // below starts unreleased.
            jobs.Hold(0, QByteArray(), {});
            bool prompted = false;
            // Any modal dialog the chain opens starts B's chain from inside it and is rejected;
            // prompted records whether it was the version prompt.
            ModalHook::Set([&](QDialog* dialog) {
                prompted = dialog->inherits("VersionInfoTips");
                swap();
                return int(QDialog::Rejected);
            });
            // Only the picture-wait phase starts this timer; it polls every 5 ms.
            QTimer swapper;
            if (phase == Phase::RunningJob) {
                // A's bind job blocks in the recorder until Release, then writes a failing result,
                // a uuid and lines for A. The checks below prove none of this lands on B.
                jobs.Hold(AUX_MSG_BIND_DEV, a.sn, [](AuxJobRun& run) {
                    run.Result().SetWord(&DevTestResult::bind_result, -1);
                    run.Result().SetText(&DevTestResult::tuya_uuid, "uuid-of-A");
                    run.AddLine("A: bound to another customer", false);
                    run.AddLine("A: the job's line", true);
                });
            } else if (phase == Phase::PictureWait) {
                QObject::connect(&swapper, &QTimer::timeout, [&] {
                    // The swap happens once, only while a nested event loop runs and A is still
                    // the current camera.
                    if (linesAtSwap < 0 && QThread::currentThread()->loopLevel() > 0 &&
                        widget->Lists().CurrentLoginHandle() == a.login)
                        swap();
                });
                swapper.start(5);
            }

            // In the picture-wait phase, A's first frame has not come, so its final steps wait for
            // it.
            StartChain(a, phase != Phase::PictureWait);
            if (phase == Phase::RunningJob) {
                // This waits until A's bind job is blocked inside the recorder.
                ASSERT_TRUE(WaitFor([&] { return jobs.IsHeld(); }));
                swap();
                // B's own bind job waits behind A's; then A's job ends, stale.
                ASSERT_TRUE(WaitFor([&] { return Peer(*widget).Workers().Queue(StationWorkers::Aux)->Size() > 0; }));
                jobs.Release();
            }
            // The wait ends when the swap happened and B's chain shows its end line.
            ASSERT_TRUE(WaitFor([&] { return linesAtSwap >= 0 && Finished(); }, 20000))
                << host.Lines().join(" | ").toStdString();
            swapper.stop();
            ModalHook::Clear();

            // Only lines added after the swap are compared, and they must be B's passing lines
            // with nothing of A's failing job or version.
            EXPECT_EQ(host.Lines().mid(linesAtSwap), kind.lines);
            EXPECT_EQ(CommandsOf(a).size(), commandsOfA) << "nothing more went to the old camera";
            EXPECT_EQ(jobs.MessagesOf(a.sn).size(), jobsOfA) << "no job was posted for the old camera";
            EXPECT_EQ(prompted, phase == Phase::VersionPrompt);
            EXPECT_TRUE(Peer(*widget).m_bTestNormal);
            const DevInfo now = widget->Lists().CurrentDevice();
            EXPECT_EQ(now.lUserID, b.login);
            EXPECT_EQ(TextOf(now.TestRuslut.dev_sn), b.sn);
            EXPECT_EQ(now.TestRuslut.sn_result, 1);
            EXPECT_EQ(now.TestRuslut.m_iTestVersion, 1);
            EXPECT_EQ(now.TestRuslut.bind_result, 1);
            // The uuid comes from B's profile entry; A's job wrote "uuid-of-A", which must not
            // appear here.
            EXPECT_EQ(TextOf(now.TestRuslut.tuya_uuid), b.config.authUuid.toLatin1());
            EXPECT_EQ(widget->Lists().CurrentDevType().eType, b.config.devType);
            EXPECT_EQ(widget->Lists().CurrentDevType().iSDKType, b.config.sdkType);
        }
    }
}

// ---------------------------------------------------------------------------
// Steps that do more than send

TEST_F(ChainTest, The4GStepAsksAgainOnEveryTickUntilTheModuleIsReady)
{
    // The camera answers twice "not ready" (status 1), then in full.
    CurrentTestType = 2;
    const SimCam cam = Camera(LTE);
    QString iccidOfTheJob;
    // The 4G job's body is replaced to capture the ICCID the job carries. This body does not
    // record, so 1127 is absent from messages.
    jobs.Replace(AUX_MSG_4G_INFO_TEST, [&](const AuxJobEnvelope& job, AuxJobRun& run) {
        iccidOfTheJob = job.Get<Dev4GInfo>()->ICCID;
        run.Result().SetWord(&DevTestResult::result_4g, 1);
    });
    Codes codes;
    Messages messages;
    RunToEnd(cam, &codes, &messages);
    // There are three 1532s: two not-ready answers, each asked again on the next tick, then the
    // full reply.
    EXPECT_EQ(codes, (Codes{1019, 1598, 1020, 1012, 1700, 1204, 1505, 1105, 1532, 1532, 1532}));
    // The ICCID reached the job from the camera's final 4G reply.
    EXPECT_EQ(iccidOfTheJob, cam.config.iccid);
    EXPECT_EQ(widget->Lists().CurrentDevice().TestRuslut.result_4g, 1);
}

TEST_F(ChainTest, TheWifiSignalWaitsForTheConnectToSettleAndNotForAnotherCamera)
{
    CurrentTestType = 0;
    const SimCam a = Camera(WIFI);
    const SimCam b = Camera(WIRED);
    QElapsedTimer sinceCard;
    // The clock starts when the TF card reply arrives, just before the controller sees it, so the
    // Wi-Fi wait is measured from there.
    replies->SetWatch(1105, [&](const CamReply&) { sinceCard.start(); });
    auto sent1526 = [&](const SimCam& cam) {
        const Codes codes = CommandsOf(cam);
        return std::count(codes.begin(), codes.end(), 1526);
    };
    StartChain(a);
    Peer(*widget).m_dwWifiStartTick = uint32_t(ChainTick() - 7700);   // 300 ms to go
    ASSERT_TRUE(WaitFor([&] { return sent1526(a) == 1; }));
    // Real time since the card reply is at least the 300 ms left, so the step waited rather than
    // reading at once.
    EXPECT_GE(sinceCard.elapsed(), 300);
    ASSERT_TRUE(WaitFor([&] { return Finished(); }));

    // The next camera comes while the wait runs: the first one's reading never starts.
    StartChain(a);
    Peer(*widget).m_dwWifiStartTick = uint32_t(ChainTick() - 6500);   // 1500 ms to go
    // This waits until the TF card step has ended and 1105 was A's last command, so the chain sits
    // in the Wi-Fi wait.
    ASSERT_TRUE(WaitFor([&] { return sinceCard.isValid() && Peer(*widget).m_AutoSteps[STEP_TF_CARD].iTimerId == 0 &&
                                     CommandsOf(a).back() == 1105; }));
    QElapsedTimer sinceWait;
    sinceWait.start();
    // B is wired, so its test type is 1 and its chain has no Wi-Fi step.
    CurrentTestType = 1;
    host.panel->ClearAutoTestResults();
    StartChain(b);
    // The wait runs well past the 1500 ms A had left, so a reading still pending for A would have
    // gone out by now.
    ASSERT_TRUE(WaitFor([&] { return Finished() && sinceWait.elapsed() > 2500; }));
    // A took 1526 only in its first chain.
    EXPECT_EQ(sent1526(a), 1);
    EXPECT_EQ(sent1526(b), 0);
}

TEST_F(ChainTest, CountryAndCityGoOutOnlyAsOneSafePair)
{
    struct Case {
        const char* text;
        const char* body;                // null: nothing is sent
    };
    // Rows that are not exactly one country and one city, or that hold a quote or angle bracket,
    // send nothing.
    const Case cases[] = {
        {"CN;Shenzhen", "<REQUEST_PARAM\r\nCountry=\"CN\" City=\"Shenzhen\"\r\n/>"},
        {"CN;", "<REQUEST_PARAM\r\nCountry=\"CN\" City=\"\"\r\n/>"},
        {"CN;Shenzhen;Nanshan", nullptr},
        {"CN", nullptr},
        {"CN\" Evil=\"1;Shenzhen", nullptr},
        {"CN;Shen<zhen", nullptr},
    };
    CurrentTestType = 1;
    cam = Camera(WIRED);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Peer(*widget).m_strCountryCity = QString::fromUtf8(c.text);
        host.panel->ClearAutoTestResults();
        const int before = SimLan::Instance().CommandsOf(QString::fromLatin1(cam.sn)).size();
        StartChain(cam);
        // The step's timer runs by now, so the command, if any, has already gone out.
        ASSERT_TRUE(WaitStepRunning(STEP_COUNTRY_CITY));
        QVector<SimCommand> sent = SimLan::Instance().CommandsOf(QString::fromLatin1(cam.sn)).mid(before);
        const auto isCountry = [](const SimCommand& cmd) { return cmd.code == 1117; };
        if (c.body) {
            ASSERT_EQ(std::count_if(sent.begin(), sent.end(), isCountry), 1);
            const SimCommand cmd = *std::find_if(sent.begin(), sent.end(), isCountry);
            EXPECT_EQ(cmd.body, QByteArray(c.body));
            // The via field names the SDK call the simulator saw.
            EXPECT_EQ(cmd.via, "FC_Loc_IoTTextControl");
        } else {
            EXPECT_EQ(std::count_if(sent.begin(), sent.end(), isCountry), 0);
            // Nothing was sent, so the fake tick moves 3000 ms to let the waiting step time out
            // and the chain reach its end.
            Advance(3000);
        }
        ASSERT_TRUE(WaitFor([&] { return Finished(); }));
        EXPECT_TRUE(host.Lines().contains(c.body ? "Custom Country-City Test:normal" : "!Custom Country-City Test:abnormal"));
    }
}

TEST_F(ChainTest, TheBackEndsMacGoesOutOnlyAsASafeValueAndOnlyToItsCamera)
{
    // A local back-end answers the MAC download, and ServerHost points the station at it.
    BackendSimulator backend;
    ASSERT_TRUE(backend.Start());
    ServerHost = QString::fromStdString(backend.HostText());
    // The order number must appear in the download's query, as checked below.
    Peer(*widget).m_strOrderNumber = "ORD-0001";
    CurrentTestType = 1;
    const SimCam a = Camera(WIRED);
    const SimCam b = Twin(a, 1);
    // "-" stays until a print job runs, so an unposted job is told apart from one carrying an
    // empty MAC.
    QString macOfTheLabel = "-";
    // The print job's body only captures the MAC the controller put in the job.
    jobs.Replace(AUX_MSG_PRINT_QRCODE, [&](const AuxJobEnvelope& job, AuxJobRun&) {
        macOfTheLabel = job.Get<AuxPrintQRCodeMsg>()->strMac;
    });
    struct Case {
        const char* name;
        const char* reply;               // null: the simulator's own
        const char* body;                // null: nothing sent
        const char* macKept;
    };
    const Case cases[] = {
        {"a MAC", nullptr, "<REQUEST_PARAM\r\nMACAddress1=\"00:1A:2B:3C:4D:5E\"\r\nMACAddress2=\"\"\r\n/>",
         "00:1A:2B:3C:4D:5E"},
        {"an empty MAC", R"({"ret":0,"data":{"mac":""}})", nullptr, ""},
        {"a MAC that would break its attribute", R"({"ret":0,"data":{"mac":"00:1A\" MACAddress2=\"x"}})", nullptr, ""},
        {"a refusal", R"({"ret":3,"msg":"no mac"})", nullptr, ""},
    };
    // The custom MAC step is on for every row.
    Peer(*widget).m_iCustomMac = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows with a null reply get the default valid MAC.
        backend.SetReply("download/mac", c.reply ? c.reply : R"({"ret":0,"data":{"mac":"00:1A:2B:3C:4D:5E"}})");
        backend.ClearRequests();
        host.panel->ClearAutoTestResults();
        const int before = SimLan::Instance().CommandsOf(QString::fromLatin1(a.sn)).size();
        StartChain(a);
        ASSERT_TRUE(WaitStepRunning(STEP_CUSTOM_MAC));
        const QVector<SimCommand> sent = SimLan::Instance().CommandsOf(QString::fromLatin1(a.sn)).mid(before);
        const auto isMac = [](const SimCommand& cmd) { return cmd.code == 337; };
        if (c.body) {
            ASSERT_EQ(std::count_if(sent.begin(), sent.end(), isMac), 1);
            EXPECT_EQ(std::find_if(sent.begin(), sent.end(), isMac)->body, QByteArray(c.body));
        } else {
            EXPECT_EQ(std::count_if(sent.begin(), sent.end(), isMac), 0);
            Advance(3000);
        }
        ASSERT_TRUE(WaitFor([&] { return Finished(); }));
        // The MAC the controller keeps and the one in the label agree in each row; a rejected MAC
        // is kept empty.
        EXPECT_EQ(Peer(*widget).m_strCustomMac, c.macKept);
        EXPECT_EQ(macOfTheLabel, c.macKept);
        EXPECT_TRUE(host.Lines().contains(c.body ? "Custom Mac Test:normal" : "!Custom Mac Test:abnormal"));
        const auto requests = backend.Requests();
        // There is exactly one download per chain, whatever the reply.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].operation, "download/mac");
        EXPECT_NE(requests[0].query.find(a.sn.toStdString()), std::string::npos);
        EXPECT_NE(requests[0].query.find("ORD-0001"), std::string::npos);
    }

    // The MAC of one camera never reaches the next camera's label.
    backend.SetReply("download/mac", R"({"ret":0,"data":{"mac":"00:1A:2B:3C:4D:5E"}})");
    host.panel->ClearAutoTestResults();
    // A passes again with a valid MAC, so macOfTheLabel holds it before B starts.
    StartChain(a);
    ASSERT_TRUE(WaitFor([&] { return Finished(); }));
    EXPECT_EQ(macOfTheLabel, "00:1A:2B:3C:4D:5E");
    // B runs without the custom MAC step, so only the chain's start can empty the stored MAC.
    Peer(*widget).m_iCustomMac = 0;
    host.panel->ClearAutoTestResults();
    // This sets authorization state as if A had left it; StartChain must clear it at once.
    Peer(*widget).m_iAuthorizeReplyStatus = 1;
    Peer(*widget).m_iAuthorizationStatus = 1;
    Peer(*widget).m_strAuthorizeUUID = "uuid-of-a";
    Peer(*widget).m_strAuthorizeKey = "key-of-a";
    StartChain(b);
    EXPECT_EQ(Peer(*widget).m_strCustomMac, "") << "emptied when the chain starts";
    EXPECT_EQ(Peer(*widget).m_strAuthorizeUUID, "");
    EXPECT_EQ(Peer(*widget).m_strAuthorizeKey, "");
    EXPECT_EQ(Peer(*widget).m_iAuthorizeReplyStatus, 0);
    EXPECT_EQ(Peer(*widget).m_iAuthorizationStatus, 0);
    ASSERT_TRUE(WaitFor([&] { return Finished(); }));
    // B's print job gets the emptied MAC, not A's.
    EXPECT_EQ(macOfTheLabel, "");
}

TEST_F(ChainTest, AFailedCustomisationFailsTheRecordAsItFailsTheScreen)
{
    BackendSimulator backend;
    ASSERT_TRUE(backend.Start());
    ServerHost = QString::fromStdString(backend.HostText());
    Peer(*widget).m_strOrderNumber = "ORD-0001";
    CurrentTestType = 1;
    cam = Camera(WIRED);
    // This reply with an empty parameter block is used as the camera's refusal in the rows below.
    const SimReply refused{"<RESPONSE_PARAM\r\n/>", 1, -1};
    struct Case {
        const char* name;
        const char* countryCity;         // empty: no country step
        bool customMac;
        std::function<void()> camera;    // how the camera and the back-end behave
        std::vector<AutoStep> timeOuts;  // steps left to their time-out, in order
        int countryResult;
        int macResult;
        // These are the comma-joined codes of the failed customisations as the record holds them;
        // the rows show 4 for the country and 3 for the MAC.
        const char* failedCodes;
        QStringList lines;
    };
    // asBuilt restores the back-end's MAC and the camera's own replies to 1117 and 337, undoing an
    // earlier row's refusal.
    const auto asBuilt = [this, &backend] {
        backend.SetReply("download/mac", R"({"ret":0,"data":{"mac":"00:1A:2B:3C:4D:5E"}})");
        SimLan::Instance().SetReplies(QString::fromLatin1(cam.sn), 1117, {});
        SimLan::Instance().SetReplies(QString::fromLatin1(cam.sn), 337, {});
    };
    // A countryResult or macResult of -1 means failed and 0 means the step did not run; with both
    // failing, the codes read 4 then 3.
    const Case cases[] = {
        {"both taken", "CN;Shenzhen", true, asBuilt, {}, 1, 1, "",
         {"Custom Country-City Test:normal", "Custom Mac Test:normal"}},
        {"no country;city pair: nothing sent", "CN", false, asBuilt, {STEP_COUNTRY_CITY}, -1, 0, "4",
         {"!Custom Country-City Test:abnormal"}},
        {"the country is not answered", "CN;Shenzhen", false, [&] { asBuilt(); replies->Silence(1117); },
         {STEP_COUNTRY_CITY}, -1, 0, "4", {"!Custom Country-City Test:abnormal"}},
        {"the camera refuses the country", "CN;Shenzhen", false,
         [&] {
             asBuilt();
             SimLan::Instance().SetReply(QString::fromLatin1(cam.sn), 1117, refused);
         },
         {}, -1, 0, "4", {"!Custom Country-City Test:abnormal"}},
        {"no MAC from the back-end", "", true,
         [&] {
             asBuilt();
             backend.SetReply("download/mac", R"({"ret":0,"data":{"mac":""}})");
         },
         {STEP_CUSTOM_MAC}, 0, -1, "3", {"!Custom Mac Test:abnormal"}},
        {"both fail", "CN", true,
         [&] {
             asBuilt();
             SimLan::Instance().SetReply(QString::fromLatin1(cam.sn), 337, refused);
         },
         {STEP_COUNTRY_CITY}, -1, -1, "4,3", {"!Custom Country-City Test:abnormal", "!Custom Mac Test:abnormal"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This undoes a silence an earlier row left, before the row's own setup may set it again.
        replies->Speak(1117);
        c.camera();
        Peer(*widget).m_strCountryCity = QString::fromLatin1(c.countryCity);
        Peer(*widget).m_iCustomMac = c.customMac ? 1 : 0;
        host.panel->ClearAutoTestResults();
        StartChain(cam);
        // Each listed step is waited into, then pushed past its time-out on the fake tick, in
        // chain order.
        for (AutoStep step : c.timeOuts) {
            ASSERT_TRUE(WaitStepRunning(step));
            Advance(3000);
        }
        ASSERT_TRUE(WaitFor([&] { return Finished(); })) << host.Lines().join(" | ").toStdString();
        QStringList customLines;
        // Only the customisation lines are compared, so the rest of the chain's lines do not
        // matter here.
        for (const QString& line : host.Lines()) {
            if (line.contains("Custom"))
                customLines << line;
        }
        EXPECT_EQ(customLines, c.lines);
        const DevTestResult r = widget->Lists().CurrentDevice().TestRuslut;
        EXPECT_EQ(r.custom_country_result, c.countryResult);
        EXPECT_EQ(r.custom_mac_result, c.macResult);
        EXPECT_EQ(TextOf(r.customized_items_result), c.failedCodes);
        // The pass rule agrees with the screen: it passes exactly when no custom line is red.
        EXPECT_EQ(Peer(*widget).IsTestResultPass(), c.lines.filter("!").isEmpty());
    }
    replies->Speak(1117);
}

TEST_F(ChainTest, ALogoPathTheUploadCannotHoldIsRefusedNotCut)
{
    CurrentTestType = 1;
    cam = Camera(WIRED);
    // A small file exists so the first row's upload finds something at its path.
    s_dir->writeFile("logo.png", "png");
    struct Case {
        QString path;
        bool uploaded;
    };
    // The name is sized from the folder's UTF-8 length, so folder and name take 264 bytes before
    // any separator; for example, a 40-byte folder gets 220 L's plus ".png".
    const QString longName = QString(260 - s_dir->path().toUtf8().size(), QLatin1Char('L')) + ".png";
    const Case cases[] = {{s_dir->file("logo.png"), true}, {s_dir->file(longName), false}};
    for (const Case& c : cases) {
        // Each row is traced by its path's length, which tells the rows apart.
        SCOPED_TRACE(c.path.size());
        Peer(*widget).m_strLogoFileSavePath = c.path;
        host.panel->ClearAutoTestResults();
        const int before = SimLan::Instance().UploadsOf(QString::fromLatin1(cam.sn)).size();
        StartChain(cam);
        ASSERT_TRUE(WaitStepRunning(STEP_LOGO));
        const QVector<SimUpload> uploads = SimLan::Instance().UploadsOf(QString::fromLatin1(cam.sn)).mid(before);
        if (c.uploaded) {
            ASSERT_EQ(uploads.size(), 1);
            EXPECT_EQ(uploads[0].kind, "logo");
            EXPECT_EQ(uploads[0].path, c.path);
        } else {
            EXPECT_TRUE(uploads.isEmpty());
            // There was no upload, so the fake tick moves the step past its time-out.
            Advance(6000);
        }
        ASSERT_TRUE(WaitFor([&] { return Finished(); }));
        EXPECT_TRUE(host.Lines().contains(c.uploaded ? "Custom Logo File Test:normal" : "!Custom Logo File Test:abnormal"));
        const DevTestResult r = widget->Lists().CurrentDevice().TestRuslut;
        EXPECT_EQ(r.custom_logo_result, c.uploaded ? 1 : -1);
        // 2 is the logo's code in customized_items_result.
        EXPECT_EQ(TextOf(r.customized_items_result), c.uploaded ? "" : "2") << "the failed customisation's code";
    }
}

TEST_F(ChainTest, AStoppedCameraIsJudgedButSentNothingMore)
{
    CurrentTestType = 1;
    const SimCam cam1 = Camera(WIRED);
    replies->Silence(1012);
    StartChain(cam1);
    ASSERT_TRUE(WaitStepRunning(STEP_VERSION));
    // The current device is marked stopped while the version step waits for its silenced reply.
    widget->Lists().UpdateCurrentDevice(cam1.login, [](DevInfo& d) { DevStore(d.lStopFlag, int64_t(1)); });
    const Codes before = CommandsOf(cam1);
    // The version step times out and is still judged.
    Advance(3000);
    ASSERT_TRUE(WaitFor([&] { return host.Lines().contains("!Version information:empty"); }));
    // After the judgement, the SN step's slot holds no running timer.
    const int tick = Peer(*widget).m_AutoSteps[STEP_SN].iTimerId;
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(CommandsOf(cam1), before);
    // The recorder saw no job in this whole test.
    EXPECT_TRUE(jobs.Records().empty());
    EXPECT_EQ(tick, 0);
}

// ---------------------------------------------------------------------------
// Manual items on the step slots

TEST_F(ChainTest, AFormatResultLeadsToTheCardOfTheManualPanel)
{
    CurrentTestType = 1;
    cam = Camera(WIRED);
    StartChain(cam);
    ASSERT_TRUE(WaitFor([&] { return Finished(); }));
    const auto* formatLabel = host.panel->findChild<QLabel*>("m_lbFormat");
    const auto* cardLabel = host.panel->findChild<QLabel*>("m_lbSDCardInfo");
    const auto* spaceLabel = host.panel->findChild<QLabel*>("m_lbSDCardSpace");
    ASSERT_TRUE(formatLabel && cardLabel && spaceLabel);

    // A format that succeeded: the card is read again, for the panel only.
    host.panel->ClearAutoTestResults();
    const size_t before = CommandsOf(cam).size();
    // An iFormatResult of 0 is what the format step takes as success here.
    widget->Lists().UpdateCurrentDevice(cam.login, [](DevInfo& d) {
        d.iFormatResult = 0;
        d.TestRuslut.tf_card_result = 0;
    });
    Peer(*widget).StartStep(STEP_FORMAT);
    // The reply flag is set by hand, as a reply to the format would set it, so the step's next
    // tick judges it.
    Peer(*widget).m_AutoSteps[STEP_FORMAT].iReplyFlag = 1;
    ASSERT_TRUE(WaitFor([&] { return cardLabel->text() == "card capacity:32GB"; }));
    EXPECT_EQ(spaceLabel->text(), "card space:30GB");
    EXPECT_EQ(formatLabel->text(), "format succeed");
    EXPECT_EQ(host.Lines(), QStringList{"format succeed"});
    const Codes after = CommandsOf(cam);
    // Only 1105 follows the format: the card is read but 1505 is not sent.
    EXPECT_EQ(Codes(after.begin() + before, after.end()), Codes{1105}) << "no 1505";
    EXPECT_EQ(Peer(*widget).m_iManualTFCard, 1);

    // No answer in 18 s: failed.
    widget->Lists().UpdateCurrentDevice(cam.login, [](DevInfo& d) { d.iFormatResult = -1; });
    Peer(*widget).StartStep(STEP_FORMAT);
    // The whole time-out passes in one move of the fake tick.
    Advance(18000);
    ASSERT_TRUE(WaitFor([&] { return host.Lines().contains("!format failed"); }));
    EXPECT_EQ(formatLabel->text(), "format failed");
}

TEST_F(ChainTest, AManualFunctionCodeCheckShowsOnThePanelAndEndsThere)
{
    CurrentTestType = 1;
    cam = Camera(WIRED);
    StartChain(cam);
    ASSERT_TRUE(WaitFor([&] { return Finished(); }));
    host.panel->ClearAutoTestResults();
    const size_t before = CommandsOf(cam).size();
    const size_t jobsBefore = jobs.Records().size();
    // What the manual item does: marker 1, 300, the command, the step.
    Peer(*widget).m_iManualFunctionCode = 1;
    widget->Lists().UpdateCurrentDevice(cam.login, [](DevInfo& d) { d.iRetCode = 300; });
    // The command is sent directly, as the manual item does, so the simulated camera answers and
    // the started step sees the reply.
    SendDevCommand(cam.login, CMD_FUNCTION_CODE_CHECK, CommandBody::Empty());
    Peer(*widget).StartStep(STEP_FUNCTION_CODE);
    ASSERT_TRUE(WaitFor([&] { return Peer(*widget).m_AutoSteps[STEP_FUNCTION_CODE].iTimerId == 0; }));
    EXPECT_EQ(host.Lines(), QStringList{"function code check succeed"});
    const auto* label = host.panel->findChild<QLabel*>("m_FunctionCodeTestLb");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "function code check succeed");
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Only the check's own command is added; no final steps of the chain are sent after a manual
    // check.
    EXPECT_EQ(CommandsOf(cam).size(), before + 1) << "the final steps belong to the chain";
    EXPECT_EQ(jobs.Records().size(), jobsBefore);
}

// ---------------------------------------------------------------------------
// Video, the chain's end and the pass rule

TEST_F(ChainTest, TheVideoJudgesFollowTheLensOnScreen)
{
    struct Case {
        const char* name;
        bool twoLenses;
        // -1 means no lens is chosen; otherwise it is the channel index, 1 for ball and 0 for gun,
        // as the rows show.
        int64_t lens;
        QStringList lines;               // time-out, then the first frame
        // This points to the record field the row's lens writes.
        int32_t DevTestResult::*field;
    };
    // With two lenses and no channel chosen, the time-out writes no line and leaves the field 0,
    // and the first frame counts as the gun's.
    const Case cases[] = {
        {"one lens", false, -1, {"!Video information:abnormal", "Video information:normal"}, &DevTestResult::m_iTestVideo},
        {"ball lens", true, 1, {"!Ball Video information:abnormal", "Ball Video information:normal"},
         &DevTestResult::m_iTestVideo},
        {"gun lens", true, 0, {"!Gun Video information:abnormal", "Gun Video information:normal"},
         &DevTestResult::video_result2},
        {"no lens chosen", true, -1, {"Gun Video information:normal"}, &DevTestResult::video_result2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        widget->Lists().SetCurrentDevice(MakeDevice("VT21W10000000001", "127.0.0.31", 41, 1));
        DevTypeInfo type;
        type.Feature = c.twoLenses ? 1 : 0;
        widget->Lists().SetCurrentDevType(type);
        Peer(*widget).m_lCurrentChannel = c.lens;
        host.panel->ClearAutoTestResults();
        // The slots are called directly: the time-out first, then two frames.
        Peer(*widget).slotVideoTestTimeout();
        const int32_t afterTimeout = widget->Lists().CurrentDevice().TestRuslut.*(c.field);
        // The second frame must add no line; only the first is judged.
        Peer(*widget).slotUpdateView();
        Peer(*widget).slotUpdateView();
        EXPECT_EQ(host.Lines(), c.lines);
        // Rows that show the time-out line leave -1 after it; the no-lens row leaves 0.
        EXPECT_EQ(afterTimeout, c.lines.size() == 2 ? -1 : 0);
        EXPECT_EQ(widget->Lists().CurrentDevice().TestRuslut.*(c.field), 1);
    }
}

TEST_F(ChainTest, TheEndStartsTheManualScriptOrAsksForTheManualTest)
{
    CurrentTestType = 4;
    cam = Camera(WIRED);
    // Type 0 fits test type 4, as in the test-type table's extreme row.
    SetType(cam, 0, 0);
    // begun counts the signal that starts the manual script.
    QSignalSpy begun(widget.get(), &LeftTopWidget::siganlBeginManulTest);
    SetConfig([](ConfigInfo& c) { c.m_ManualAutoTest.bAutoBeginRun = true; });
    struct Case {
        QStringList script;
        bool started;
    };
    // Only the two-entry script of letter and number starts. A missing number, an extra field,
    // 5000, a non-number or an empty list fall back to the end line.
    const Case cases[] = {{{"Q:2", "R:3"}, true}, {{"Q"}, false}, {{"Q:2:1"}, false}, {{"Q:5000"}, false},
                          {{"Q:abc"}, false},     {{}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.join(",").toStdString());
        widget->SetManualAutomationList(c.script);
        // This is cleared each row, so a script started by the row before does not block this one.
        Peer(*widget).m_bManalAutoTesting = false;
        begun.clear();
        host.panel->ClearAutoTestResults();
        StartChain(cam);
        if (c.started) {
            ASSERT_TRUE(WaitFor([&] { return begun.count() == 1; }));
            // The signal's first argument is true.
            EXPECT_TRUE(begun.at(0).at(0).toBool());
            EXPECT_TRUE(Peer(*widget).m_bManalAutoTesting.load());
            EXPECT_FALSE(host.Lines().contains("Please Begin Manual Test"));
        } else {
            ASSERT_TRUE(WaitFor([&] { return Finished(); }));
            EXPECT_EQ(begun.count(), 0);
            EXPECT_FALSE(Peer(*widget).m_bManalAutoTesting.load());
        }
    }
    // A script still running is asked to stop and a new one waits for it.
    Peer(*widget).m_bManalAutoTesting = true;
    Peer(*widget).m_bManualAutoStopRequest = false;
    // Ending the chain while a script runs asks it to stop and starts the wait timer rather than
    // beginning a new script.
    Peer(*widget).AutoTestFinish();
    EXPECT_TRUE(Peer(*widget).m_bManualAutoStopRequest);
    EXPECT_TRUE(Peer(*widget).m_pWaitTimer->isActive());
    // The timer is stopped so the wait does not outlive the test.
    Peer(*widget).m_pWaitTimer->stop();
}

TEST_F(ChainTest, ASwitchedChannelOrSensorIsEnabledAgainTwoSecondsLater)
{
    ClearEvents();
    QElapsedTimer since;
    since.start();
    // Each call re-enables its item about 2 s later through a posted event to the host.
    Peer(*widget).SensorSwitchDoneLater(30);
    Peer(*widget).ChannelSwitchDoneLater();
    ASSERT_TRUE(WaitFor([&] { return host.events.size() == 2; }));
    EXPECT_GE(since.elapsed(), 1900) << "a coarse timer of 2000 ms fires at most 5% early";
    // The sensor keeps the 30 it was given; the channel switch enables item 32.
    EXPECT_EQ(host.events, (std::vector<std::pair<int, qint64>>{{WM_MANUAL_ITEM_ENABLE, 30}, {WM_MANUAL_ITEM_ENABLE, 32}}));
    EXPECT_EQ(host.secondWords, (std::vector<qint64>{1, 1}));

    // A manual script run keeps the channel control to itself.
    ClearEvents();
    Peer(*widget).m_bManalAutoTesting = true;
    // With a script running, the channel call posts nothing while the sensor's event still comes.
    Peer(*widget).ChannelSwitchDoneLater();
    Peer(*widget).SensorSwitchDoneLater(30);
    ASSERT_TRUE(WaitFor([&] { return host.events.size() == 1; }));
    // A further 300 ms with no second event shows the channel event was not merely late.
    ASSERT_FALSE(WaitFor([&] { return host.events.size() > 1; }, 300));
    EXPECT_EQ(host.events.front(), std::make_pair(int(WM_MANUAL_ITEM_ENABLE), qint64(30)));
    Peer(*widget).m_bManalAutoTesting = false;
}

TEST_F(ChainTest, TheWifiSignalTextGoesToThePanelAndThePane)
{
    // The text is set with the second argument false; it must reach the panel's Wi-Fi label
    // unchanged, line break included.
    Peer(*widget).SetWifiSignalResultText("Signal:-45\nQuality:80", false);
    const auto* label = host.panel->findChild<QLabel*>("m_WifiSignalTestLb");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Signal:-45\nQuality:80");
    EXPECT_TRUE(host.Lines().isEmpty()) << "a label, not a result line";
}

}  // namespace
