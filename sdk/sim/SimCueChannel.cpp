/*
 * Listens for cue datagrams on a Unix socket and hands each to a handler on a thread of its own.
 * Listen binds the socket at the path, makes an eventfd and starts Run with both descriptors; Run
 * polls them, hands each datagram of at most kMaxCueBytes to the handler, and returns once the
 * eventfd is written. Stop writes the eventfd, joins, closes both descriptors and removes the
 * socket file; the destructor calls Stop. Send is a one-shot client, and LeaveCue and ParseLeave
 * make and read the "leave <address>" text.
 */
#include "SimCueChannel.h"

#include "Log.h"
#include "SimProfile.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QByteArray kLeave = "leave ";

bool FillAddress(const QString& path, sockaddr_un* address)
{
    const QByteArray name = QFile::encodeName(path);
    // sun_path needs a terminating NUL, so the name may take at most sizeof(sun_path) - 1 bytes.
    if (name.isEmpty() || size_t(name.size()) >= sizeof(address->sun_path))
        return false;
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, name.constData(), size_t(name.size()));
    return true;
}

QString ErrnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Only a socket may be replaced: the path comes from outside, and whatever
// else lies there is somebody's file.
bool ClearOldSocket(const QByteArray& name, QString* error)
{
    struct stat st;
    // lstat, not stat: a symbolic link at the path is judged as itself, not a socket, and refused.
    if (::lstat(name.constData(), &st) != 0) {
        if (errno == ENOENT)
            return true;
        *error = "cannot look at the path: " + ErrnoText();
        return false;
    }
    if (!S_ISSOCK(st.st_mode)) {
        *error = "a file that is not a socket is in the way";
        return false;
    }
    if (::unlink(name.constData()) != 0) {
        *error = "cannot remove the socket an earlier run left: " + ErrnoText();
        return false;
    }
    return true;
}

}  // namespace

SimCueChannel::~SimCueChannel()
{
    Stop();
}

bool SimCueChannel::Listen(const QString& path, Handler handler, QString* error)
{
    // Held through the whole set-up, so two Listen calls cannot both start a thread.
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_thread.joinable()) {
        *error = "the LAN listens for cues already";
        return false;
    }
    sockaddr_un address;
    if (!FillAddress(path, &address)) {
        *error = "the path is empty or too long for a Unix socket";
        return false;
    }
    if (!ClearOldSocket(QFile::encodeName(path), error))
        return false;
    // bind fails on a path that exists, hence the old socket's removal above.
    const int sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0 || ::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        *error = "cannot bind the socket: " + ErrnoText();
        if (sock >= 0)
            ::close(sock);
        return false;
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC);
    if (wake < 0) {
        *error = "cannot make the channel's wake-up: " + ErrnoText();
        ::close(sock);
        ::unlink(address.sun_path);
        return false;
    }
    m_socket = sock;
    m_wake = wake;
    m_path = path;
    // The thread gets copies of both descriptors and of the handler and never reads the members,
    // which Stop changes under the lock.
    m_thread = std::thread([this, sock, wake, handler] { Run(sock, wake, handler); });
    return true;
}

void SimCueChannel::Stop()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Also returns when Listen never succeeded or Stop already ran, so the destructor after a Stop
    // does nothing.
    if (!m_thread.joinable())
        return;
    const uint64_t one = 1;
    (void)!::write(m_wake, &one, sizeof one);
    m_thread.join();
    ::close(m_socket);
    ::close(m_wake);
    m_socket = m_wake = -1;
    ::unlink(QFile::encodeName(m_path).constData());
    m_path.clear();
}

bool SimCueChannel::Listening() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_thread.joinable();
}

// The thread reads only what it was handed at its start.
void SimCueChannel::Run(int socket, int wake, Handler handler)
{
    for (;;) {
        pollfd fds[2] = {{socket, POLLIN, 0}, {wake, POLLIN, 0}};
        // -1 waits with no time limit; a signal only restarts the wait.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            LogPrint(LOG_MAJOR, "SimCueChannel: waiting for cues failed, no more are taken: %s",
                     qPrintable(ErrnoText()));
            return;
        }
        // The wake-up is looked at first, so once Stop writes it no further cue reaches the
        // handler, even with one waiting.
        if (fds[1].revents)
            return;
        if (!fds[0].revents)
            continue;
        char buffer[kMaxCueBytes + 1];
        // MSG_TRUNC: the datagram's whole length, so a long one is told apart from one that fits.
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, MSG_TRUNC | MSG_DONTWAIT);
        // With MSG_DONTWAIT a datagram gone before the read fails here and the loop goes back to
        // poll.
        if (n < 0)
            continue;
        if (n > kMaxCueBytes) {
            LogPrint(LOG_GENERAL, "SimCueChannel: a cue of %lld bytes, over %d, is not taken", (long long)n,
                     kMaxCueBytes);
            continue;
        }
        // The handler runs on this thread, with a copy of the received bytes.
        handler(QByteArray(buffer, int(n)));
    }
}

QByteArray SimCueChannel::LeaveCue(const QString& address)
{
    return kLeave + address.toLatin1();
}

bool SimCueChannel::ParseLeave(const QByteArray& cue, QString* address)
{
    if (!cue.startsWith(kLeave))
        return false;
    const QString text = QString::fromLatin1(cue.mid(kLeave.size()));
    if (!SimProfile::IsPlainIpv4(text))
        return false;
    *address = text;
    return true;
}

bool SimCueChannel::Send(const QString& path, const QByteArray& cue, QString* error)
{
    sockaddr_un address;
    if (!FillAddress(path, &address)) {
        *error = "the path is empty or too long for a Unix socket";
        return false;
    }
    // Checked before any socket is made; the listener would drop such a cue anyway.
    if (cue.size() > kMaxCueBytes) {
        *error = "the cue is too long";
        return false;
    }
    const int sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        *error = "no socket: " + ErrnoText();
        return false;
    }
    // MSG_DONTWAIT fails at once when the listener's queue is full instead of blocking, and a
    // datagram that is not sent whole counts as a failure.
    const ssize_t sent = ::sendto(sock, cue.constData(), size_t(cue.size()), MSG_DONTWAIT | MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (sent != ssize_t(cue.size()))
        *error = "not sent: " + ErrnoText();
    ::close(sock);
    return sent == ssize_t(cue.size());
}
