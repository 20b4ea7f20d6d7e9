/*
 * These tests check a bridge that turns the device and player libraries' callbacks into Qt events
 * posted to a receiver object. Receiver records what each event carried and whether it ran on the
 * GUI thread. BridgeTest loads a simulated network with one camera, builds a bridge around the
 * receiver and registers it as the instance, then destroys both after each test. The tests drive
 * the bridge through Start and Stop, direct calls of its static callbacks, the audio shortcuts and
 * the link-loss listener. They pump the event loop with PumpUntil until the expected events arrive
 * or a timeout passes.
 */
#include "AppGlobals.h"
#include "AudioPlayer.h"
#include "AuxResponseInfo.h"
#include "DeviceEventBridge.h"
#include "FuncLib.h"
#include "PlayerStatusInfo.h"
#include "SdkCallLog.h"
#include "VantrelEvent.h"
#include "sim/SimLan.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Stands in for the main window: keeps what the events carried.
class Receiver : public QObject {
public:
    // One recorded event. Handle, state, data and receiver are filled only for device status and
    // response events, and player only for player status events; other fields keep their defaults.
    struct Got {
        int code = 0;
        int64_t handle = 0;
        int64_t state = 0;
        bool hasData = false;
        QByteArray data;
        QObject* receiver = nullptr;
        bool onGuiThread = false;
        PlayerStatusInfo player;
    };
    QVector<Got> got;

protected:
    // Every event reaching this object is treated as a VantrelEvent, so the bridge must be the
    // only thing posting custom events to it.
    void customEvent(QEvent* event) override
    {
        auto* e = static_cast<VantrelEvent*>(event);
        Got g;
        g.code = int(e->code);
        g.onGuiThread = QThread::currentThread() == qApp->thread();
        if (e->code == WM_DEV_STATUS || e->code == WM_DEV_RESPONSE) {
            const AuxResponseInfo* info = e->Record<AuxResponsePtr>();
            g.handle = info->lLoginID;
            g.state = info->lStateCode;
            g.hasData = info->pResponse != nullptr;
            // A status-23 payload is binary, with NULs inside, so it is copied as exactly 168
            // bytes. Any other payload is read as text up to its first NUL. For the test record
            // {1,0,...,7}, the text constructor would keep only one byte.
            if (info->pResponse)
                g.data = info->lStateCode == 23 && e->code == WM_DEV_STATUS ? QByteArray(info->pResponse, 168)
                                                                            : QByteArray(info->pResponse);
            g.receiver = info->receiver;
        } else if (e->code == WM_PLAYER_STATUS) {
            g.player = *e->Record<std::unique_ptr<PlayerStatusInfo>>();
        }
        got.push_back(g);
    }
};

// Checks done before each pump, so a condition already true returns at once. Each round processes
// events for up to 5 ms and then sleeps 2 ms. It returns false once more than timeoutMs has
// elapsed without done becoming true.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One camera with 5 ms login and reply delays. Command 1012 gets a canned reply with
        // status byte 255, which the version check in StatusAndRepliesArriveAsEventsOnTheGuiThread
        // relies on.
        SimProfile profile;
        QString error;
        ASSERT_TRUE(SimProfile::Parse(R"({
          "adapter": {"address": "127.0.0.5", "netmask": "255.255.255.0"},
          "cameras": [{"serial": "VTB0001", "address": "127.0.0.21", "loginDelayMs": 5, "replyDelayMs": 5,
                       "replies": {"1012": {"status": 255, "text": "<RESPONSE_PARAM\r\n/>"}}}]})",
                                      &profile, &error))
            << qPrintable(error);
        SimLan::Instance().LoadProfile(profile);
        bridge.reset(new DeviceEventBridge(&receiver));
        DeviceEventBridge::SetInstance(bridge.get());
    }

    void TearDown() override
    {
        // Destroying the bridge must also clear the registered instance, or later tests would
        // reach a deleted bridge.
        bridge.reset();
        EXPECT_EQ(DeviceEventBridge::Instance(), nullptr);
        SimLan::Instance().Reset();
        QCoreApplication::processEvents();
    }

    int64_t LoginAndWait()
    {
        // The wait matches status 4 from any handle, because Find ignores the handle. The returned
        // handle is the one the login call gave.
        const int64_t h = FC_Loc_Login("127.0.0.21", 3000, "admin", "580347", 0);
        EXPECT_TRUE(PumpUntil([&] { return Find(WM_DEV_STATUS, 4) != nullptr; }, 10000));
        return h;
    }

    // A status event of the handle has arrived.
    bool Arrived(int64_t handle, int64_t state) const
    {
        // Unlike Find, this also matches the handle, so a later login's events can be told apart
        // from earlier ones with the same state.
        return std::any_of(receiver.got.begin(), receiver.got.end(), [&](const Receiver::Got& g) {
            return g.code == WM_DEV_STATUS && g.handle == handle && g.state == state;
        });
    }

    // Returns the first match, or null. The pointer points into receiver.got and stays valid only
    // until that vector next grows.
    const Receiver::Got* Find(int code, int64_t state)
    {
        for (const Receiver::Got& g : receiver.got) {
            if (g.code == code && g.state == state)
                return &g;
        }
        return nullptr;
    }

    // Formats calls from index from onward as "function(arguments)", so a whole call sequence can
    // be compared as one list.
    QStringList CallNames(int from)
    {
        QStringList names;
        const QVector<SdkCall> calls = SdkCallLog::Instance().Calls();
        for (int i = from; i < calls.size(); ++i)
            names << calls[i].function + "(" + calls[i].arguments + ")";
        return names;
    }

    Receiver receiver;
    std::unique_ptr<DeviceEventBridge> bridge;
};

