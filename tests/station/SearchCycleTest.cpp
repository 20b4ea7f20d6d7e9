// The search cycle against the simulated LAN: re-addressing, logins, the
// package check and upload, the hold-back, hand-over to the ready list, and
// that no way out of the search thread leaves a login open.
#include "ConfigPackage.h"
#include "LeftTopWidgetTestPeer.h"
#include "ControllerFixture.h"
#include "LanProfiles.h"
#include "SdkEventRouter.h"
#include "SdkTestSupport.h"
#include "ThreadSleeps.h"

#include "AuxResponseInfo.h"
#include "FuncLib.h"
#include "HostAddressTable.h"
#include "Log.h"
#include "ReplyFields.h"
#include "RightBottomWidget.h"
#include "SdkCallLog.h"
#include "sim/SimLan.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QListView>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

// Defines the suite's temporary application folder pointer; SetAutoUpgrade writes the order
// package into the folder it points to and puts that file's path into the form.
TempAppDir* ControllerTest::s_dir = nullptr;

namespace {

// The two files of the default order package. Their MD5 digests are what UploadedDigests lets a
// camera report, so such a camera already matches the package.
const QByteArray kSys = "<config version=\"7\"/>\n";
const QByteArray kHw = "<hwconfig board=\"3\"/>\n";

// Milliseconds since the epoch that FixedWall hands out once the hold-back test installs it as the
// wall source. It is atomic so a read on another thread sees the test's write.
std::atomic<int64_t> g_fixedWallMs{0};

WallTime FixedWall()
{
    // The stored instant is broken into local calendar fields down to the millisecond, so
    // WallClockMs(Clock::Now()) gives back exactly g_fixedWallMs. The hold-back test asserts that
    // before relying on it.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(g_fixedWallMs.load());
    WallTime w;
    w.year = t.date().year();
    w.month = t.date().month();
    w.day = t.date().day();
    w.hour = t.time().hour();
    w.minute = t.time().minute();
    w.second = t.time().second();
    w.msec = t.time().msec();
    return w;
}

// Package digests a camera reports once it took the station's package.
QByteArray UploadedDigests()
{
    // Extra top-level members for a camera's profile entry, with a leading comma as Camera
    // expects. They carry the MD5 hex of kHw and kSys under the names the simulated camera
    // reports.
    return ", \"uploadedHwCfgMd5\": \"" + ConfigPackage::Md5Hex(kHw) + "\", \"uploadedSysCfgMd5\": \"" +
           ConfigPackage::Md5Hex(kSys) + "\"";
}

// Argument strings of every logged call to the function, in call order; tests test membership,
// count or substring filters on them. It is a free function so the capture-less lambdas of
// StopCase can call it.
QStringList SdkCallsOf(const char* function)
{
    QStringList args;
    for (const SdkCall& call : SdkCallLog::Instance().CallsOf(QString::fromLatin1(function)))
        args << call.arguments;
    return args;
}

// Serials of a list, sorted so comparisons ignore list order. At most 32 bytes of each serial
// field are read.
QStringList Serials(const std::vector<DevInfo>& list)
{
    QStringList serials;
    for (const DevInfo& dev : list)
        serials << QString::fromLatin1(dev.ipcEntry.ipc_sn, int(strnlen(dev.ipcEntry.ipc_sn, 32)));
    serials.sort();
    return serials;
}

// The controller on the simulated LAN, whose adapter the station sees.
class SearchCycleTest : public ControllerTest {
protected:
    void SetUp() override
    {
        // Any adapter override left set is dropped, so the station takes the simulated LAN's
        // adapter as its own.
        ControllerTest::SetUp();
        HostAdapters::ClearOverride();
    }

    void TearDown() override
    {
        // Cycles run by Cycle() set the run flag without a live search thread, so nothing else
        // would perform the run's end. EndCycles does it here before StopRun, so no login stays
        // open into the next test.
        if (widget) {
            if (Peer(*widget).IsRunning() && !Peer(*widget).Workers().IsAlive(StationWorkers::Search))
                EndCycles();
            widget->StopRun();
        }
        // The router is detached before the base tear-down, so SDK events stop reaching the
        // controller first. The SDK cleanup and LAN reset then leave no session for the next test,
        // and the wall source goes back to the real clock.
        router.Detach();
        ControllerTest::TearDown();
        FC_Loc_Cleanup();
        SimLan::Instance().Reset();
        Clock::SetWallSource(nullptr);
    }

    // Loads the LAN, makes the controller on it and routes the SDK's events to it.
    void Start(const QByteArray& profile)
    {
        ASSERT_EQ(LoadSimLan(profile), QString());
        StartOnLoadedLan();
    }

    void StartOnLoadedLan()
    {
        // Empties the last handed-out address, so re-addressing in this test does not continue
        // from an earlier one.
        SetLastUseIP(QByteArray());
        Make();
        router.Attach(widget.get());
        // The log is cleared after the controller is made, so counts such as FC_Loc_ModifyIPCEx
        // calls cover only what the test drives.
        SdkCallLog::Instance().Clear();
    }

    // package: the order's package; by default one with the two files above.
    void SetAutoUpgrade(bool on, QByteArray package = QByteArray())
    {
        // The checkbox is set whether on or off. The package file is written and its path entered
        // only when on; an empty package argument means the default tar.gz of config.xml and
        // hwconfig.xml with a header.
        widget->findChild<QCheckBox*>("check_AutoUpgradeConfigFile")->setChecked(on);
        if (package.isEmpty())
            package = ConfigPackage::WithHeader(ConfigPackage::TarGz({{"config.xml", kSys}, {"hwconfig.xml", kHw}}));
        if (on) {
            ASSERT_TRUE(s_dir->writeFile("order.tgz", package));
            widget->findChild<QLineEdit*>("le_SelectConfigFile")->setText(s_dir->file("order.tgz"));
        }
    }

