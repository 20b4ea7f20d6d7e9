/*
 * Connects the device SDK and the play library to the Qt side. Start registers static callbacks
 * with the receiver as their user pointer; each callback copies what it was handed into a heap
 * record and posts it as an event that carries the record, so nothing the library owns is read
 * after the callback returns. Link losses also go at once to a single listener kept under its own
 * mutex. The bridge pointer and the play-id reader are atomics, so library threads read them
 * without a lock. Audio calls pass through WithAudio, which holds the audio lock and checks the
 * released flag, so Stop cuts the decode thread off from the player.
 */
#include "DeviceEventBridge.h"

#include "AppGlobals.h"
#include "AudioPlayer.h"
#include "AuxResponseInfo.h"
#include "FuncLib.h"
#include "Log.h"
#include "PlayCtrl.h"
#include "PlayerStatusInfo.h"
#include "VantrelEvent.h"

#include <cstddef>
#include <cstring>
#include <memory>

// The event records as the bridge fills them and the receivers read them.
static_assert(sizeof(AuxResponseInfo) == 32 && offsetof(AuxResponseInfo, lStateCode) == 8 &&
                  offsetof(AuxResponseInfo, pResponse) == 16 && offsetof(AuxResponseInfo, receiver) == 24,
              "AuxResponseInfo layout");
static_assert(offsetof(PlayerStatusInfo, lValue) == 8 && offsetof(PlayerStatusInfo, nValue2) == 16 &&
                  offsetof(PlayerStatusInfo, pDevice) == 24,
              "PlayerStatusInfo layout");

namespace {

// Read by Instance from library threads; the destructor clears it only while it still points at
// the bridge being destroyed.
std::atomic<DeviceEventBridge*> g_bridge{nullptr};
std::atomic<DeviceEventBridge::PlayIdReader> g_playIdReader{nullptr};

// The link-loss listener and its owner, under the listener lock.
std::mutex g_linkLossLock;
// The owner token lets ClearLinkLossListener ignore a clear from an owner whose listener another
// owner has since replaced.
const void* g_linkLossOwner = nullptr;
DeviceEventBridge::LinkLossListener g_linkLoss;

bool IsLinkLoss(int statusType)
{
    return statusType == EVENT_CONNECTFAILED || statusType == EVENT_CONNECTFAILED_LOGIN
           || statusType == EVENT_CONNECTFAILED_STREAM;
}

void TellLinkLoss(int64_t handle)
{
    std::lock_guard<std::mutex> guard(g_linkLossLock);
    // The listener runs with g_linkLossLock held, so it must not set or clear the listener itself:
    // std::mutex is not recursive.
    if (g_linkLoss)
        g_linkLoss(handle);
}

void IgnoreSdkDebug(int, const char*) {}

// text must not be null; the copy keeps the terminator, so "ab" takes 3 bytes.
char* CopyText(const char* text)
{
    const size_t n = strlen(text);
    char* copy = new char[n + 1];
    memcpy(copy, text, n + 1);
    return copy;
}

}  // namespace

DeviceEventBridge::DeviceEventBridge(QObject* receiver) : m_audio(new AudioPlayer()), m_receiver(receiver)
{
    m_audio->SetIdentity(kAudioIdentity);
}

DeviceEventBridge::~DeviceEventBridge()
{
    Stop();
    DeviceEventBridge* self = this;
    // compare_exchange leaves a bridge that was set as the instance after this one in place.
    g_bridge.compare_exchange_strong(self, nullptr);
}

int DeviceEventBridge::Start()
{
    if (m_started || m_stopped)   // after Stop nothing would clear what a start registers
        return m_startResult;
    m_started = true;
    FC_Loc_SetDebugCallback(&IgnoreSdkDebug, 100);
    FC_Loc_SetWorkMode(6);
    PC_Init();
    FC_Loc_SetStatusCallback(&DeviceEventBridge::OnSdkMessage, m_receiver);
    FC_Loc_SetMessageCallback(&DeviceEventBridge::OnSdkNotify, m_receiver);
    m_startResult = FC_Loc_SetReconnect(1);
    return m_startResult;
}

void DeviceEventBridge::Stop()
{
    if (m_stopped)
        return;
    // Set first, so a second Stop returns at once and a later Start registers nothing.
    m_stopped = true;
    {
        std::lock_guard<std::mutex> guard(m_audioLock);
        if (m_audio)
            m_audio->StopPlay(kAudioIdentity);
        m_audioReleased = true;   // the player itself lives until the bridge goes
    }
    // A bridge never started has no callbacks or libraries to undo; only its audio was stopped.
    if (!m_started)
        return;
    // The callbacks are cleared before the libraries are cleaned up.
    FC_Loc_SetStatusCallback(nullptr, m_receiver);
    FC_Loc_SetMessageCallback(nullptr, m_receiver);
    FC_Loc_Cleanup();
    PC_Cleanup();
}