TEST_F(BridgeTest, StartAndStopCallTheLibrariesInOrder)
{
    SdkCallLog::Instance().Clear();
    EXPECT_EQ(bridge->Start(), 0);
    // Start must register the debug callback and work mode before PC_Init, and the status, message
    // and reconnect callbacks after it.
    EXPECT_EQ(CallNames(0), QStringList({"FC_Loc_SetDebugCallback(1,100)", "FC_Loc_SetWorkMode(6)", "PC_Init()",
                                         "FC_Loc_SetStatusCallback(1)", "FC_Loc_SetMessageCallback(1)",
                                         "FC_Loc_SetReconnect(1)"}));
    const int before = SdkCallLog::Instance().Calls().size();
    EXPECT_EQ(bridge->Start(), 0);   // once per process
    EXPECT_EQ(SdkCallLog::Instance().Calls().size(), before);
    EXPECT_NE(bridge->Audio(), nullptr);
    EXPECT_EQ(bridge->Audio()->Identity(), 1);
    bridge->Stop();
    // Stop unregisters both callbacks before cleaning up each library, and drops the audio player.
    EXPECT_EQ(CallNames(before), QStringList({"FC_Loc_SetStatusCallback(0)", "FC_Loc_SetMessageCallback(0)",
                                              "FC_Loc_Cleanup()", "PC_Cleanup()"}));
    EXPECT_EQ(bridge->Audio(), nullptr);
}

// A bridge stopped before it was started stays stopped: a later Start would
// register callbacks that its destructor (Stop being done) never clears.
TEST_F(BridgeTest, StartAfterStopRegistersNothing)
{
    // Stop on a never-started bridge. The later Start must then log no callback registration.
    bridge->Stop();
    SdkCallLog::Instance().Clear();
    bridge->Start();
    EXPECT_TRUE(SdkCallLog::Instance().CallsOf("FC_Loc_SetStatusCallback").isEmpty());
    EXPECT_TRUE(SdkCallLog::Instance().CallsOf("FC_Loc_SetMessageCallback").isEmpty());
}