    // Runs one search cycle on a thread of its own while the GUI thread serves its events.
    bool Cycle()
    {
        // Sets the run flag the cycle runs under, as a run's start would.
        Peer(*widget).Workers().SetRunFlag(true);
        // When auto-upgrade is on and no digests are known yet, this does the unpack that a run's
        // start does. It fills the SYS and HW digests that the cycle's package check compares with
        // a camera's report. The isEmpty test keeps later cycles from unpacking again.
        if (Peer(*widget).m_bAutoUpgradeConfig.load() && Peer(*widget).m_strSYS_CFG_MD5.isEmpty()) {
            Peer(*widget).m_strConfigFilePath = Peer(*widget).ConfigFilePathText();
            EXPECT_EQ(UnCompressLocalConfigFile(Peer(*widget).m_strConfigFilePath, Peer(*widget).m_strSYS_CFG_MD5,
                                                Peer(*widget).m_strHW_CFG_MD5),
                      0);
        }
        std::atomic<bool> done{false};
        bool result = false;
        // The cycle runs off the GUI thread so the controller's queued GUI events can be served by
        // WaitFor meanwhile. result is written before done, and it is read only after join.
        std::thread cycle([&] {
            result = Peer(*widget).RunSearchCycle();
            done = true;
        });
        // A cycle may take up to a minute here, covering the login, check and upload waits.
        EXPECT_TRUE(WaitFor([&] { return done.load(); }, 60000));
        cycle.join();
        return result;
    }

    // The run's end as the search thread has it.
    void EndCycles()
    {
        // Clears the run flag, then logs out every device, as the search thread does when the run
        // ends. Tests then expect no live session on the LAN.
        Peer(*widget).Workers().SetRunFlag(false);
        widget->Lists().LogOutAllDevs();
    }

    QStringList ReadySerials() const
    {
        // Read under the ready list's lock because the search thread replaces that list.
        std::lock_guard<ListLock> guard(Lists(*widget).m_lockReady);
        return Serials(Lists(*widget).m_vecSearchReadyDevsInfo);
    }

    // Addresses in ready-list order, unsorted; the tests using it have a single ready device.
    QStringList ReadyAddresses() const
    {
        QStringList addresses;
        std::lock_guard<ListLock> guard(Lists(*widget).m_lockReady);
        for (const DevInfo& dev : Lists(*widget).m_vecSearchReadyDevsInfo)
            addresses << QString::fromLatin1(dev.ipcEntry.szIP);
        return addresses;
    }

    static int64_t LoginOf(const char* address)
    {
        for (const SdkCall& call : SdkCallLog::Instance().CallsOf("FC_Loc_Login")) {
            if (call.arguments.startsWith(QString::fromLatin1(address) + ","))
                return call.result;
        }
        return 0;
    }

    static bool LoggedOut(int64_t handle)
    {
        // Exact match on a whole argument string, so this holds only for a logout call whose
        // single argument is that handle.
        return SdkCallsOf("FC_Loc_Logout").contains(QString::number(handle));
    }

