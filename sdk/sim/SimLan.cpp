// The simulated LAN's set-up, what tests read of it, and what the SDK's
// operations share: the cameras by name and address, and the callbacks.
#include "SimLan.h"

#include "HostAdapters.h"
#include "Log.h"
#include "SdkCallLog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>

namespace {

quint32 Ipv4(const QString& text)
{
    // Text that is not an IPv4 address yields 0.
    return QHostAddress(text).toIPv4Address();
}

// SetProfileFolder and the LAN's construction may run on different threads.
std::mutex g_profileFolderLock;
QString g_profileFolder;   // empty: the executable's folder

QString ProfileFolder()
{
    std::lock_guard<std::mutex> guard(g_profileFolderLock);
    return g_profileFolder.isEmpty() ? QCoreApplication::applicationDirPath() : g_profileFolder;
}

}  // namespace

void SimLan::SetProfileFolder(const QString& folder)
{
    std::lock_guard<std::mutex> guard(g_profileFolderLock);
    g_profileFolder = folder;
}

SimLan& SimLan::Instance()
{
    // Built on the first call, with initialisation the language makes thread-safe; its destructor
    // runs Cleanup at exit.
    static SimLan lan;
    return lan;
}

SimLan::SimLan()
{
    LoadDefaultProfile();
    // An empty or unset variable means no cue channel; a failure to listen is logged and the LAN
    // runs without one.
    const QString cues = qEnvironmentVariable(SimCueChannel::kPathEnv);
    QString error;
    if (!cues.isEmpty() && !ListenForCues(cues, &error))
        LogPrint(LOG_MAJOR, "SimLan: no cues are taken at %s: %s", qPrintable(cues), qPrintable(error));
}

SimLan::~SimLan()
{
    Cleanup();
}

void SimLan::LoadDefaultProfile()
{
    // A profile named by the variable wins; if it fails to load, the default file is not tried.
    QString path = qEnvironmentVariable(kProfileEnv);
    if (path.isEmpty()) {
        const QString candidate = ProfileFolder() + "/" + kDefaultProfileName;
        // A missing default file is silent; one that exists but fails to load is logged.
        if (!QFileInfo::exists(candidate))
            return;
        path = candidate;
    }
    QString error;
    if (!LoadProfileFile(path, &error))
        LogPrint(LOG_MAJOR, "SimLan::LoadDefaultProfile() %s: %s", qPrintable(path), qPrintable(error));
}

bool SimLan::LoadProfileFile(const QString& path, QString* error)
{
    SimProfile profile;
    // A profile that fails to load leaves the LAN as it was, since Reset is not reached.
    if (!SimProfile::Load(path, &profile, error))
        return false;
    return LoadProfile(profile);
}

bool SimLan::LoadProfile(const SimProfile& profile)
{
    // Outside m_lock: Reset's Cleanup takes the lock itself and stops threads that may be waiting
    // for it.
    Reset();
    std::lock_guard<std::mutex> guard(m_lock);
    m_profile = profile;
    for (const SimCameraConfig& c : profile.cameras)
        AddCameraLocked(c);
    // One join per slot up to the line's count, all due after joinAfterMs: slotCount 4 and count 2
    // schedule two.
    for (int slot = 0; slot < profile.line.slotCount && slot < profile.line.count; ++slot)
        m_dispatcher.Schedule(profile.line.joinAfterMs, [this] { JoinLineCamera(); });
    if (profile.hasAdapter)
        HostAdapters::SetSimulated(profile.adapter);
    return true;
}

void SimLan::Reset()
{
    // Stops the threads first, so none reaches a camera while the maps are cleared.
    Cleanup();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_cameras.clear();
        m_profile = SimProfile();
        m_searchTable.clear();
        m_searchNames.clear();
        m_lineNext = 0;
        m_departed.clear();
    }
    m_throughput.ClearRequests();
    HostAdapters::ClearSimulated();
    SdkCallLog::Instance().Clear();
}

bool SimLan::SetReply(const QString& serial, int command, const SimReply& reply)
{
    return SetReplies(serial, command, {reply});
}

bool SimLan::SetReplies(const QString& serial, int command, const QVector<SimReply>& replies)
{
    std::lock_guard<std::mutex> guard(m_lock);
    SimCamera* cam = CameraByName(serial);
    // An unknown serial or an empty reply list changes nothing and returns false.
    if (!cam || replies.isEmpty())
        return false;
    cam->SetReplies(command, replies);
    return true;
}

