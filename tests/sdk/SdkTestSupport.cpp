/*
 * Test support for SDK tests run against a simulated LAN. It records SDK status and reply
 * callbacks into a locked event list that tests wait on, loads simulator profiles from JSON, and
 * drives login, speak and live-play flows. SdkEventRecorder appends from callback threads under a
 * mutex and wakes waiters through a condition variable. SimLanTest loads a profile before
 * attaching the recorder, and TearDown detaches it before cleaning up the SDK, player and
 * simulator. LivePlay opens a player port and starts real play with itself as user data; its data
 * callback feeds packets to the player, whose frame callback counts and checks decoded frames.
 */
#include "SdkTestSupport.h"

#include "sim/SimLan.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstring>

// The callbacks cast user back to SdkEventRecorder, so this registration has to be cleared with
// Detach while the recorder still exists.
void SdkEventRecorder::Attach()
{
    FC_Loc_SetStatusCallback(&SdkEventRecorder::OnStatus, this);
    FC_Loc_SetMessageCallback(&SdkEventRecorder::OnReply, this);
}

void SdkEventRecorder::Detach()
{
    FC_Loc_SetStatusCallback(nullptr, this);
    FC_Loc_SetMessageCallback(nullptr, this);
}

// A copy of its own: sharing the recorder's buffer would let the callback
// thread's next append move elements the caller is still reading.
QVector<SdkEvent> SdkEventRecorder::Events() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    QVector<SdkEvent> copy;
    copy.reserve(m_events.size());
    for (const SdkEvent& e : m_events)
        copy.push_back(e);
    return copy;
}

int SdkEventRecorder::Count() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_events.size();
}

// Every wakeup rescans the whole list, so an event recorded before the call also matches. match
// runs with m_lock held and must not call Events or Count, which would lock the same std::mutex
// again.
bool SdkEventRecorder::WaitFor(const std::function<bool(const SdkEvent&)>& match, int timeoutMs, SdkEvent* found)
{
    std::unique_lock<std::mutex> lock(m_lock);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        for (const SdkEvent& e : m_events) {
            if (match(e)) {
                if (found)
                    *found = e;
                return true;
            }
        }
        // wait_until releases the lock while sleeping, and a spurious wakeup just rescans. A zero
        // or negative timeoutMs gives one scan, then false.
        if (m_added.wait_until(lock, deadline) == std::cv_status::timeout)
            return false;
    }
}

void SdkEventRecorder::Add(const SdkEvent& e)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.push_back(e);
    }
    // Notifying after the guard is released means woken waiters don't immediately block on the
    // mutex.
    m_added.notify_all();
}

int SdkEventRecorder::OnStatus(int64_t handle, int type, const char* data, void* user)
{
    SdkEvent e;
    e.handle = handle;
    e.code = type;
    e.hasData = data != nullptr;
    if (data)
        e.data = type == EVENT_LINK_STATE ? QByteArray(data, FC_LINK_STATE_RECORD_SIZE) : QByteArray(data);
    e.thread = std::this_thread::get_id();
    static_cast<SdkEventRecorder*>(user)->Add(e);
    return 0;
}

int SdkEventRecorder::OnReply(int64_t handle, int state, const char* text, void* user)
{
    SdkEvent e;
    e.reply = true;
    e.handle = handle;
    e.code = state;
    e.hasData = text != nullptr;
    e.data = text ? QByteArray(text) : QByteArray();
    e.thread = std::this_thread::get_id();
    static_cast<SdkEventRecorder*>(user)->Add(e);
    return 0;
}

QString SampleProfilePath(const char* name)
{
    // If STATION_SOURCE_DIR is unset the path becomes "/sdk/sim/<name>".
    return qEnvironmentVariable("STATION_SOURCE_DIR") + "/sdk/sim/" + name;
}