    SdkEventRouter router;
};

TEST_F(SearchCycleTest, TheSampleLanReachesTheReadyListWithItsPackage)
{
    SimProfile profile;
    QString error;
    // Uses the repository's sample profile under STATION_SOURCE_DIR rather than one built in the
    // test; it must hold three cameras.
    ASSERT_TRUE(SimProfile::Load(qEnvironmentVariable("STATION_SOURCE_DIR") + "/sdk/sim/SimProfile.json", &profile,
                                 &error))
        << qPrintable(error);
    ASSERT_EQ(profile.cameras.size(), 3);
    ASSERT_TRUE(SimLan::Instance().LoadProfile(profile));
    StartOnLoadedLan();
    // The back-end simulator's package, whose digests the sample cameras take.
    SetAutoUpgrade(true, ConfigPackage::Fixture());
    // The three serials in profile order: the first two get re-addressed, the third keeps
    // 127.0.0.21.
    const QString factory = profile.cameras[0].serial;
    const QString offSubnet = profile.cameras[1].serial;
    const QString onSubnet = profile.cameras[2].serial;

    // The first click starts the real run with its search thread; the click at the end stops it.
    Peer(*widget).onBeginRunBtnClicked();
    ASSERT_TRUE(Peer(*widget).IsRunning());
    ASSERT_TRUE(WaitFor([&] { return ReadySerials().size() == 3; }, 90000)) << qPrintable(ReadySerials().join(","));
    // One FC_Loc_StartSearchIPC per cycle, so this counts the cycles it took to get all three
    // ready.
    const int cycles = SdkCallsOf("FC_Loc_StartSearchIPC").size();
    // The two moved cameras take the first free addresses after the station's, .6 then .7.
    EXPECT_EQ(SimLan::Instance().CameraAddress(factory), "127.0.0.6");
    EXPECT_EQ(SimLan::Instance().CameraAddress(offSubnet), "127.0.0.7");
    EXPECT_EQ(SimLan::Instance().CameraAddress(onSubnet), "127.0.0.21");
    EXPECT_EQ(ReadySerials(), (QStringList{factory, offSubnet, onSubnet}));
    EXPECT_EQ(SimLan::Instance().UploadsOf(onSubnet).size(), 1) << "one upload, then the digests match";

    // The on-subnet camera took the package in the first cycle; it is not
    // logged in again until 5000 ms after that.
    uint64_t uploadTick = 0;
    uint64_t reloginTick = 0;
    // Walks the log in call order. The upload tick is that of the first FC_Loc_SetCompressFile on
    // the handle of .21's first login. The relogin tick is that of the first later login to .21;
    // their difference is the hold-back.
    for (const SdkCall& call : SdkCallLog::Instance().Calls()) {
        if (call.function == "FC_Loc_SetCompressFile" && uploadTick == 0 &&
            call.arguments.startsWith(QString::number(LoginOf("127.0.0.21")) + ","))
            uploadTick = call.tick;
        if (call.function == "FC_Loc_Login" && uploadTick != 0 && reloginTick == 0 &&
            call.arguments.startsWith("127.0.0.21,"))
            reloginTick = call.tick;
    }
    ASSERT_NE(uploadTick, 0u);
    ASSERT_NE(reloginTick, 0u);
    const uint64_t heldBack = reloginTick - uploadTick;
    // Accepts anything from 4900 ms up, a little under the 5000 ms hold-back.
    EXPECT_GE(heldBack, 4900u);
    EXPECT_GE(cycles, 3);
    // Written into the test report as properties, besides the printed line.
    RecordProperty("cycles", cycles);
    RecordProperty("heldBackMs", int(heldBack));
    std::printf("sample LAN: three cameras ready after %d cycles; the package camera was held back %llu ms\n", cycles,
                (unsigned long long)heldBack);

    Peer(*widget).onBeginRunBtnClicked();
    // The second click must have joined the search thread before returning.
    EXPECT_FALSE(Peer(*widget).Workers().IsAlive(StationWorkers::Search));
    EXPECT_EQ(SimLan::Instance().LiveSessions(), 0) << "the run's end logs every device out";
}

TEST_F(SearchCycleTest, AddressLockedCamerasNeverMove)
{
    // Two cameras are address-locked, one of them at .123; the third sits on the station's subnet.
    Start(Profile({Camera("VTL0000000000001", "192.168.0.123", ", \"addressLock\": 1"),
                   Camera("VTL0000000000002", "10.9.8.7", ", \"addressLock\": 1"),
                   Camera("VTL0000000000003", "127.0.0.21")}));
    SetAutoUpgrade(false);
    EXPECT_TRUE(Cycle());
    EXPECT_TRUE(Cycle());
    // Across two cycles no move is attempted on a locked camera.
    EXPECT_TRUE(SdkCallsOf("FC_Loc_ModifyIPCEx").isEmpty());
    EXPECT_EQ(SimLan::Instance().CameraAddress("VTL0000000000001"), "192.168.0.123");
    EXPECT_EQ(SimLan::Instance().CameraAddress("VTL0000000000002"), "10.9.8.7");
    EXPECT_EQ(ReadySerials(), QStringList{"VTL0000000000003"});
    EXPECT_EQ(SimLan::Instance().LiveSessions(), 1) << "the locked ones failed to log in and were logged out";
    EndCycles();
    EXPECT_EQ(SimLan::Instance().LiveSessions(), 0);
}

TEST_F(SearchCycleTest, TwoCamerasAtOneAddressMoveOnlyTheFirst)
{
    // Both cameras answer at .30; the second one's entry has an extra argument of 40.
    Start(Profile({Camera("VTD0000000000001", "127.0.0.30"), Camera("VTD0000000000002", "127.0.0.30", "", 40)}));
    SetAutoUpgrade(false);
    EXPECT_TRUE(Cycle());
    // One move only: the first camera goes to .6, and the second, now alone at .30, is ready after
    // the first cycle. The moved one is ready after the second.
    EXPECT_EQ(SdkCallsOf("FC_Loc_ModifyIPCEx").size(), 1);
    EXPECT_EQ(SimLan::Instance().CameraAddress("VTD0000000000001"), "127.0.0.6");
    EXPECT_EQ(SimLan::Instance().CameraAddress("VTD0000000000002"), "127.0.0.30");
    EXPECT_EQ(ReadySerials(), QStringList{"VTD0000000000002"});
    EXPECT_TRUE(Cycle());
    EXPECT_EQ(ReadySerials(), (QStringList{"VTD0000000000001", "VTD0000000000002"}));
    {
        // After a hand-over the stream-test list equals the ready list and its update flag is set,
        // so the stream-test thread picks it up.
        const QStringList ready = ReadySerials();
        std::lock_guard<ListLock> guard(Lists(*widget).m_lockStream);
        EXPECT_EQ(Serials(Lists(*widget).m_vecImageStreamTestDevsInfo), ready);
        EXPECT_TRUE(Lists(*widget).m_bImageStreamTestDevsInfoUpdate);
    }
    EndCycles();
}

TEST_F(SearchCycleTest, WithATestRangeNothingMovesAndOnlyTheRangeLogsIn)
{
    Start(Profile({Camera("VTR0000000000001", "192.168.0.123"), Camera("VTR0000000000002", "127.0.0.21"),
                   Camera("VTR0000000000003", "127.0.0.40"), Camera("VTR0000000000004", "127.0.0.22", ", \"type\": \"MDEC\"")}));
    SetAutoUpgrade(false);
    // Turns the test range on as .20 to .30 through the config snapshot the controller uses.
    ConfigInfo config = widget->ConfigSnapshot();
    config.m_IpSection.bUseIpSection = true;
    config.m_IpSection.StartIp = "192.168.1.20";
    config.m_IpSection.EndIP = "192.168.1.30";
    widget->SetConfig(config);
    EXPECT_TRUE(Cycle());
    EXPECT_TRUE(SdkCallsOf("FC_Loc_ModifyIPCEx").isEmpty());
    // With a range on, nothing is re-addressed, and a camera outside the range is never logged in.
    EXPECT_EQ(SdkCallsOf("FC_Loc_Login").size(), 1) << "only .21 lies in .20 to .30; the decoder is no camera";
    EXPECT_EQ(ReadySerials(), QStringList{"VTR0000000000002"});
    std::lock_guard<ListLock> guard(Lists(*widget).m_lockSearch);
    // Three entries: the decoder is not in the search list at all.
    ASSERT_EQ(Lists(*widget).m_vecSearchDevsInfo.size(), 3u);
    for (const DevInfo& dev : Lists(*widget).m_vecSearchDevsInfo) {
        if (std::strcmp(dev.ipcEntry.ipc_sn, "VTR0000000000002") != 0) {
            // Each out-of-range camera is marked -2 instead of being logged in.
            EXPECT_EQ(dev.lLoginStatus, -2) << dev.ipcEntry.ipc_sn;
        }
    }
}

TEST_F(SearchCycleTest, TheTestRangeComparesLastNumbersOnly)
{
    Start(Profile({}));
    // Each row gives the range switch, the range ends, a device address and the expected answer.
    const struct {
        bool on;
        const char* start;
        const char* end;
        const char* ip;
        bool inRange;
    } cases[] = {
        {false, "192.168.1.100", "192.168.1.110", "10.0.0.1", true},
        {true, "192.168.1.100", "192.168.1.110", "10.0.0.105", true},
        {true, "192.168.1.100", "192.168.1.110", "192.168.1.100", true},
        {true, "192.168.1.100", "192.168.1.110", "192.168.1.110", true},
        {true, "192.168.1.100", "192.168.1.110", "192.168.1.99", false},
        {true, "192.168.1.100", "192.168.1.110", "192.168.1.111", false},
        {true, "192.168.1.100", "192.168.1.110", "", false},
        {true, "", "", "192.168.1.0", true},
    };
    for (const auto& c : cases) {
        ConfigInfo config = widget->ConfigSnapshot();
        config.m_IpSection.bUseIpSection = c.on;
        config.m_IpSection.StartIp = c.start;
        config.m_IpSection.EndIP = c.end;
        widget->SetConfig(config);
        const DevInfo dev = MakeDevice("VTX", c.ip);
        EXPECT_EQ(widget->IsDevInSpecIpSegment(&dev), c.inRange) << c.ip << " in " << c.start << ".." << c.end;
    }
    // A null device is never in the range.
    EXPECT_FALSE(widget->IsDevInSpecIpSegment(nullptr));
}

TEST_F(SearchCycleTest, FreeAddressesSkipTheStationAnd123AndWrapOnce)
{
    Start(Profile({}));
    // Each row gives the station's address, the last-use address before the call, addresses
    // already taken by found devices, the expected return, the address written out and the
    // last-use address after it.
    const struct {
        const char* name;
        const char* local;
        const char* lastUse;
        std::vector<const char*> taken;
        int result;
        const char* out;
        const char* lastUseAfter;
    } cases[] = {
        {"next after the station", "10.1.2.5", "10.1.2.5", {}, 0, "10.1.2.6", "10.1.2.7"},
        {"taken ones are passed", "10.1.2.5", "10.1.2.5", {"10.1.2.6", "10.1.2.7"}, 0, "10.1.2.8", "10.1.2.9"},
        {"after .122 comes .124", "10.1.2.5", "10.1.2.123", {}, 0, "10.1.2.124", "10.1.2.125"},
        {"the station at .122", "10.1.2.122", "10.1.2.122", {}, 0, "10.1.2.124", "10.1.2.125"},
        {"the station at .122, .124 taken", "10.1.2.122", "10.1.2.121", {"10.1.2.121", "10.1.2.124"}, 0,
         "10.1.2.125", "10.1.2.126"},
        {"the station at .254 wraps to .3", "10.1.2.254", "10.1.2.254", {}, 0, "10.1.2.3", "10.1.2.4"},
        {"nothing free above the start", "10.1.2.5", "10.1.2.250",
         {"10.1.2.250", "10.1.2.251", "10.1.2.252", "10.1.2.253", "10.1.2.254"}, 0, "10.1.2.3", "10.1.2.4"},
        {"last handed out .254 then .255", "10.1.2.5", "10.1.2.255", {}, 0, "10.1.2.3", "10.1.2.4"},
        {"the station at .3 after a wrap", "10.1.2.3", "10.1.2.255", {}, 0, "10.1.2.4", "10.1.2.5"},
        {"no last address", "10.1.2.5", "", {}, -2, "", ""},
        {"a local address that is no address", "10.1.2", "10.1.2.5", {}, -3, "", "10.1.2.5"},
        {"a last address without a dot", "10.1.2.5", "5", {}, -4, "", "5"},
    };
    // Worked example from the rows: station .122, last use .122 passes .122 as the station and
    // .123 as never handed out, hands out .124 and stores .125 as last use. Last use always ends
    // one past the handed-out address.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Handed-out numbers run from .3 to .254. At .255 or with nothing free above, the search
        // wraps to .3 once. Error returns: -2 for an empty last use, -3 for a local address that
        // is no address (last use kept), -4 for a last use without a dot.
        SetLastUseIP(c.lastUse);
        {
            // Taken addresses are those of devices in the search list, written under its lock.
            std::lock_guard<ListLock> guard(Lists(*widget).m_lockSearch);
            Lists(*widget).m_vecSearchDevsInfo.clear();
            for (const char* ip : c.taken)
                Lists(*widget).m_vecSearchDevsInfo.push_back(MakeDevice("VTX", ip));
        }
        // A fresh zeroed buffer per row, so an error row is seen to write nothing.
        char out[64] = {};
        EXPECT_EQ(Peer(*widget).GetNotUseIP(out, c.local), c.result);
        EXPECT_STREQ(out, c.out);
        EXPECT_EQ(LastUseIP(), QByteArray(c.lastUseAfter));
    }

