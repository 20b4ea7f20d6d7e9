// The device lists on their own: membership by serial number, log-outs, the
// current device under the stream-list lock, the device-type table.
#include "DevInfoLists.h"
#include "DevInfoListsTestPeer.h"

#include "DeviceRecords.h"

#include "FuncLib.h"
#include "SdkCallLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Gathers the argument text of every logged FC_Loc_Logout call, in call order, so a test can
// compare exactly which handles reached the SDK. Calls from an earlier test would show up here if
// SetUp did not clear the log first.
QStringList LogoutHandles()
{
    QStringList handles;
    for (const SdkCall& call : SdkCallLog::Instance().CallsOf("FC_Loc_Logout"))
        handles << call.arguments;
    return handles;
}

// Each test gets its own DevInfoLists, and the SDK call log is emptied before it runs.
class DevListsTest : public ::testing::Test {
protected:
    // Clearing here keeps logouts made by an earlier test out of LogoutHandles.
    void SetUp() override { SdkCallLog::Instance().Clear(); }
    DevInfoLists lists;
};

TEST_F(DevListsTest, MembershipComparesWholeSerialNumbers)
{
    Lists(lists).m_vecSearchReadyDevsInfo.push_back(MakeDevice("VT0000000000001", "127.0.0.21"));
    Lists(lists).m_vecImageStreamTestDevsInfo.push_back(MakeDevice("VT00000000000010", "127.0.0.22"));
    EXPECT_TRUE(lists.IsDevInSearchReadyDevsInfo(MakeDevice("VT0000000000001", "10.0.0.1")));
    EXPECT_FALSE(lists.IsDevInSearchReadyDevsInfo(MakeDevice("VT00000000000010", "127.0.0.21")));
    EXPECT_TRUE(lists.IsDevInImageStreamTestDevsInfo(MakeDevice("VT00000000000010", "1.2.3.4")));
    EXPECT_FALSE(lists.IsDevInImageStreamTestDevsInfo(MakeDevice("VT0000000000001", "127.0.0.22")));

    Lists(lists).m_vecSearchDevsInfo.push_back(MakeDevice("SN-A", "127.0.0.30"));
    Lists(lists).m_vecSearchDevsInfo.push_back(MakeDevice("SN-B", "127.0.0.31"));
    EXPECT_TRUE(lists.IsExitDevByIP(MakeDevice("SN-C", "127.0.0.30"))) << "another device holds the address";
    EXPECT_FALSE(lists.IsExitDevByIP(MakeDevice("SN-A", "127.0.0.30"))) << "its own record does not count";
    EXPECT_FALSE(lists.IsExitDevByIP(MakeDevice("SN-C", "127.0.0.3")));
}

// The device table logs a record in while it walks the search list: a visit
// from inside another must neither lock again (a hang) nor miss the list.
TEST_F(DevListsTest, ASearchListVisitFromInsideAnotherSeesTheSameList)
{
    // Two logged-in records with logins 11 and 12 and status 1, so that UpdateSearchDev below can
    // pick one by its login.
    Lists(lists).m_vecSearchDevsInfo = {MakeDevice("SN-A", "127.0.0.30", 11, 1),
                                        MakeDevice("SN-B", "127.0.0.31", 12, 1)};
    QStringList seen;
    // ForEachSearchDev holds the search-list lock while it visits. The nested ReadSearchList must
    // take the same list as it stands, with both records and the lock held by this thread, rather
    // than locking a second time or reading an empty list.
    lists.ForEachSearchDev([&](DevInfo& dev) {
        lists.ReadSearchList([&](const std::vector<DevInfo>& search) {
            EXPECT_EQ(search.size(), 2u);
            EXPECT_TRUE(lists.SearchListHeldByThisThread());
        });
        seen << QString::fromLatin1(dev.ipcEntry.ipc_sn);
    });
    EXPECT_EQ(seen, (QStringList{"SN-A", "SN-B"}));
    // Once the outer visit returns, the lock is released, because only the outer visit took it.
    EXPECT_FALSE(lists.SearchListHeldByThisThread()) << "the lock goes with the outer visit";

    // Builds a predicate that matches the record whose lUserID equals the given handle.
    auto login = [](int64_t handle) { return [handle](const DevInfo& dev) { return dev.lUserID == handle; }; };
    // UpdateSearchDev applies the change to the matching record and returns true. With no match it
    // returns false and never calls the change, which ADD_FAILURE would report.
    EXPECT_TRUE(lists.UpdateSearchDev(login(12), [](DevInfo& dev) { dev.lLoginStatus = -1; }));
    EXPECT_FALSE(lists.UpdateSearchDev(login(13), [](DevInfo&) { ADD_FAILURE() << "no record has login 13"; }));
    // Only the record with login 12 changed; login 11 keeps status 1.
    EXPECT_EQ(Lists(lists).m_vecSearchDevsInfo[0].lLoginStatus, 1);
    EXPECT_EQ(Lists(lists).m_vecSearchDevsInfo[1].lLoginStatus, -1);
}

