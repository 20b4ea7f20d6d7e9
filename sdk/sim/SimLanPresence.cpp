// Comings and goings: cameras join, are unplugged and put back, and leave;
// a production line brings its cameras one after the other.
#include "SimLan.h"

#include "Log.h"

bool SimLan::AddCamera(const SimCameraConfig& config)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return AddCameraLocked(config);
}

bool SimLan::AddCameraLocked(const SimCameraConfig& given)
{
    SimCameraConfig config = given;
    if (config.name.isEmpty())
        config.name = config.serial;
    if (config.serial.isEmpty() || m_cameras.count(config.name))
        return false;
    auto camera = std::make_unique<SimCamera>(config);
    // A delayed camera starts unplugged, and the dispatcher plugs it through Replug after
    // joinAfterMs. The name is captured rather than the pointer, so a camera forgotten before then
    // just makes Replug return false. Replug takes m_lock itself, which is already held here, so
    // it is scheduled rather than called.
    if (config.joinAfterMs > 0) {
        camera->SetPlugged(false);
        const QString name = config.name;
        m_dispatcher.Schedule(config.joinAfterMs, [this, name] { Replug(name); });
    }
    m_cameras[config.name] = std::move(camera);
    return true;
}

bool SimLan::Unplug(const QString& name, int linkLossDelayMs)
{
    return Disconnect(name, linkLossDelayMs, false);
}

bool SimLan::Leave(const QString& name)
{
    return Disconnect(name, -1, true);
}

// Refuses an unknown, already plugged or leaving camera. A camera that leaves before its scheduled
// join therefore never comes back.
bool SimLan::Replug(const QString& name)
{
    std::lock_guard<std::mutex> guard(m_lock);
    SimCamera* cam = CameraByName(name);
    if (!cam || cam->Plugged() || cam->Leaving())
        return false;
    cam->SetPlugged(true);
    return true;
}

// Shared by Unplug and Leave. Leave also takes an already unplugged camera, but neither takes one
// already leaving. Under m_lock the camera's sessions are marked dead, their streams go silent and
// its throughput runs stop. The loss is reported later. Example: Unplug with linkLossDelayMs -1
// and a configured 3000 reports after 3000 ms.
bool SimLan::Disconnect(const QString& name, int linkLossDelayMs, bool leave)
{
    QVector<int64_t> handles;
    int delay = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        SimCamera* cam = CameraByName(name);
        if (!cam || cam->Leaving() || (!cam->Plugged() && !leave))
            return false;
        if (leave)
            cam->SetLeaving();
        cam->SetPlugged(false);
        delay = linkLossDelayMs >= 0 ? linkLossDelayMs : cam->Config().linkLossDelayMs;
        // Sessions already dead are skipped. After an Unplug and then a Leave, the Unplug's
        // pending drop reports those sessions and the Leave reports none twice.
        for (auto& s : m_sessions) {
            if (s.second.name == name && !s.second.dead) {
                s.second.dead = true;
                handles.push_back(s.first);
            }
        }
        // Streams are only silenced here. DropSessions takes and stops them when the loss is
        // reported.
        for (auto& s : m_streams) {
            if (handles.contains(s.second->LoginHandle()))
                s.second->Silence();
        }
        m_throughput.StopCamera(name);
    }
    // Runs without m_lock, since DropSessions takes it. The camera is forgotten only after its
    // sessions have been dropped.
    m_dispatcher.Schedule(delay, [this, handles, name, leave] {
        DropSessions(handles, EVENT_CONNECTFAILED);
        if (leave) {
            std::lock_guard<std::mutex> guard(m_lock);
            ForgetLocked(name);
        }
    });
    return true;
}

// A name not held (already forgotten) does nothing. m_departed keeps at most kMaxDeparted names by
// dropping the oldest. A departing line camera schedules the next line camera after
// line.joinAfterMs, while the line has cameras left to bring.
void SimLan::ForgetLocked(const QString& name)
{
    if (!m_cameras.erase(name))
        return;
    if (m_departed.size() >= kMaxDeparted)
        m_departed.removeFirst();
    m_departed.push_back(name);
    if (m_profile.line.Holds(name) && m_lineNext < m_profile.line.count)
        m_dispatcher.Schedule(m_profile.line.joinAfterMs, [this] { JoinLineCamera(); });
}

void SimLan::ScheduleLeave(const QString& name, int delayMs)
{
    m_dispatcher.Schedule(delayMs, [this, name] { Leave(name); });
}

// The index advances even when AddCameraLocked refuses the config, for example a duplicate name.
// Example: count 3 and m_lineNext 2 adds SerialAt(2) and sets m_lineNext to 3, so later calls
// return at once.
void SimLan::JoinLineCamera()
{
    std::lock_guard<std::mutex> guard(m_lock);
    const SimLine& line = m_profile.line;
    if (m_lineNext >= line.count)
        return;
    SimCameraConfig config = line.camera;
    config.serial = line.SerialAt(m_lineNext++);
    AddCameraLocked(config);
}

bool SimLan::ListenForCues(const QString& path, QString* error)
{
    // TakeCue runs on the cue thread, not the dispatcher.
    return m_cues.Listen(path, [this](const QByteArray& cue) { TakeCue(cue); }, error);
}

void SimLan::TakeCue(const QByteArray& cue)
{
    QString address;
    if (!SimCueChannel::ParseLeave(cue, &address)) {
        LogPrint(LOG_GENERAL, "SimLan: a cue that is not \"leave <address>\" is not taken (%d bytes)", int(cue.size()));
        return;
    }
    QString name;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A camera at that address that is unplugged counts as no camera.
        SimCamera* cam = CameraByAddress(address);
        if (!cam || !cam->Plugged()) {
            LogPrint(LOG_GENERAL, "SimLan: a cue to leave %s: no camera is there", qPrintable(address));
            return;
        }
        name = cam->Config().name;
        if (!cam->Config().leaveOnCue) {
            LogPrint(LOG_GENERAL, "SimLan: a cue to leave %s: %s stays, it does not leave on a cue",
                     qPrintable(address), qPrintable(name));
            return;
        }
    }
    // A camera that left meanwhile, by its own rule or an earlier cue, is left alone.
    if (Leave(name))
        LogPrint(LOG_INFO, "SimLan: %s at %s is taken off the line", qPrintable(name), qPrintable(address));
}