    // Every number from .3 to .254 taken but .123 and the station's own.
    SetLastUseIP("10.1.2.200");
    {
        std::lock_guard<ListLock> guard(Lists(*widget).m_lockSearch);
        Lists(*widget).m_vecSearchDevsInfo.clear();
        // Fills .3 to .254 except .123 and .5, the station's own address.
        for (int n = 3; n <= 254; ++n) {
            if (n != 123 && n != 5)
                Lists(*widget).m_vecSearchDevsInfo.push_back(MakeDevice("VTX", ("10.1.2." + QByteArray::number(n)).constData()));
        }
    }
    char out[64] = {};
    // With only excluded numbers left, the wrap finds nothing and returns -3.
    EXPECT_EQ(Peer(*widget).GetNotUseIP(out, "10.1.2.5"), -3)
        << "the station's own address and .123 are never handed out";
    // A null buffer or a null local address returns -1.
    EXPECT_EQ(Peer(*widget).GetNotUseIP(nullptr, "10.1.2.5"), -1);
    EXPECT_EQ(Peer(*widget).GetNotUseIP(out, nullptr), -1);
}

TEST_F(SearchCycleTest, TheHoldBackDropsExpiredEntriesFirstThenEveryDeviceThatStillHasOne)
{
    // A fixed local noon makes the entries' ages exact to the millisecond.
    g_fixedWallMs = QDateTime(QDate(2030, 1, 1), QTime(12, 0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    Clock::SetWallSource(&FixedWall);
    Start(Profile({Camera("VTH0000000000001", "127.0.0.31"), Camera("VTH0000000000002", "127.0.0.32"),
                   Camera("VTH0000000000003", "127.0.0.33")}));
    const int64_t now = WallClockMs(Clock::Now());
    ASSERT_EQ(now, g_fixedWallMs.load()) << "the hold-back reads the replaceable clock";
    // Hold-back entries match by serial: their address .99 is that of no camera.
    auto entry = [](const char* serial, int64_t time) {
        DevInfo dev = MakeDevice(serial, "127.0.0.99");
        dev.lConfigUploadFinishTime = time;
        return dev;
    };
    {
        // Ages 5001 ms, 4999 ms and one hour in the future. The first is expired, the second is
        // still within the 5000 ms hold-back, and the expired one comes before it in the list.
        std::lock_guard<ListLock> guard(Lists(*widget).m_lockSearch);
        // An expired entry of camera 1 stands before the fresh one of camera 2.
        Lists(*widget).m_vecUploadFileFinishDevsInfo = {entry("VTH0000000000001", now - 5001),
                                                 entry("VTH0000000000002", now - 4999),
                                                 entry("VTH0000000000003", now + 3600000)};
    }
    // Runs a single search by hand: once the SDK has found all three, GetAllSearachDevs builds the
    // search list and applies the hold-back.
    widget->StartSearchDev(0);
    ASSERT_TRUE(WaitFor([] { return FC_Loc_GetSearchIPCCount() == 3; }, 10000));
    widget->GetAllSearachDevs();
    widget->StopSearchDev();
    std::lock_guard<ListLock> guard(Lists(*widget).m_lockSearch);
    // Camera 2 is held back, so it is missing from the search list. The finish list keeps only its
    // fresh entry, so an expired entry ahead of a fresh one stops neither removal.
    EXPECT_EQ(Serials(Lists(*widget).m_vecSearchDevsInfo), (QStringList{"VTH0000000000001", "VTH0000000000003"}))
        << "camera 3's entry lies in the future: a clock that went back holds nothing";
    EXPECT_EQ(Serials(Lists(*widget).m_vecUploadFileFinishDevsInfo), QStringList{"VTH0000000000002"});
}

TEST_F(SearchCycleTest, ACameraThatNeverAnswersTheCheckKeepsNoLoginOpen)
{
    // The camera's profile lists 1514 under noReply.
    Start(Profile({Camera("VTN0000000000001", "127.0.0.21", ", \"faults\": {\"noReply\": [1514]}")}));
    SetAutoUpgrade(true);
    EXPECT_TRUE(Cycle());
    // The first cycle leaves this login open while the camera does not answer.
    const int64_t first = LoginOf("127.0.0.21");
    ASSERT_GT(first, 0);
    EXPECT_EQ(SimLan::Instance().LiveSessions(), 1);
    EXPECT_TRUE(Cycle());
    EXPECT_TRUE(LoggedOut(first)) << "the next cycle's search list drops it with its login";
    // Still one session: the second cycle logged it out, then logged the camera in again.
    EXPECT_EQ(SimLan::Instance().LiveSessions(), 1);
    // A camera that never answers the check never reaches the ready list.
    EXPECT_TRUE(ReadySerials().isEmpty());
    EndCycles();
    EXPECT_EQ(SimLan::Instance().LiveSessions(), 0);
}

TEST_F(SearchCycleTest, ACameraTakingThePackageStaysLoggedInUntilItsReport)
{
    // The report comes 4500 ms after the upload: after the 3000 ms wait.
    Start(Profile({Camera("VTU0000000000001", "127.0.0.21",
                          UploadedDigests() +
                              ", \"replies\": {\"1001\": {\"text\": \"<RESPONSE_PARAM Type=\\\"1\\\"/>\", \"delayMs\": 4500}}")}));
    SetAutoUpgrade(true);
    // The first cycle uploads and ends while the report is still due.
    EXPECT_TRUE(Cycle());
    const int64_t first = LoginOf("127.0.0.21");
    ASSERT_EQ(SimLan::Instance().UploadsOf("VTU0000000000001").size(), 1);
    // A fresh search is started directly here, with no cycle around it.
    widget->StartSearchDev(0);
    EXPECT_FALSE(LoggedOut(first)) << "a new search keeps the login of a running upload";
    EXPECT_EQ(SimLan::Instance().LiveSessions(), 1);
    // 15 s leaves room for the 4500 ms delay.
    ASSERT_TRUE(WaitFor([&] { return LoggedOut(first); }, 15000)) << "its report ends it";
    {
        std::lock_guard<ListLock> guard(Lists(*widget).m_lockSearch);
        // The report moves the camera from the uploading list to the finish list, whose entry
        // starts its hold-back.
        EXPECT_TRUE(Lists(*widget).m_vecUploadingDevsInfo.empty());
        EXPECT_EQ(Serials(Lists(*widget).m_vecUploadFileFinishDevsInfo), QStringList{"VTU0000000000001"});
    }
    EXPECT_EQ(SimLan::Instance().LiveSessions(), 0);
    EndCycles();
}

// The lines of the manual panel's automatic-result list.
QStringList ResultLines(const RightBottomWidget& panel)
{
    QStringList lines;
    // Empty when the view is not found or has no model.
    const auto* view = panel.findChild<QListView*>(QStringLiteral("m_AutoTestLstView"));
    const QAbstractItemModel* model = view ? view->model() : nullptr;
    for (int row = 0; model && row < model->rowCount(); ++row)
        lines << model->data(model->index(row, 0)).toString();
    return lines;
}

// Two cameras with one serial: the station serves one of them at a time, the
// one it holds or else the first found. The other is never logged in, so
// nothing of it reaches the first one's record, and it is logged as a
// duplicate every search and shown once; the current camera's serial on it
// does not keep the current camera alive. Once the current camera has left,
// though it stays current, the serial is free and the other is served.
TEST_F(SearchCycleTest, CamerasSharingASerialAreServedOneAtATime)
{
    const char* sn = "VTD0000000000009";
    // The manual panel is wired into the host so the controller's duplicate notices reach its
    // result list. It is unwired at the end, before the panel, a local, is destroyed.
    RightBottomWidget panel(&host, &host, 1920);
    host.manualPanel = &panel;
    Start(Profile({Camera(sn, "127.0.0.31"), Camera(sn, "127.0.0.32", "", 40)}));
    // All log levels go to a file in the temp folder so the duplicate lines can be counted; the
    // earlier level is restored before reading.
    const QString logFile = s_dir->file("Log_Dir/duplicates.log");
    const int level = LogLevel();
    LogInit(LOG_ALLLOG, logFile);
    SetAutoUpgrade(false);
    EXPECT_TRUE(Cycle());
    EXPECT_EQ(ReadyAddresses(), QStringList{"127.0.0.31"});
    EXPECT_TRUE(Cycle());
    EXPECT_EQ(ReadyAddresses(), QStringList{"127.0.0.31"});
    EXPECT_EQ(LoginOf("127.0.0.32"), 0) << "the duplicate is never logged in";
    const QString shown = "Duplicate SN VTD0000000000009 at 127.0.0.32: the camera at 127.0.0.31 has the same SN, not tested";
    // The notice reaches the panel after the cycle, so it is waited for.
    EXPECT_TRUE(WaitFor([&] { return ResultLines(panel).contains(shown); }));
    EXPECT_EQ(ResultLines(panel), QStringList{shown}) << "shown once, not every search";

    // The current camera leaves.
    DevInfo first;
    {
        std::lock_guard<ListLock> guard(Lists(*widget).m_lockReady);
        ASSERT_EQ(Lists(*widget).m_vecSearchReadyDevsInfo.size(), 1u);
        // A copy of the ready record becomes the current device, as when the station tests it.
        first = CopyOfDevInfo(Lists(*widget).m_vecSearchReadyDevsInfo[0]);
    }
    widget->Lists().SetCurrentDevice(first);
    ASSERT_TRUE(SimLan::Instance().Leave(sn));
    // Waits until the controller has seen the camera leave: its ready record's login status is no
    // longer 1.
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<ListLock> guard(Lists(*widget).m_lockReady);
        return Lists(*widget).m_vecSearchReadyDevsInfo.at(0).lLoginStatus != 1;
    }));
    // Cleared so the next cycle alone decides whether the current camera is alive.
    Peer(*widget).m_bCurDevAlive = false;
    EXPECT_TRUE(Cycle());
    EXPECT_FALSE(Peer(*widget).m_bCurDevAlive.load())
        << "the other camera of the serial says nothing of the current one";
    // The lost record leaves the ready list at the end of that cycle.
    EXPECT_TRUE(Cycle());
    EXPECT_EQ(ReadyAddresses(), QStringList{"127.0.0.32"});
    EXPECT_GT(LoginOf("127.0.0.32"), 0);
    // The device that left is still current when the other camera is served.
    EXPECT_EQ(widget->Lists().CurrentDevice().lUserID, first.lUserID) << "served while the camera that left is current";
    EndCycles();
    EXPECT_EQ(ResultLines(panel), QStringList{shown});

    LogInit(level, QString());
    QFile file(logFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    // Counted after the log file is closed by the LogInit call above.
    EXPECT_EQ(log.count("duplicate SN=VTD0000000000009 at IP=127.0.0.32: the camera at IP=127.0.0.31 has it"), 2)
        << "one line per search while it is a duplicate";
    host.manualPanel = nullptr;
}