TEST_F(DevListsTest, LogOutTouchesOnlyLoggedInDevicesAndKeepsTheirStatus)
{
    // A null record is refused with -1.
    EXPECT_EQ(lists.LogOutDev(nullptr), -1);

    // Login 0 counts as not logged in: the call returns 0, no FC_Loc_Logout is made and the status
    // stays 1.
    DevInfo idle = MakeDevice("SN-A", "127.0.0.30", 0, 1);
    EXPECT_EQ(lists.LogOutDev(&idle), 0);
    EXPECT_EQ(idle.lLoginStatus, 1);
    EXPECT_TRUE(LogoutHandles().isEmpty());

    // A device-type entry is stored under handle 77 so the test can check that logging out removes
    // it.
    DevTypeInfo type;
    type.eType = 3;
    ASSERT_TRUE(lists.InsertDevType(77, type));
    DevInfo logged = MakeDevice("SN-B", "127.0.0.31", 77, 1);
    // Logging out makes one SDK call with "77", zeroes lUserID, keeps status 1 and drops the type
    // entry of that handle.
    EXPECT_EQ(lists.LogOutDev(&logged), 0);
    EXPECT_EQ(logged.lUserID, 0);
    EXPECT_EQ(logged.lLoginStatus, 1);
    EXPECT_FALSE(lists.LookupDevType(77, nullptr));
    EXPECT_EQ(LogoutHandles(), QStringList{"77"});
}

TEST_F(DevListsTest, LogOutAllEmptiesSearchAndReadyListsOnly)
{
    // Record B has login 0, so only handles 11 and 12 reach the SDK. The image-stream list and the
    // current device are left as they are.
    Lists(lists).m_vecSearchDevsInfo = {MakeDevice("A", "127.0.0.30", 11, 1), MakeDevice("B", "127.0.0.31", 0, -2)};
    Lists(lists).m_vecSearchReadyDevsInfo = {MakeDevice("C", "127.0.0.32", 12, 1)};
    Lists(lists).m_vecImageStreamTestDevsInfo = {MakeDevice("C", "127.0.0.32", 12, 1)};
    lists.SetCurrentDevice(MakeDevice("C", "127.0.0.32", 12, 1));
    EXPECT_EQ(lists.LogOutAllDevs(), 0);
    EXPECT_TRUE(Lists(lists).m_vecSearchDevsInfo.empty());
    EXPECT_TRUE(Lists(lists).m_vecSearchReadyDevsInfo.empty());
    EXPECT_EQ(Lists(lists).m_vecImageStreamTestDevsInfo.size(), 1u);
    // The current device still shows handle 12 even though that handle was just logged out.
    EXPECT_EQ(lists.CurrentLoginHandle(), 12);
    EXPECT_EQ(LogoutHandles(), (QStringList{"11", "12"}));
}