bool SimLan::SetFaults(const QString& serial, const SimFaults& faults)
{
    std::lock_guard<std::mutex> guard(m_lock);
    SimCamera* cam = CameraByName(serial);
    if (!cam)
        return false;
    // The faults are replaced whole, not merged.
    cam->MutableConfig().faults = faults;
    return true;
}

void SimLan::SetThroughputRunner(SimThroughputRunner runner)
{
    m_throughput.SetRunner(std::move(runner));
}

QStringList SimLan::Serials() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    QStringList out;
    for (const auto& c : m_cameras)
        out << c.first;
    return out;
}

bool SimLan::IsPlugged(const QString& serial) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_cameras.find(serial);
    // An unknown serial reads as not plugged.
    return it != m_cameras.end() && it->second->Plugged();
}

QStringList SimLan::DepartedSerials() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_departed;
}

QString SimLan::CameraAddress(const QString& serial) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_cameras.find(serial);
    return it == m_cameras.end() ? QString() : it->second->Address();
}

QVector<SimCommand> SimLan::CommandsOf(const QString& serial) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_cameras.find(serial);
    return it == m_cameras.end() ? QVector<SimCommand>() : it->second->Commands();
}

QVector<SimUpload> SimLan::UploadsOf(const QString& serial) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_cameras.find(serial);
    return it == m_cameras.end() ? QVector<SimUpload>() : it->second->Uploads();
}

int SimLan::TalkFramesOf(const QString& serial) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_cameras.find(serial);
    return it == m_cameras.end() ? 0 : it->second->TalkFrames();
}

QVector<SimTalkFrame> SimLan::TalkFrameLogOf(const QString& serial) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_cameras.find(serial);
    if (it == m_cameras.end())
        return QVector<SimTalkFrame>();
    // A copy of its own: a shared one is read outside the lock while the camera appends.
    const QVector<SimTalkFrame>& log = it->second->TalkFrameLog();
    // Copied element by element, so the result shares no data with the camera's log.
    return QVector<SimTalkFrame>(log.begin(), log.end());
}

QVector<QByteArray> SimLan::PtzOf(const QString& serial) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_cameras.find(serial);
    return it == m_cameras.end() ? QVector<QByteArray>() : it->second->Ptz();
}

int SimLan::LiveSessions() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return int(m_sessions.size());
}

int SimLan::LiveStreams() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return int(m_streams.size());
}

SimWifiNetwork SimLan::WifiNetworkOf(const QString& serial) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_cameras.find(serial);
    return it == m_cameras.end() ? SimWifiNetwork{} : it->second->WifiNetwork();
}

QVector<SimThroughputRequest> SimLan::ThroughputRequests() const
{
    return m_throughput.Requests();
}

int SimLan::ThroughputThreads() const
{
    return m_throughput.Threads();
}

// --- helpers -------------------------------------------------------------------

SimCamera* SimLan::CameraByName(const QString& name)
{
    // Callers hold m_lock; these helpers take no lock of their own.
    auto it = m_cameras.find(name);
    return it == m_cameras.end() ? nullptr : it->second.get();
}

// A plugged camera first: one that is away may share its address.
SimCamera* SimLan::CameraByAddress(const QString& address)
{
    // Two cameras at one address, the first away and the second plugged, give the second; with
    // neither plugged, the first away one met; with none, null.
    SimCamera* away = nullptr;
    for (auto& c : m_cameras) {
        if (c.second->Address() != address)
            continue;
        if (c.second->Plugged())
            return c.second.get();
        if (!away)
            away = c.second.get();
    }
    return away;
}

SimLan::SessionCamera SimLan::LockSessionCamera(int64_t loginHandle, int whenDead)
{
    // The lock travels out in the result, so the camera pointer stays valid only while the caller
    // keeps it.
    SessionCamera found{std::unique_lock<std::mutex>(m_lock)};
    auto it = m_sessions.find(loginHandle);
    const bool live = it != m_sessions.end() && it->second.loggedIn;
    // A logged-in session marked dead gives the caller's own error, whenDead.
    if (live && it->second.dead) {
        found.error = whenDead;
        return found;
    }
    found.camera = live ? CameraByName(it->second.name) : nullptr;
    // An unknown handle, a logged-out session or a camera no longer listed all give FC_ERR_HANDLE.
    if (!found.camera)
        found.error = FC_ERR_HANDLE;
    return found;
}