// The search keeps the current camera alive while it finds it at its address.
// Once the camera has left (a search without it, or its link lost) it does so
// no more, not even when the camera is back at that address: that is the
// camera put back for a retest, to be tested anew, while the current device
// waits for its end.
struct LeaveCase {
    // Name shown by SCOPED_TRACE for the case.
    const char* name;
    int linkLossMs;    // the unplug's; -1: the camera stays
    // Whether one cycle runs while the camera is unplugged; otherwise the test waits until the
    // ready record's login status is -1.
    bool searchedWhileGone;
    // Expected m_bCurDevAlive after the cycle run once the camera is back.
    bool aliveAfter;
};

TEST_F(SearchCycleTest, TheSearchKeepsTheCurrentCameraAliveOnlyUntilItLeft)
{
    const char* sn = "VTR0000000000001";
    const LeaveCase cases[] = {
        {"on the line", -1, false, true},
        {"gone from a search, then back", 600000, true, false},
        {"link lost, still found", 0, false, false},
    };
    // Each case makes its own LAN and controller and takes them down at its end; TearDown only
    // sees the last one.
    for (const LeaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        Start(Profile({Camera(sn, "127.0.0.31")}));
        SetAutoUpgrade(false);
        EXPECT_TRUE(Cycle());
        const int64_t first = LoginOf("127.0.0.31");
        ASSERT_GT(first, 0);
        {
            std::lock_guard<ListLock> guard(Lists(*widget).m_lockReady);
            ASSERT_EQ(Lists(*widget).m_vecSearchReadyDevsInfo.size(), 1u);
            widget->Lists().SetCurrentDevice(CopyOfDevInfo(Lists(*widget).m_vecSearchReadyDevsInfo[0]));
        }
        // The first case unplugs nothing.
        if (c.linkLossMs >= 0) {
            ASSERT_TRUE(SimLan::Instance().Unplug(sn, c.linkLossMs));
            if (c.searchedWhileGone) {
                Peer(*widget).m_bCurDevAlive = false;
                EXPECT_TRUE(Cycle());
                EXPECT_FALSE(Peer(*widget).m_bCurDevAlive.load());
            } else {
                ASSERT_TRUE(WaitFor([&] {
                    std::lock_guard<ListLock> guard(Lists(*widget).m_lockReady);
                    return Lists(*widget).m_vecSearchReadyDevsInfo.at(0).lLoginStatus == -1;
                }));
            }
            ASSERT_TRUE(SimLan::Instance().Replug(sn));
        }
        // Cleared before the final cycle, so its value after that cycle shows whether the search
        // found the current camera alive.
        Peer(*widget).m_bCurDevAlive = false;
        EXPECT_TRUE(Cycle());
        EXPECT_EQ(Peer(*widget).m_bCurDevAlive.load(), c.aliveAfter);
        EndCycles();
        // Per-case tear-down, in the same order as TearDown: router, controller, SDK, LAN.
        router.Detach();
        widget.reset();
        FC_Loc_Cleanup();
        SimLan::Instance().Reset();
    }
}