// The search thread logs out its copy of a login (handle 11) that the
// stream-test thread makes current from a copy of its own: before the logout,
// while the logout reaches the SDK, or after it. Once logged out, the handle
// may be the next camera's, whose events are not the current device's; a
// later login of the handle that becomes current is.
TEST_F(DevListsTest, ALoginLoggedOutIsNoCurrentLoginWheneverItsCopyBecomesCurrent)
{
    // The three moments at which the stream copy becomes current, measured against the logout of
    // the search copy.
    enum class When { BeforeTheLogout, AtTheSdk, AfterTheLogout };
    struct Case {
        const char* name;
        When when;
    };
    const Case cases[] = {
        {"made current before the logout", When::BeforeTheLogout},
        {"made current while the logout reaches the SDK", When::AtTheSdk},
        {"made current after the logout", When::AfterTheLogout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DevInfoLists lists;
        // Both copies carry handle 11 and login serial 5. The logout acts on searchCopy, a
        // separate record from the one made current.
        const DevInfo streamCopy = MakeDevice("SN-A", "127.0.0.30", 11, 1, 5);
        DevInfo searchCopy = CopyOfDevInfo(streamCopy);
        auto makeCurrent = [&] { lists.SetCurrentDevice(streamCopy); };
        if (c.when == When::BeforeTheLogout)
            makeCurrent();
        if (c.when == When::AtTheSdk) {
            // Replacing m_sdkLogout makes the copy current from inside the logout call itself, and
            // the call is then passed on to FC_Loc_Logout.
            Lists(lists).m_sdkLogout = [&](int64_t handle) {
                makeCurrent();
                return FC_Loc_Logout(handle);
            };
        }
        lists.LogOutDev(&searchCopy);
        if (c.when == When::AfterTheLogout)
            makeCurrent();
        // In all three cases the current handle is still 11. IsCurrentLogin is false because the
        // logout belongs to that login and not to the record that was made current.
        ASSERT_EQ(lists.CurrentLoginHandle(), 11);
        EXPECT_FALSE(lists.IsCurrentLogin(11));

        // A new login with the same handle 11 and login serial 6 counts as current again.
        lists.SetCurrentDevice(MakeDevice("SN-B", "127.0.0.31", 11, 1, 6));
        EXPECT_TRUE(lists.IsCurrentLogin(11)) << "the next login given the handle";
    }
}

TEST_F(DevListsTest, TheCurrentDeviceChangesOnlyWhenItIsTheOneAskedFor)
{
    // Generation goes up by one when a device is set and by one when it is cleared; an update does
    // not change it. Here that gives before+1 after the set and before+2 after the clear.
    const uint64_t before = lists.Generation();
    lists.SetCurrentDevice(MakeDevice("SN-A", "127.0.0.30", 21, 1));
    EXPECT_EQ(lists.Generation(), before + 1);

    // Handle 22 is not the current login, and handle 0 never matches. Both calls return false
    // without applying the change, so sn_result stays 0.
    EXPECT_FALSE(lists.UpdateCurrentDevice(22, [](DevInfo& dev) { dev.TestRuslut.sn_result = 1; }));
    EXPECT_FALSE(lists.UpdateCurrentDevice(0, [](DevInfo& dev) { dev.TestRuslut.sn_result = 1; }));
    EXPECT_EQ(lists.CurrentDevice().TestRuslut.sn_result, 0);
    EXPECT_TRUE(lists.UpdateCurrentDevice(21, [](DevInfo& dev) { dev.TestRuslut.sn_result = -1; }));
    EXPECT_EQ(lists.CurrentDevice().TestRuslut.sn_result, -1);

    // After the clear, the handle reads 0 and every update returns false, even one for the old
    // handle 21.
    lists.ClearCurrentDevice();
    EXPECT_EQ(lists.CurrentLoginHandle(), 0);
    EXPECT_EQ(lists.Generation(), before + 2);
    EXPECT_FALSE(lists.UpdateCurrentDevice(21, [](DevInfo&) {}));
}

// The stream-test thread's scan past the current device (SN-A, login 11): its
// own record is never taken again; another record of its serial is that
// device while it is on the line, and a retest once it has left. Leaving
// counts only for the device it was told of, and only until the next one.
TEST_F(DevListsTest, TheScanTakesARecordOfTheCurrentSerialOnlyOnceTheCurrentDeviceLeft)
{
    struct ScanCase {
        const char* name;
        int64_t leftLogin;   // the login the device's leaving is told for; 0: none
        bool nextCurrent;    // a new current device after that
        int64_t taken;
    };
    const ScanCase cases[] = {
        {"on the line", 0, false, 13},
        {"left", 11, false, 12},
        {"another login left", 99, false, 13},
        {"left, then another current device", 11, true, 13},
    };
    // Each case starts from new lists with SN-A as the current device under login 11.
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        DevInfoLists lists;
        lists.SetCurrentDevice(MakeDevice("SN-A", "127.0.0.30", 11, 1));
        // Only the current login, 11, is marked as left and returns true; 0 and 99 are refused.
        EXPECT_EQ(lists.MarkCurrentDeviceLeft(c.leftLogin), c.leftLogin == 11);
        // Making a device current again clears the left mark, even with the same serial and login.
        if (c.nextCurrent)
            lists.SetCurrentDevice(MakeDevice("SN-A", "127.0.0.30", 11, 1));
        EXPECT_EQ(lists.CurrentDeviceLeft(), c.leftLogin == 11 && !c.nextCurrent);
        // Every record gets a device-type entry, so the cases differ only in the left state.
        for (int64_t login : {11, 12, 13})
            lists.InsertDevType(login, DevTypeInfo());
        // Login 11 is the current device's own record, login 12 has the same serial at another
        // address, and login 13 has another serial.
        Lists(lists).m_vecImageStreamTestDevsInfo = {MakeDevice("SN-A", "127.0.0.30", 11, 1),
                                                     MakeDevice("SN-A", "127.0.0.31", 12, 1),
                                                     MakeDevice("SN-B", "127.0.0.32", 13, 1)};
        // The scan position passed by reference starts at -1.
        int64_t lastItem = -1;
        DevInfo next;
        ZeroDevInfo(next);
        // While the device is on the line, login 12 counts as that device and is passed over, so
        // 13 is taken. Once it has left, 12 is a retest and is taken first. Login 11 is never
        // taken.
        ASSERT_TRUE(lists.TakeNextStreamTestDevice(lastItem, &next));
        EXPECT_EQ(next.lUserID, c.taken);
    }
}