QByteArray ReadSampleProfile(const char* name)
{
    QFile f(SampleProfilePath(name));
    // EXPECT rather than ASSERT lets the function still return. After a failed open, readAll gives
    // an empty array.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(f.fileName());
    return f.readAll();
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // Fails on either an open error or a short write.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray ThreeCameraProfile()
{
    return R"({
  "adapter": {"address": "127.0.0.5", "netmask": "255.255.255.0", "mac": "02:00:00:00:00:05"},
  "cameras": [
    {"serial": "VTA0001", "address": "192.168.0.123", "cloudId": "CLOUDA", "searchDelayMs": 5,
     "loginDelayMs": 5, "replyDelayMs": 5},
    {"serial": "VTB0002", "address": "10.20.30.40", "gateway": "10.20.30.1", "searchDelayMs": 5,
     "loginDelayMs": 5, "replyDelayMs": 5, "cloudIdValid": false, "cloudId": "STALE"},
    {"serial": "VTC0003", "address": "127.0.0.21", "port": 3001, "searchDelayMs": 5, "loginDelayMs": 5,
     "replyDelayMs": 5, "media": {"width": 320, "height": 240, "fps": 25, "sampleRate": 16000}}
  ]
})";
}

// An empty string means success; otherwise it holds the parse error or the simulator's refusal, so
// callers compare it against QString().
QString LoadSimLan(const QByteArray& profileJson)
{
    SimProfile profile;
    QString error;
    if (!SimProfile::Parse(profileJson, &profile, &error))
        return error;
    return SimLan::Instance().LoadProfile(profile) ? QString() : QStringLiteral("the simulated LAN refused the profile");
}

void SimLanTest::TearDown()
{
    // Detaching first means no SDK callbacks reach the recorder during the cleanup calls below.
    recorder.Detach();
    FC_Loc_Cleanup();
    PC_Cleanup();
    SimLan::Instance().Reset();
}

void SimLanTest::Load(const QByteArray& json)
{
    // ASSERT_EQ returns from Load on failure, so the recorder is then never attached.
    ASSERT_EQ(LoadSimLan(json), QString());
    recorder.Attach();
}

// Returns EVENT_LOGINOK or EVENT_CONNECTFAILED_LOGIN for this handle, or 0 if neither arrives
// within 10 s. *handle is written even when login fails.
int SimLanTest::LoginOutcome(const char* ip, int port, const char* password, int64_t* handle)
{
    *handle = FC_Loc_Login(ip, port, "admin", password, 0);
    EXPECT_GT(*handle, 0);
    const int64_t h = *handle;
    SdkEvent e;
    if (!recorder.WaitFor([h](const SdkEvent& ev) {
            return !ev.reply && ev.handle == h && (ev.code == EVENT_LOGINOK || ev.code == EVENT_CONNECTFAILED_LOGIN);
        }, 10000, &e))
        return 0;
    return e.code;
}

int64_t SimLanTest::LoggedIn(const char* ip, int port)
{
    int64_t handle = 0;
    const int outcome = LoginOutcome(ip, port, "580347", &handle);
    EXPECT_EQ(outcome, EVENT_LOGINOK) << ip;
    return outcome == EVENT_LOGINOK ? handle : 0;
}

bool SimLanTest::StartSpeaking(int64_t handle)
{
    // The && short-circuits, so it only waits for EVENT_STARTAUDIOOK when the start call returned
    // 0.
    return FC_Loc_StartSpeak(handle, 0) == 0 &&
           recorder.WaitFor([handle](const SdkEvent& e) {
               return !e.reply && e.handle == handle && e.code == EVENT_STARTAUDIOOK;
           }, 10000);
}

bool SimLanTest::ReplyTo(int64_t handle, int command, SdkEvent* reply, int n, int timeoutMs)
{
    return WaitUntil([&] {
        int seen = 0;
        for (const SdkEvent& e : recorder.Events()) {
            // The low 24 bits of the code must equal command. seen only increments for matching
            // replies, so n picks the n-th one counting from 0; n=1 skips the first match and
            // returns the second.
            if (e.reply && e.handle == handle && (e.code & 0xFFFFFF) == command && seen++ == n) {
                if (reply)
                    *reply = e;
                return true;
            }
        }
        return false;
    }, timeoutMs);
}

// OnData may run before FC_Loc_RealPlayEx returns, which is why realHandle is set only on a
// positive result and can instead be adopted early in OnData.
int64_t LivePlay::Start(int64_t login, const char* url, int channel)
{
    port = PC_GetFreePort();
    EXPECT_GT(port, 0);
    FC_RealPlayParam param{};
    param.nConstOne = 1;
    param.pUser = this;
    param.nChannel = channel;
    const int64_t handle = FC_Loc_RealPlayEx(login, url, "admin", "580347", &LivePlay::OnData, &param);
    if (handle > 0)
        realHandle = handle;
    return handle;
}