// Two cameras with one serial at one address are two cameras there, as two
// of different serials are: the first moves, and the second stays a duplicate.
TEST_F(SearchCycleTest, TwoCamerasOfOneSerialAtOneAddressAreTwo)
{
    const QString sn = "VTD0000000000008";
    // The second camera's entry carries an extra argument of 40.
    Start(Profile({Camera("VTD0000000000008", "127.0.0.30"), Camera("VTD0000000000008", "127.0.0.30", "", 40)}));
    SetAutoUpgrade(false);
    EXPECT_TRUE(Cycle());
    EXPECT_EQ(SdkCallsOf("FC_Loc_ModifyIPCEx").size(), 1);
    EXPECT_EQ(SimLan::Instance().CameraAddress(sn), "127.0.0.6");
    // The simulated LAN names the second camera of a serial with the suffix #2.
    EXPECT_EQ(SimLan::Instance().CameraAddress(sn + "#2"), "127.0.0.30");
    EXPECT_TRUE(Cycle());
    // Unlike two serials at one address, the camera left at .30 never becomes ready and is never
    // logged in.
    EXPECT_EQ(ReadyAddresses(), QStringList{"127.0.0.6"});
    EXPECT_EQ(LoginOf("127.0.0.30"), 0);
    EndCycles();
}