TEST_F(BridgeTest, StatusAndRepliesArriveAsEventsOnTheGuiThread)
{
    ASSERT_EQ(bridge->Start(), 0);
    const int64_t handle = LoginAndWait();
    ASSERT_TRUE(PumpUntil([&] { return Find(WM_DEV_STATUS, 23) != nullptr; }, 10000));
    const Receiver::Got* link = Find(WM_DEV_STATUS, 23);
    // The status-23 payload starts with the 8-byte login handle.
    ASSERT_EQ(link->data.size(), 168);
    int64_t linkHandle = 0;
    memcpy(&linkHandle, link->data.constData(), 8);
    EXPECT_EQ(linkHandle, handle);
    EXPECT_FALSE(Find(WM_DEV_STATUS, 4)->hasData);

    ASSERT_EQ(FC_Loc_IoTQuery(handle, 1019, 0, ""), 0);
    ASSERT_EQ(FC_Loc_IoTQuery(handle, 1012, 0, ""), 0);
    // Four events are expected: status 4, status 23 and the replies to 1019 and 1012.
    ASSERT_TRUE(PumpUntil([&] { return receiver.got.size() >= 4; }, 10000));
    const Receiver::Got* sn = Find(WM_DEV_RESPONSE, 1019);
    ASSERT_NE(sn, nullptr);
    EXPECT_EQ(sn->handle, handle);
    EXPECT_TRUE(sn->data.contains("SerialNumber=\"VTB0001\""));
    // Status byte 0xFF on command 1012: low 24 bits the code, high byte -1.
    const Receiver::Got* version = nullptr;
    for (const Receiver::Got& g : receiver.got) {
        if (g.code == WM_DEV_RESPONSE && AuxMessageCode(g.state) == 1012)
            version = &g;
    }
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(AuxStatusByte(version->state), -1);
    EXPECT_LT(version->state, 0);   // the 32-bit code arrives sign-extended
    // Every event, status or reply, is delivered on the GUI thread and names this receiver.
    for (const Receiver::Got& g : receiver.got) {
        EXPECT_TRUE(g.onGuiThread);
        EXPECT_EQ(g.receiver, &receiver);
    }
}

TEST_F(BridgeTest, CallbacksHandOverTheirOwnCopyOfBinaryRecordsAndTexts)
{
    // Byte 0 is 1, byte 8 is 7, and every other byte is zero. A full copy therefore differs from a
    // text copy, which would keep only one byte.
    const char record[168] = {1, 0, 0, 0, 0, 0, 0, 0, 7};   // binary, with NULs inside
    struct Case {
        int type;
        const char* data;
        bool hasData;
        QByteArray copy;
    };
    const Case cases[] = {
        {23, record, true, QByteArray(record, 168)},
        {23, nullptr, false, QByteArray()},   // nothing to copy: a null pResponse
        {6, "audiotype=0,samplerate=8000,bits=16,channels=1,", true, "audiotype=0,samplerate=8000,bits=16,channels=1,"},
        {5, nullptr, false, QByteArray()},
    };
    // Each OnSdkMessage call posts a status event whose state is the message type. Each one
    // returns 0.
    for (const Case& c : cases)
        EXPECT_EQ(DeviceEventBridge::OnSdkMessage(42, c.type, c.data, &receiver), 0);
    EXPECT_EQ(DeviceEventBridge::OnSdkNotify(42, 1019, nullptr, &receiver), 0);
    // With a null receiver both callbacks still return 0, but they post nothing. That is why
    // exactly five events arrive.
    EXPECT_EQ(DeviceEventBridge::OnSdkMessage(42, 4, "x", nullptr), 0);   // no receiver: dropped
    EXPECT_EQ(DeviceEventBridge::OnSdkNotify(42, 1019, "x", nullptr), 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(receiver.got.size(), 5);
    // Events arrive in posting order, so got[i] matches cases[i].
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(receiver.got[i].state, cases[i].type);
        EXPECT_EQ(receiver.got[i].hasData, cases[i].hasData) << i;
        EXPECT_EQ(receiver.got[i].data, cases[i].copy) << i;
    }
    EXPECT_EQ(receiver.got[4].code, WM_DEV_RESPONSE);
    EXPECT_TRUE(receiver.got[4].hasData);   // a null reply arrives as an empty text
    EXPECT_TRUE(receiver.got[4].data.isEmpty());
}

TEST_F(BridgeTest, PlayerStatusGoesToTheMainWindowForTheDevicesCurrentPortOnly)
{
    struct Device {
        int64_t playId;
    } device{7};
    // The bridge reads the device's current play id through this reader, since it receives the
    // device only as an untyped pointer.
    DeviceEventBridge::SetPlayIdReader([](const void* d) { return static_cast<const Device*>(d)->playId; });
    QObject* previous = MainWindowInstance;
    MainWindowInstance = &receiver;
    // A null device returns -1, and a port other than the device's play id (8 against 7) returns
    // -2. Only the matching port posts an event.
    EXPECT_EQ(DeviceEventBridge::OnPlayStreamEvent(7, 10, 123, 4, nullptr), -1);
    EXPECT_EQ(DeviceEventBridge::OnPlayStreamEvent(8, 10, 123, 4, &device), -2);
    EXPECT_EQ(DeviceEventBridge::OnPlayStreamEvent(7, 10, 123, 4, &device), 0);
    MainWindowInstance = nullptr;
    // A missing main window still returns 0 but posts nothing.
    EXPECT_EQ(DeviceEventBridge::OnPlayStreamEvent(7, 9, 0, 0, &device), 0);   // no main window: dropped
    MainWindowInstance = previous;
    DeviceEventBridge::SetPlayIdReader(nullptr);
    QCoreApplication::processEvents();
    ASSERT_EQ(receiver.got.size(), 1);
    const PlayerStatusInfo& p = receiver.got[0].player;
    EXPECT_EQ(p.nPort, 7);
    EXPECT_EQ(p.nEvent, 10);
    EXPECT_EQ(p.lValue, 123);
    EXPECT_EQ(p.nValue2, 4);
    EXPECT_EQ(p.nReserved, 0);
    EXPECT_EQ(p.pDevice, &device);
}