TEST_F(DevListsTest, CallbackFieldsMoveWhileTheRecordIsReadAndReplaced)
{
    lists.SetCurrentDevice(MakeDevice("SN-A", "127.0.0.30", 21, 1));
    std::atomic<bool> done{false};
    // As a stream callback does: it counts frames of the record it was handed.
    std::thread callback([&] {
        // The test expects these increments to show in the current device's lFrameCount: no copy
        // read during the replacements may go backwards, and the final count is 20000.
        for (int i = 0; i < 20000; ++i)
            DevAdd(lists.m_PlayInfo.lFrameCount, int64_t(1));
        done = true;
    });
    int64_t last = 0;
    // Copies are read and the record is updated while the other thread counts. Each copy's count
    // must be at least the one read before it.
    while (!done.load()) {
        const DevInfo copy = lists.CurrentDevice();
        EXPECT_GE(DevLoad(copy.lFrameCount), last);
        last = DevLoad(copy.lFrameCount);
        lists.UpdateCurrentDevice(21, [](DevInfo& dev) { SetResultText(dev.szModel, "T31"); });
    }
    callback.join();
    EXPECT_EQ(DevLoad(lists.CurrentDevice().lFrameCount), 20000);
}

// The stream-test thread rests until something its next pass may see has
// changed: every such change is told, once its lock is free; a read is not.
TEST(DevListsChangeTest, EveryChangeTheStreamTestThreadMaySeeIsTold)
{
    // told counts notifications. lockFree turns false if any notification arrives while this
    // thread holds a stream-rank or leaf-rank lock.
    int told = 0;
    bool lockFree = true;
    // These probe locks are created only so the callback can ask whether a lock of their rank is
    // held on this thread.
    const ListLock stream(ListLock::RANK_STREAM, "a stream-rank probe");
    const ListLock leaf(ListLock::RANK_LEAF, "a leaf-rank probe");
    // The second constructor argument is the change notification under test.
    DevInfoLists lists(nullptr, [&] {
        ++told;
        lockFree = lockFree && !stream.RankHeldByThisThread() && !leaf.RankHeldByThisThread();
    });
    lists.SetCurrentDevice(MakeDevice("SN-A", "127.0.0.30", 11, 1));
    struct Change {
        const char* name;
        std::function<void()> make;
        int told;
    };
    // Each change comes with the number of notifications it must give. Inserting a type that is
    // already known, changing another login's device, marking another login as left and reading
    // all give none.
    const std::vector<Change> changes = {
        {"the stream list", [&] { lists.WithStreamList([](auto& stream, auto&, bool& replaced) {
             stream.push_back(MakeDevice("SN-B", "127.0.0.31", 12, 1));
             replaced = true;
         }); }, 1},
        {"a new device type", [&] { lists.InsertDevType(12, DevTypeInfo()); }, 1},
        {"a device type known already", [&] { lists.InsertDevType(12, DevTypeInfo()); }, 0},
        {"the current device", [&] { lists.ChangeCurrentDevice([](DevInfo& dev) { dev.lPlayID = 3; }); }, 1},
        {"the current device by its login", [&] { lists.UpdateCurrentDevice(11, [](DevInfo& dev) { dev.lPlayID = 0; }); }, 1},
        {"another login's device", [&] { lists.UpdateCurrentDevice(12, [](DevInfo&) {}); }, 0},
        {"the current device left", [&] { lists.MarkCurrentDeviceLeft(11); }, 1},
        {"another login left", [&] { lists.MarkCurrentDeviceLeft(12); }, 0},
        {"no current device", [&] { lists.ClearCurrentDevice(); }, 1},
        {"reads", [&] {
             lists.CurrentDevice();
             lists.ReadCurrentDevice([](const DevInfo&) {});
             lists.LookupDevType(12, nullptr);
         }, 0},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        // The count is reset before each change so that each one is judged on its own.
        told = 0;
        c.make();
        EXPECT_EQ(told, c.told);
    }
    EXPECT_TRUE(lockFree) << "told while the change still held its lock";
}

TEST_F(DevListsTest, DeviceTypeEntriesAreKeptPerLoginUntilRemoved)
{
    DevTypeInfo first;
    first.eType = 1;
    DevTypeInfo second;
    second.eType = 6;
    // The first type stored for a login is kept: a second insert for login 5 returns false, and
    // the lookup still gives eType 1.
    EXPECT_TRUE(lists.InsertDevType(5, first));
    EXPECT_FALSE(lists.InsertDevType(5, second)) << "a later reply for the same login changes nothing";
    DevTypeInfo got;
    ASSERT_TRUE(lists.LookupDevType(5, &got));
    EXPECT_EQ(got.eType, 1);
    lists.RemoveDevType(5);
    // Removing the only entry leaves the table empty.
    EXPECT_EQ(lists.DevTypeCount(), 0);

    // The current device type is kept apart from the per-login table. Resetting it gives
    // eTypeDevMainType 100 and eType 0.
    lists.SetCurrentDevType(second);
    EXPECT_EQ(lists.CurrentDevType().eType, 6);
    lists.ResetCurrentDevType();
    EXPECT_EQ(lists.CurrentDevType().eTypeDevMainType, 100);
    EXPECT_EQ(lists.CurrentDevType().eType, 0);
}

}  // namespace