TEST_F(SearchCycleTest, ReadyDevicesThatLeaveAreLoggedOutOnce)
{
    Start(Profile({Camera("VTF0000000000001", "127.0.0.21"), Camera("VTF0000000000002", "127.0.0.22")}));
    SetAutoUpgrade(false);
    EXPECT_TRUE(Cycle());
    ASSERT_EQ(ReadySerials().size(), 2);
    const int64_t finished = LoginOf("127.0.0.21");
    const int64_t lost = LoginOf("127.0.0.22");
    // The ready list records each login's station number; the finished device is queued by that
    // number, not by its handle.
    int64_t finishedSerial = 0;
    widget->Lists().WithReadyList([&](std::vector<DevInfo>& ready) {
        for (const DevInfo& dev : ready)
            finishedSerial = dev.lUserID == finished ? dev.lLoginSerial : finishedSerial;
    });
    ASSERT_GT(finishedSerial, 0);
    {
        // The stream-test thread queues a finished device by its login's serial.
        std::lock_guard<ListLock> guard(Lists(*widget).m_lockStream);
        Lists(*widget).m_lDelReadyDev.push_back(finishedSerial);
    }
    // Marks the other device's login as lost, -1.
    Peer(*widget).SetDevLoginStatus(lost, -1);
    EXPECT_TRUE(Cycle());
    EXPECT_TRUE(LoggedOut(finished));
    EXPECT_TRUE(LoggedOut(lost));
    // One cycle removes both and logs each out.
    EXPECT_TRUE(ReadySerials().isEmpty()) << "both were still in the ready list when this cycle looked";
    EXPECT_TRUE(Cycle());
    EXPECT_EQ(ReadySerials().size(), 2) << "found and logged in again";
    // Each old handle is logged out once, though the next cycle finds both again under new logins.
    EXPECT_EQ(SdkCallsOf("FC_Loc_Logout").count(QString::number(finished)), 1);
    EXPECT_EQ(SdkCallsOf("FC_Loc_Logout").count(QString::number(lost)), 1);
    EndCycles();
    EXPECT_EQ(SimLan::Instance().LiveSessions(), 0);
}