// The live-play shortcuts reach the bridge's player as identity 1: a start
// from a library thread runs queued on the GUI thread; after Stop the player
// is out of reach even if it would take audio.
TEST_F(BridgeTest, AudioShortcutsDriveThePlayerUntilStop)
{
    AudioPlayer* audio = bridge->Audio();
    ASSERT_NE(audio, nullptr);
    audio->InitAudioFormat(8000, 16, 1);
    // Called from another thread, the start is queued. The player stays stopped until the GUI
    // thread processes events.
    std::thread([] { DeviceEventBridge::StartAudioPlay(); }).join();
    EXPECT_TRUE(audio->IsStopped());
    QCoreApplication::processEvents();
    EXPECT_FALSE(audio->IsStopped());

    const char pcm[4] = {1, 2, 3, 4};
    PC_FrameInfo frame{};
    frame.nType = PC_FRAME_AUDIO;
    frame.nAudioLength = sizeof pcm;
    frame.pY = reinterpret_cast<const uint8_t*>(pcm);
    // A frame fed from another thread lands at once: 4 bytes pending.
    std::thread([&] { DeviceEventBridge::PlayAudioFrame(&frame); }).join();
    EXPECT_EQ(audio->PendingBytes(), 4);
    // On the GUI thread the stop takes effect at once and empties the buffer.
    DeviceEventBridge::StopAudioPlay();
    EXPECT_TRUE(audio->IsStopped());
    EXPECT_EQ(audio->PendingBytes(), 0);

    bridge->Stop();
    EXPECT_EQ(bridge->Audio(), nullptr);
    // The player is restarted directly, so only the bridge's Stop keeps the shortcuts from
    // reaching it.
    audio->onStartPlay(1);   // the player itself would take audio again
    DeviceEventBridge::PlayAudioFrame(&frame);
    DeviceEventBridge::StartAudioPlay();
    QCoreApplication::processEvents();
    EXPECT_EQ(audio->PendingBytes(), 0);
}

// The decode thread feeds audio while the GUI thread stops the bridge: the
// player is reached only under the holder's lock, so a frame lands before the
// stop empties the buffers, or is refused after it.
TEST_F(BridgeTest, AudioFedFromTheDecodeThreadMeetsTheStopUnderTheHoldersLock)
{
    AudioPlayer* audio = bridge->Audio();
    ASSERT_NE(audio, nullptr);
    audio->InitAudioFormat(8000, 16, 1);
    // Started directly with the bridge's audio identity, so frames are accepted from the first
    // call.
    audio->onStartPlay(DeviceEventBridge::kAudioIdentity);
    const char pcm[4] = {1, 2, 3, 4};
    PC_FrameInfo frame{};
    frame.nType = PC_FRAME_AUDIO;
    frame.nAudioLength = sizeof pcm;
    frame.pY = reinterpret_cast<const uint8_t*>(pcm);
    std::atomic<bool> fed{false};
    std::atomic<bool> done{false};
    std::thread decode([&] {
        while (!done.load()) {
            DeviceEventBridge::PlayAudioFrame(&frame);
            fed = true;
        }
    });
    // Stop is issued only after at least one frame went through, so it meets a feeder that is
    // running.
    while (!fed.load())
        std::this_thread::yield();
    bridge->Stop();
    done = true;
    decode.join();
    EXPECT_EQ(bridge->Audio(), nullptr);
    // Whichever frames landed before the stop were emptied by it, and later ones were refused.
    EXPECT_EQ(audio->PendingBytes(), 0);
}