AudioPlayer* DeviceEventBridge::Audio()
{
    std::lock_guard<std::mutex> guard(m_audioLock);
    // Null once stopped, even though the player object itself still exists.
    return m_audioReleased ? nullptr : m_audio.get();
}

DeviceEventBridge* DeviceEventBridge::Instance()
{
    return g_bridge.load();
}

void DeviceEventBridge::SetInstance(DeviceEventBridge* bridge)
{
    g_bridge.store(bridge);
}

void DeviceEventBridge::SetLinkLossListener(const void* owner, LinkLossListener listener)
{
    std::lock_guard<std::mutex> guard(g_linkLossLock);
    g_linkLossOwner = owner;
    g_linkLoss = std::move(listener);
}

void DeviceEventBridge::ClearLinkLossListener(const void* owner)
{
    std::lock_guard<std::mutex> guard(g_linkLossLock);
    if (g_linkLossOwner != owner)
        return;
    g_linkLossOwner = nullptr;
    g_linkLoss = nullptr;
}

int DeviceEventBridge::OnSdkMessage(int64_t loginHandle, int statusType, const char* data, void* user)
{
    if (IsLinkLoss(statusType))
        TellLinkLoss(loginHandle);
    AuxResponsePtr info(new AuxResponseInfo);
    info->lLoginID = loginHandle;
    info->lStateCode = statusType;
    info->receiver = static_cast<QObject*>(user);
    // The copy is always 168 bytes, so data must point to at least that many.
    if (statusType == 23) {
        // A binary record, never text; none passed means nothing to copy.
        if (data) {
            info->pResponse = new char[168];
            memcpy(info->pResponse, data, 168);
        }
    } else if (data) {
        info->pResponse = CopyText(data);
    }
    // Read before the call: a by-value parameter built from std::move(info) could otherwise take
    // the record before info->receiver is evaluated.
    QObject* receiver = info->receiver;
    PostVantrelEvent(receiver, WM_DEV_STATUS, 0, 0, std::move(info));
    return 0;
}

int DeviceEventBridge::OnSdkNotify(int64_t loginHandle, int stateCode, const char* reply, void* user)
{
    WriteLog("nType = %u", unsigned(stateCode));
    AuxResponsePtr info(new AuxResponseInfo);
    info->lLoginID = loginHandle;
    info->lStateCode = stateCode;
    // A null reply becomes an empty string, so the receiver always gets text.
    info->pResponse = CopyText(reply ? reply : "");
    info->receiver = static_cast<QObject*>(user);
    QObject* receiver = info->receiver;
    PostVantrelEvent(receiver, WM_DEV_RESPONSE, 0, 0, std::move(info));
    return 0;
}

int DeviceEventBridge::OnPlayStreamEvent(int port, int event, int64_t value, int value2, void* user)
{
    if (!user)
        return -1;
    // With a reader set, a mismatch drops the event: a reader that returns 5 for a callback on
    // port 3 gives -2 and posts nothing.
    if (PlayIdReader reader = g_playIdReader.load()) {
        if (reader(user) != port)
            return -2;
    }
    PostPlayerStatus(port, event, value, value2, user);
    return 0;
}

void DeviceEventBridge::PostPlayerStatus(int port, int event, int64_t value, int value2, void* device)
{
    auto info = std::make_unique<PlayerStatusInfo>();
    info->nPort = port;
    info->nEvent = event;
    info->lValue = value;
    info->nValue2 = value2;
    info->nReserved = 0;
    info->pDevice = device;
    PostVantrelEvent(MainWindowInstance, WM_PLAYER_STATUS, 0, 0, std::move(info));
}

void DeviceEventBridge::SetPlayIdReader(PlayIdReader reader)
{
    g_playIdReader.store(reader);
}

template <typename Use>
void DeviceEventBridge::WithAudio(Use use)
{
    DeviceEventBridge* bridge = Instance();
    if (!bridge)
        return;
    std::lock_guard<std::mutex> guard(bridge->m_audioLock);
    // Both tests are needed: the player can be absent, or still present but released by Stop.
    if (bridge->m_audio && !bridge->m_audioReleased)
        use(bridge->m_audio.get());
}

void DeviceEventBridge::PlayAudioFrame(const PC_FrameInfo* frame)
{
    WithAudio([frame](AudioPlayer* audio) { audio->AppendAudioData(kAudioIdentity, frame); });
}

void DeviceEventBridge::InitAudioFormat(int sampleRate, int bitsPerSample, int channels)
{
    WithAudio([=](AudioPlayer* audio) { audio->InitAudioFormat(sampleRate, bitsPerSample, channels); });
}

void DeviceEventBridge::StartAudioPlay()
{
    // startPlay is emitted as a signal rather than called, so its handling follows the player's
    // connections.
    WithAudio([](AudioPlayer* audio) { emit audio->startPlay(kAudioIdentity); });
}

void DeviceEventBridge::StopAudioPlay()
{
    WithAudio([](AudioPlayer* audio) { audio->StopPlay(kAudioIdentity); });
}