// A run stopped in each of the cycle's waits leaves no login behind. The
// waits are told by the SDK's call log: the simulated LAN's own lists are
// copied with Qt's sharing, which the race checker cannot follow while the
// LAN still writes them.
struct StopCase {
    // Name shown by SCOPED_TRACE for the case.
    const char* name;
    // The camera's profile entry; its faults or login delay hold the cycle in the wait.
    QByteArray camera;
    // On for the check and upload waits, which come only with the package.
    bool autoUpgrade;
    // True once the call log shows the cycle has entered the wait.
    std::function<bool()> inTheWait;
};

TEST_F(SearchCycleTest, AStopInAnyWaitLeavesNoLoginOpen)
{
    // loginDelayMs keeps the login pending; noReply on 1514 or 1001 keeps the check or the upload
    // waiting.
    const StopCase cases[] = {
        {"the search", Camera("VTS0000000000001", "127.0.0.21"), false,
         [] { return !SdkCallsOf("FC_Loc_StartSearchIPC").isEmpty(); }},
        {"the login wait", Camera("VTS0000000000001", "127.0.0.21", ", \"loginDelayMs\": 2500"), false,
         [] { return !SdkCallsOf("FC_Loc_Login").isEmpty(); }},
        {"the check wait", Camera("VTS0000000000001", "127.0.0.21", ", \"faults\": {\"noReply\": [1514]}"), true,
         [] { return !SdkCallsOf("FC_Loc_IoTSystemControl").filter(",1514,").isEmpty(); }},
        {"the upload wait", Camera("VTS0000000000001", "127.0.0.21", ", \"faults\": {\"noReply\": [1001]}"), true,
         [] { return !SdkCallsOf("FC_Loc_SetCompressFile").isEmpty(); }},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        Start(Profile({c.camera}));
        SetAutoUpgrade(c.autoUpgrade);
        // The real run: the first click starts it with its search thread, the second stops it
        // while the cycle is in the wait.
        Peer(*widget).onBeginRunBtnClicked();
        ASSERT_TRUE(Peer(*widget).IsRunning());
        ASSERT_TRUE(WaitFor(c.inTheWait, 30000));
        Peer(*widget).onBeginRunBtnClicked();
        EXPECT_FALSE(Peer(*widget).IsRunning());
        // The stop must have joined the search thread and logged out any login it had made.
        EXPECT_FALSE(Peer(*widget).Workers().IsAlive(StationWorkers::Search));
        EXPECT_EQ(SimLan::Instance().LiveSessions(), 0);
        // Per-case tear-down, so the next case starts a new controller.
        router.Detach();
        widget.reset();
    }
}

// On an empty LAN the search thread sleeps through each wait of its cycle
// (the search, the pause until the next cycle) in one go, and its cycles keep
// their spacing of more than 4000 ms. Waits taken in short steps wake it some
// twenty-five times a cycle.
TEST_F(SearchCycleTest, OnAnEmptyLanTheSearchThreadWakesOnlyForItsCycles)
{
    Start(Profile({}));
    SetAutoUpgrade(false);
    // The search thread's id, stored by that thread so its sleeps can be picked out.
    std::atomic<int> searchThread{0};
    Peer(*widget).Workers().SetRunFlag(true);
    // Only the search thread runs, with the controller's own thread body, on a LAN with no camera.
    ASSERT_TRUE(Peer(*widget).Workers().Start(StationWorkers::Search, [&] {
        searchThread = CurrentThreadId();
        Peer(*widget).ExecuteAutoSearchDevThread();
    }));
    auto searches = [] { return SdkCallsOf("FC_Loc_StartSearchIPC").size(); };
    ASSERT_TRUE(WaitFor([&] { return searches() >= 1; }, 30000));
    // Snapshots of the sleep counts per thread, taken at the first search and at the third.
    const ThreadSleeps first = TakeThreadSleeps();
    ASSERT_TRUE(WaitFor([&] { return searches() >= 3; }, 30000));
    const ThreadSleeps last = TakeThreadSleeps();
    EndCycles();
    // The run flag is already off, so the thread's loop ends and the join waits for it.
    Peer(*widget).Workers().Join(StationWorkers::Search, 0);

    ASSERT_TRUE(first.count(searchThread) && last.count(searchThread));
    // At most 8 sleeps a cycle across the two cycles between the snapshots.
    EXPECT_LE(last.at(searchThread) - first.at(searchThread), 2 * 8) << "two cycles";
    std::vector<uint64_t> starts;
    for (const SdkCall& call : SdkCallLog::Instance().CallsOf("FC_Loc_StartSearchIPC"))
        starts.push_back(call.tick);
    ASSERT_GE(starts.size(), 3u);
    // Search starts are more than 4000 ms apart by the log's ticks.
    for (size_t i = 1; i < starts.size(); ++i)
        EXPECT_GT(starts[i] - starts[i - 1], 4000u) << "cycle " << i;
}

}  // namespace
