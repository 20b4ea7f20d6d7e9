// Sessions: log-in and out, commands, PTZ and uploads, and the loss of a link.
#include "SimLan.h"

#include "DevCommandCode.h"
#include "SimCallArgs.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace {

// Upper bound on the bytes read from a command body or PTZ text. Reading also stops at the first
// NUL.
constexpr int kMaxBodyBytes = 64 * 1024;

}  // namespace

// The handle is returned at once. The answer comes from FinishLogin after the camera's
// loginDelayMs, or after 50 ms when no camera has that address. The session exists before the
// answer, so a Logout in between erases it and FinishLogin then finds it gone.
int64_t SimLan::Login(const char* ip, int port, const char* user, const char* password)
{
    if (!ip || !user || !password)
        return FC_ERR_PARAM;
    const QString address = SimCallArgs::BoundedText(ip, 256);
    const QString u = SimCallArgs::BoundedText(user, 256);
    const QString p = SimCallArgs::BoundedText(password, 256);
    std::lock_guard<std::mutex> guard(m_lock);
    const int64_t handle = NextLoginHandle();
    Session& session = m_sessions[handle];
    session = Session();
    // A fresh id lets FinishLogin and the lost-connection timer tell this login from a later one
    // given the same handle.
    session.id = ++m_lastSessionId;
    const uint64_t id = session.id;
    SimCamera* cam = CameraByAddress(address);
    const int delay = cam ? cam->Config().loginDelayMs : 50;
    m_dispatcher.Schedule(delay, [this, handle, id, address, port, u, p] { FinishLogin(handle, id, address, port, u, p); });
    return handle;
}

void SimLan::FinishLogin(int64_t loginHandle, uint64_t sessionId, const QString& ip, int port, const QString& user,
                         const QString& password)
{
    bool ok = false;
    int lostAfter = 0;
    FC_LinkStateRecord link{};
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto session = m_sessions.find(loginHandle);
        if (session == m_sessions.end() || session->second.id != sessionId)
            return;   // logged out before the answer
        SimCamera* cam = CameraByAddress(ip);
        // Every condition must hold: a plugged camera at that address, a matching port, a loopback
        // IPv4 address on the adapter's subnet, matching credentials and no refuseLogin fault. On
        // failure the session is erased and EVENT_CONNECTFAILED_LOGIN is posted.
        ok = cam && cam->Plugged() && cam->Config().port == port && SimCallArgs::IsLoopbackIpv4(ip) && OnAdapterSubnet(ip) &&
             cam->CredentialsMatch(user, password) &&
             !cam->Config().faults.refuseLogin;
        if (ok) {
            session->second.name = cam->Config().name;
            session->second.loggedIn = true;
            lostAfter = cam->Config().faults.lostConnectionAfterMs;
            link.lHandle = loginHandle;
            link.nState = 1;
            // The record is zero-initialised and at most size-1 bytes are copied, so a long text
            // is cut and stays NUL-terminated.
            strncpy(link.szAddress, ip.toLatin1().constData(), sizeof link.szAddress - 1);
            strncpy(link.szSerial, cam->Config().serial.toLatin1().constData(), sizeof link.szSerial - 1);
        } else {
            m_sessions.erase(session);
        }
    }
    if (!ok) {
        PostStatus(0, loginHandle, EVENT_CONNECTFAILED_LOGIN, QByteArray(), false);
        return;
    }
    // Statuses are posted after m_lock is released: first the login, then the link state with
    // nState 1.
    PostStatus(0, loginHandle, EVENT_LOGINOK, QByteArray(), false);
    PostStatus(0, loginHandle, EVENT_LINK_STATE, QByteArray(reinterpret_cast<const char*>(&link), sizeof link),
               true);
    // The lostConnectionAfterMs fault drops the session with EVENT_CONNECTFAILED once that delay
    // has passed.
    if (lostAfter > 0) {
        m_dispatcher.Schedule(lostAfter, [this, loginHandle, sessionId] {
            {
                // Not a later login that was given the handle.
                std::lock_guard<std::mutex> guard(m_lock);
                auto session = m_sessions.find(loginHandle);
                if (session == m_sessions.end() || session->second.id != sessionId)
                    return;
            }
            DropSessions({loginHandle}, EVENT_CONNECTFAILED);
        });
    }
}

int SimLan::Logout(int64_t loginHandle)
{
    std::vector<std::shared_ptr<SimStream>> streams;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A lost link's handle is freed by its logout too, though its session is gone.
        m_heldLogins.erase(loginHandle);
        if (!m_sessions.erase(loginHandle))
            return FC_ERR_HANDLE;
        // The session's streams are taken under m_lock and stopped after it is released.
        streams = TakeStreams([&](const SimStream& s) { return s.LoginHandle() == loginHandle; });
    }
    StopStreams(std::move(streams));
    return 0;
}