void LivePlay::Stop()
{
    // tearingDown is set first so input failures during shutdown are not counted. The display
    // callback is cleared before the stream is stopped and closed.
    tearingDown = true;
    PC_SetDisplayCallback(port, nullptr, nullptr);
    if (realHandle > 0) {
        EXPECT_EQ(FC_Loc_StopRealPlay(realHandle), 0);
    }
    PC_CloseStream(port);
    PC_FreePort(port);
}

int LivePlay::OnData(int64_t handle, int type, const char* buffer, int size, const FC_PacketInfo* packet)
{
    auto* self = static_cast<LivePlay*>(packet->pUser);
    if (std::this_thread::get_id() == self->caller)
        self->callbackOnCaller = true;
    int64_t none = 0;
    // With adoptEarlyHandle set and realHandle still 0, the first callback stores its own handle.
    // early is true only for that one call, and packets for any other handle are refused with -2.
    const bool early = self->adoptEarlyHandle && self->realHandle.compare_exchange_strong(none, handle);
    if (handle != self->realHandle.load())
        return -2;
    if (type == FC_STREAM_HEADER) {
        self->headerBeforeHandle = early;
        EXPECT_EQ(size, FC_MEDIA_HEADER_SIZE);
        FC_MediaHeader h;
        // Copying into a local struct avoids reading the header through a possibly unaligned
        // pointer.
        memcpy(&h, buffer, sizeof h);
        if (h.bHaveVideo) {
            EXPECT_EQ(PC_OpenStream(self->port, buffer + FC_VIDEO_PART_OFFSET, FC_VIDEO_PART_SIZE, 0, 40), 0);
        }
        if (h.bHaveAudio) {
            EXPECT_EQ(PC_OpenStream(self->port, buffer + FC_AUDIO_PART_OFFSET, FC_AUDIO_PART_SIZE, 1, 40), 0);
        }
        PC_SetDisplayCallback(self->port, &LivePlay::OnFrame, self);
        PC_Play(self->port, 0);
        ++self->headers;
    } else if (type == FC_STREAM_VIDEO) {
        // The timestamp is truncated to an integer for the player.
        if (PC_InputVideoData(self->port, buffer, size, packet->nFrameType, int64_t(packet->dTimeStamp)) != 0 &&
            !self->tearingDown)
            ++self->inputErrors;
    } else if (type == FC_STREAM_AUDIO) {
        if (PC_InputAudioData(self->port, buffer, size, int64_t(packet->dTimeStamp)) != 0 && !self->tearingDown)
            ++self->inputErrors;
    }
    return 0;
}

int LivePlay::OnFrame(int port, const PC_FrameInfo* frame, void* user)
{
    auto* self = static_cast<LivePlay*>(user);
    // A port mismatch counts as bad but the frame is still examined.
    if (port != self->port)
        ++self->badFrames;
    if (frame->nType == PC_FRAME_AUDIO) {
        ++self->audioFrames;
        self->audioBytes += frame->nAudioLength;
        return 0;
    }
    // Expects tightly packed planar frames: Y pitch equals the width, and U and V pitches are half
    // of it. For 320x240, each chroma plane is 160*120 = 19200 bytes.
    if (frame->nWidth != self->width || frame->nHeight != self->height || frame->nYPitch != frame->nWidth ||
        frame->nUPitch != frame->nWidth / 2 || frame->nVPitch != frame->nWidth / 2 || !frame->pV) {
        ++self->badFrames;
    } else {
        const size_t chroma = size_t(frame->nUPitch) * size_t(frame->nHeight / 2);
        // Chroma of exactly 128 in every U and V byte carries no colour, so such frames are
        // counted as grey.
        auto grey = [](uint8_t v) { return v == 128; };
        if (std::all_of(frame->pU, frame->pU + chroma, grey) && std::all_of(frame->pV, frame->pV + chroma, grey))
            ++self->greyFrames;
    }
    // Counts every video frame, including those counted as bad.
    ++self->videoFrames;
    return 0;
}