// A lost link is told on the SDK's thread, and its event is posted only once
// the listener has returned: while the listener waits, the GUI thread gets
// nothing of it. Only its owner clears it; once cleared it hears nothing more.
TEST_F(BridgeTest, ALostLinkIsToldToTheListenerOnTheSdksThreadBeforeItsEvent)
{
    ASSERT_EQ(bridge->Start(), 0);
    const int64_t handle = LoginAndWait();
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int64_t> told;
    bool onGuiThread = false;
    bool letGo = false;
    const int owner = 0;
    // The listener records each lost handle and whether it ran on the GUI thread. It then blocks
    // until letGo, holding the SDK's thread inside the callback.
    DeviceEventBridge::SetLinkLossListener(&owner, [&](int64_t lost) {
        std::unique_lock<std::mutex> guard(lock);
        told.push_back(lost);
        onGuiThread = onGuiThread || QThread::currentThread() == qApp->thread();
        changed.notify_all();
        changed.wait(guard, [&] { return letGo; });
    });
    // However the test ends: nothing waits in the listener, and no later loss finds it.
    struct AtExit {
        // The destructor releases any blocked listener and clears it, so an early ASSERT return
        // leaves nothing waiting.
        std::function<void()> run;
        ~AtExit() { run(); }
    } cleared{[&] {
        {
            std::lock_guard<std::mutex> guard(lock);
            letGo = true;
        }
        changed.notify_all();
        DeviceEventBridge::ClearLinkLossListener(&owner);
    }};
    ASSERT_TRUE(SimLan::Instance().Unplug("VTB0001", 0));
    {
        std::unique_lock<std::mutex> guard(lock);
        // Waits up to 10 s for the listener to be called on the loss.
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return !told.empty(); }));
    }
    QCoreApplication::processEvents();
    // While the listener blocks, status 2 must not have been posted yet.
    EXPECT_EQ(Find(WM_DEV_STATUS, 2), nullptr) << "posted before the listener returned";
    {
        std::lock_guard<std::mutex> guard(lock);
        letGo = true;
    }
    changed.notify_all();
    // Once released, the listener returns and the status-2 event follows.
    ASSERT_TRUE(PumpUntil([&] { return Find(WM_DEV_STATUS, 2) != nullptr; }, 10000));
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(told, std::vector<int64_t>{handle});   // not the login's own events
        EXPECT_FALSE(onGuiThread);
    }

    // The camera put back, logged in and lost again, its loss's event come: that login's handle.
    const auto loseAgain = [&] {
        // The camera is put back and logged in anew, so the loss carries a fresh handle.
        EXPECT_TRUE(SimLan::Instance().Replug("VTB0001"));
        const int64_t login = FC_Loc_Login("127.0.0.21", 3000, "admin", "580347", 0);
        EXPECT_TRUE(PumpUntil([&] { return Arrived(login, 4); }, 10000));
        EXPECT_TRUE(SimLan::Instance().Unplug("VTB0001", 0));
        EXPECT_TRUE(PumpUntil([&] { return Arrived(login, 2); }, 10000));
        return login;
    };
    const int other = 0;
    // A clear by a different owner pointer must leave the listener in place.
    DeviceEventBridge::ClearLinkLossListener(&other);
    const int64_t again = loseAgain();
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(told, (std::vector<int64_t>{handle, again})) << "cleared by another owner";
    }

    DeviceEventBridge::ClearLinkLossListener(&owner);
    // After its own owner clears it, a further loss reaches no listener, so told stays at two.
    loseAgain();
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(told.size(), 2u);
}

TEST_F(BridgeTest, NoEventIsPostedAfterStop)
{
    SimFaults lost;
    // The simulated camera drops its link 400 ms after login.
    lost.lostConnectionAfterMs = 400;
    SimLan::Instance().SetFaults("VTB0001", lost);
    ASSERT_EQ(bridge->Start(), 0);
    const int64_t handle = LoginAndWait();
    for (int i = 0; i < 20; ++i)
        FC_Loc_IoTSystemControl(handle, 1105, 0, nullptr);
    bridge->Stop();
    QCoreApplication::processEvents();
    const int atStop = receiver.got.size();
    // The wait outlasts the 400 ms link loss and the 5 ms replies. Any event posted after Stop
    // would show up here.
    QThread::msleep(500);   // the replies and the lost link would have come by now
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.got.size(), atStop);
    EXPECT_EQ(Find(WM_DEV_STATUS, 2), nullptr);
}

}  // namespace