bool SimLan::OnAdapterSubnet(const QString& address) const
{
    // Without an adapter every address counts as on its subnet.
    if (!m_profile.hasAdapter)
        return true;
    const quint32 mask = Ipv4(m_profile.adapter.netmask);
    return (Ipv4(address) & mask) == (Ipv4(m_profile.adapter.address) & mask);
}

int64_t SimLan::NextHandle()
{
    return ++m_lastHandle;   // never reused, so a stale handle stays stale
}

int64_t SimLan::NextLoginHandle()
{
    if (!m_profile.reuseHandles)
        return NextHandle();
    // As an SDK with a table of login slots: a handle lives until its logout,
    // a lost link included, then goes to the next login.
    int64_t handle = 1;
    for (const int64_t held : m_heldLogins) {
        if (held != handle)
            break;
        ++handle;
    }
    m_heldLogins.insert(handle);
    return handle;
}

int64_t SimLan::NextStreamHandle()
{
    constexpr int64_t kReusedModeStreamBase = 1000000;
    // In reuse mode stream handles count up from 1000001, apart from the small reused login
    // handles; otherwise they share the one never-reused counter.
    return m_profile.reuseHandles ? kReusedModeStreamBase + ++m_lastStreamHandle : NextHandle();
}

void SimLan::PostStatus(int delayMs, int64_t handle, int type, const QByteArray& data, bool hasData)
{
    // The data is copied into the job; without data the callback gets null rather than a pointer
    // into an empty array.
    m_dispatcher.Schedule(delayMs, [this, handle, type, data, hasData] {
        m_statusGate.Call([&](FC_StatusCallback fn, void* user) {
            fn(handle, type, hasData ? data.constData() : nullptr, user);
        });
    });
}

void SimLan::PostReply(int delayMs, int64_t loginHandle, int command, const SimReply& reply)
{
    uint64_t session = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_sessions.find(loginHandle);
        if (it == m_sessions.end())
            return;
        // The session's id is taken now and checked again when the reply is due.
        session = it->second.id;
    }
    m_dispatcher.Schedule(delayMs, [this, loginHandle, session, command, reply] {
        {
            // A session that ended, or whose camera went away, meanwhile gets
            // no reply; nor does a later login that was given its handle.
            std::lock_guard<std::mutex> guard(m_lock);
            auto it = m_sessions.find(loginHandle);
            if (it == m_sessions.end() || it->second.dead || it->second.id != session)
                return;
        }
        // The state code is built only when the reply is delivered.
        const int state = FcMakeStateCode(command, reply.status);
        m_messageGate.Call([&](FC_MessageCallback fn, void* user) {
            fn(loginHandle, state, reply.text.constData(), user);
        });
    });
}

// --- callbacks and clean-up ------------------------------------------------------

int SimLan::SetStatusCallback(FC_StatusCallback callback, void* user)
{
    // Always 0.
    m_statusGate.Set(callback, user);
    return 0;
}

int SimLan::SetMessageCallback(FC_MessageCallback callback, void* user)
{
    m_messageGate.Set(callback, user);
    return 0;
}

int SimLan::Cleanup()
{
    // Refused from the dispatcher's own thread, where a callback would call it, since it stops
    // that very dispatcher.
    if (m_dispatcher.OnDispatcherThread())
        return FC_ERR_STATE;
    // Cue channel and throughput stop first, then the streams, then the dispatcher, so no
    // scheduled status or reply fires after the callbacks below are cleared.
    m_cues.Stop();
    m_throughput.StopAll();
    std::vector<std::shared_ptr<SimStream>> streams;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The predicate takes every stream.
        streams = TakeStreams([](const SimStream&) { return true; });
    }
    // Stopped after m_lock is released, so stopping them does not run under the lock.
    StopStreams(std::move(streams));
    m_dispatcher.Stop();
    m_statusGate.Set(nullptr, nullptr);
    m_messageGate.Set(nullptr, nullptr);
    // Sessions and held login handles go last, so handle reuse starts again from 1.
    std::lock_guard<std::mutex> guard(m_lock);
    m_sessions.clear();
    m_heldLogins.clear();
    m_searching = false;
    return 0;
}