int SimLan::Command(const char* via, int64_t loginHandle, int command, const char* body, int length, int channel)
{
    if (length > 0 && !body)
        return FC_ERR_PARAM;
    QByteArray text;
    if (body) {
        // A non-negative length bounds the body, and a negative one means NUL-terminated. Either
        // way it is capped at kMaxBodyBytes and cut at the first NUL. Example: length 10 with
        // "abc\0…" gives "abc", and length 100000 reads at most 65536 bytes.
        const size_t limit = length >= 0 ? size_t(length) : size_t(kMaxBodyBytes);
        text = QByteArray(body, int(strnlen(body, qMin(limit, size_t(kMaxBodyBytes)))));
    }
    SimReply reply;
    bool answer = false;
    bool leave = false;
    QString name;
    SimThroughputRequest run;   // who would run a throughput test, and how it falls short
    int leaveAfterMs = 0;
    {
        // Sent into a link that is gone: nobody hears it, and the call succeeds.
        const SessionCamera cam = LockSessionCamera(loginHandle, 0);
        if (!cam)
            return cam.error;
        // A send failure returns before the command is logged, so CommandsOf never shows it.
        if (cam->Config().faults.sendFails.contains(command))
            return FC_ERR_SEND;
        name = cam->Config().name;
        run.serial = cam->Config().serial;
        run.cameraAddress = cam->Address();
        run.cutAfterMs = cam->Config().faults.throughputCutAfterMs;
        run.empty = cam->Config().faults.throughputEmpty;
        cam->AddCommand(SimCommand{loginHandle, command, text, QString::fromLatin1(via), channel});
        answer = cam->ReplyFor(command, &reply);
        leave = cam->FirstLeaveCommand(command);
        leaveAfterMs = cam->Config().leaveAfterCommandMs;
    }
    // These run after SessionCamera has released m_lock, because they take locks or schedule work
    // of their own.
    if (command == CMD_WIFI_THROUGHPUT_TEST)
        StartThroughput(name, run, text);
    if (command == CMD_WIFI_CONNECT)
        JoinWifi(name, text);
    if (answer)
        PostReply(reply.delayMs, loginHandle, command, reply);
    // Only the camera's first leave command schedules the leave, after leaveAfterCommandMs.
    if (leave)
        ScheduleLeave(name, leaveAfterMs);
    return 0;
}

int SimLan::Ptz(int64_t loginHandle, const char* xml)
{
    if (!xml)
        return FC_ERR_PARAM;
    // A dead link's PTZ text is dropped, and the call still returns 0.
    const SessionCamera cam = LockSessionCamera(loginHandle, 0);
    if (!cam)
        return cam.error;
    cam->AddPtz(QByteArray(xml, int(strnlen(xml, kMaxBodyBytes))));
    return 0;
}

int SimLan::Upload(int64_t loginHandle, const char* path, const QString& kind, int replyType)
{
    if (!path || !*path)
        return FC_ERR_PARAM;
    const QFileInfo file(QFile::decodeName(QByteArray(path, int(strnlen(path, 4096)))));
    SimReply reply;
    bool answer = false;
    int restartMs = 0;
    QString name;
    {
        // Checks run in order: an unknown handle gives FC_ERR_HANDLE, and a missing or unreadable
        // file gives FC_ERR_FILE even on a dead link. Only then does a dead link return 0 with
        // nothing recorded.
        const SessionCamera cam = LockSessionCamera(loginHandle, 0);
        if (cam.error == FC_ERR_HANDLE)
            return cam.error;
        if (!file.isFile() || !file.isReadable())
            return FC_ERR_FILE;
        if (!cam)
            return 0;   // a link that is gone
        cam->AddUpload(SimUpload{kind, file.absoluteFilePath(), file.size()});
        name = cam->Config().name;
        answer = cam->ReplyFor(CMD_UPLOAD_FILE_FINISH, &reply, "<RESPONSE_PARAM\r\nType=\"" + QByteArray::number(replyType) + "\"\r\n/>");
        // Only a "package" upload restarts the camera.
        if (kind == QLatin1String("package"))
            restartMs = cam->Config().restartAfterUploadMs;
    }
    if (answer)
        PostReply(reply.delayMs, loginHandle, CMD_UPLOAD_FILE_FINISH, reply);
    // The camera's sessions drop once the reply has come and the restart has passed. Example:
    // delayMs 200 plus restartAfterUploadMs 5000 gives 5200 ms.
    if (restartMs > 0)
        DropSessionsOf(name, reply.delayMs + restartMs);
    return 0;
}

void SimLan::DropSessions(const QVector<int64_t>& loginHandles, int statusType)
{
    QVector<int64_t> dropped;
    std::vector<std::shared_ptr<SimStream>> streams;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Only handles still held are reported. A handle already logged out or dropped gives no
        // second event.
        for (int64_t h : loginHandles) {
            if (m_sessions.erase(h))
                dropped.push_back(h);
        }
        streams = TakeStreams([&](const SimStream& s) { return dropped.contains(s.LoginHandle()); });
    }
    QVector<int64_t> streamHandles;
    for (const auto& s : streams)
        streamHandles.push_back(s->Handle());
    StopStreams(std::move(streams));
    // Session losses are posted before the losses of their streams, and after the streams have
    // stopped.
    for (int64_t h : dropped)
        PostStatus(0, h, statusType, QByteArray(), false);
    for (int64_t h : streamHandles)
        PostStatus(0, h, EVENT_CONNECTFAILED_STREAM, QByteArray(), false);
}

void SimLan::DropSessionsOf(const QString& name, int delayMs)
{
    m_dispatcher.Schedule(delayMs, [this, name] {
        // Handles are collected when the delay ends, so logins made during the restart drop as
        // well.
        QVector<int64_t> handles;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            for (const auto& s : m_sessions) {
                if (s.second.name == name)
                    handles.push_back(s.first);
            }
        }
        DropSessions(handles, EVENT_CONNECTFAILED);
    });
}
