/*
 * Runs a Unix-socket proxy on its own thread that forwards each client's bytes to the server at
 * once and queues the server's bytes per connection with a due time, sending each part when it
 * falls due. Start binds the listening socket and opens a wake pipe, then launches Loop, which
 * polls the pipe, the listener and both ends of every connection. The test thread's setters and
 * counters share state with the loop under m_mutex. ReleaseAnswersTo and the destructor reach the
 * loop through the pipe: kReleased makes Release free waiting parts, and kStop ends the loop.
 */
#include "DelayingProxy.h"

#include "IppRequestScanner.h"

#include <QFile>

#include <algorithm>
#include <deque>
#include <list>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
// Each recv reads at most this much, so a long answer can reach Hold as several parts, each
// scheduled separately.
constexpr size_t kReadChunk = 65536;
// What the loop's wake-up pipe carries.
constexpr char kStop = 1;
constexpr char kReleased = 2;

bool FillAddress(const QString& path, sockaddr_un* address)
{
    const QByteArray name = QFile::encodeName(path);
    // sun_path must keep a terminating zero, so a name that fills it exactly fails too: with a
    // 108-byte sun_path, a 108-byte name is refused.
    if (size_t(name.size()) >= sizeof(address->sun_path))
        return false;
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    std::copy(name.begin(), name.end(), address->sun_path);
    return true;
}

bool SendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE, which would
        // end the test process; partial sends loop until all bytes are out.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        // Zero and errors both count as failure, and the caller then marks the connection done.
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace

// One client and its own connection to the server.
struct DelayingProxy::Connection {
    struct Held {
        Clock::time_point due;
        std::string bytes;
        int operation = -1;     // of the request answered
        bool waits = false;     // for a release; due means nothing until then
    };

    Connection() = default;
    // Copying is deleted so that each descriptor is closed by exactly one destructor.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int client = -1;
    int server = -1;
    IppRequestScanner requests;
    std::deque<Held> toClient;   // the server's bytes, each part with the time it is due
    // Once set, the server socket is no longer polled, and the connection ends when toClient
    // drains.
    bool serverEnded = false;
    // A done connection is removed at the end of the loop's pass, and its destructor closes both
    // sockets.
    bool done = false;

    ~Connection()
    {
        if (client >= 0)
            ::close(client);
        if (server >= 0)
            ::close(server);
    }
};

DelayingProxy::DelayingProxy(const QString& listenPath, const QString& serverPath)
    : m_listenPath(listenPath), m_serverPath(serverPath)
{
}

DelayingProxy::~DelayingProxy()
{
    // The loop is stopped and joined before the pipe and listener close, so the thread never polls
    // closed descriptors.
    if (m_thread.joinable()) {
        Wake(kStop);
        m_thread.join();
    }
    for (int fd : {m_listen, m_wake[0], m_wake[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
    QFile::remove(m_listenPath);
}

bool DelayingProxy::Start(QString* error)
{
    sockaddr_un address;
    // Both paths are checked before anything opens; the second check overwrites address, so it is
    // refilled with the listen path below.
    if (!FillAddress(m_listenPath, &address) || !FillAddress(m_serverPath, &address)) {
        *error = "a socket path is too long for a Unix socket";
        return false;
    }
    FillAddress(m_listenPath, &address);
    // bind fails if a file exists at the path, so a leftover socket file is removed first.
    QFile::remove(m_listenPath);
    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Descriptors opened before a failure stay in the members for the destructor to close.
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::listen(m_listen, 16) != 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) {
        *error = "the proxy cannot listen on " + m_listenPath;
        return false;
    }
    m_thread = std::thread([this] { Loop(); });
    return true;
}

void DelayingProxy::DelayEveryAnswer(Delay delay)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_every = delay;
}

void DelayingProxy::DelayAnswersTo(int operation, Delay delay)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_byOperation[operation] = delay;
}

void DelayingProxy::OnAnswerTo(int operation, std::function<void()> beforeItGoes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_onAnswer[operation] = std::move(beforeItGoes);
}

int DelayingProxy::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int all = 0;
    // Only operations that Seen recorded are summed; each is counted once per change of the
    // scanner's operation.
    for (const auto& seen : m_requests)
        all += seen.second;
    return all;
}

void DelayingProxy::HoldAnswersTo(int operation)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_held.insert(operation);
}

void DelayingProxy::ReleaseAnswersTo(int operation)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held.erase(operation);
    }
    // Without this wake, freed parts could wait indefinitely, because waiting parts set no poll
    // timeout.
    Wake(kReleased);
}

bool DelayingProxy::Held(int operation) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_held.count(operation) > 0;
}

void DelayingProxy::Wake(char why)
{
    // Before Start the pipe is not open, so this does nothing; the write's result is ignored.
    if (m_wake[1] >= 0)
        (void)!::write(m_wake[1], &why, 1);
}

// On the loop's thread: what waited for a release that came goes on now.
void DelayingProxy::Release(std::list<Connection>& connections) const
{
    const auto now = Clock::now();
    for (Connection& c : connections) {
        for (Connection::Held& part : c.toClient) {
            // Every queued part is checked, not just the front; a freed part falls due now and
            // goes out on this pass.
            if (part.waits && !Held(part.operation)) {
                part.waits = false;
                part.due = now;
            }
        }
    }
}

int DelayingProxy::Requests(int operation) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_requests.find(operation);
    return found == m_requests.end() ? 0 : found->second;
}

void DelayingProxy::Seen(int operation)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_requests[operation];
}

int DelayingProxy::OpenConnections() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open;
}

int DelayingProxy::Connections() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_made;
}

Clock::time_point DelayingProxy::LastEnd() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastEnd;
}

void DelayingProxy::Opened()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_open;
    ++m_made;
}

void DelayingProxy::Ended()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_open;
    m_lastEnd = Clock::now();
}

// The server's "100 Continue" goes on at once: the server took the request and
// is slow to answer it. The answer comes the operation's delay late; in a
// server that answers slowly, each part of it the delay after the one before.
void DelayingProxy::Hold(Connection& c, std::string bytes)
{
    static const std::string kGoOn = "HTTP/1.1 100 Continue\r\n\r\n";
    const auto now = Clock::now();
    // The operation of the latest request the scanner has read on this connection.
    const int answered = c.requests.Operation();
    // Behind a part that waits for a release, every later part waits too.
    if (!c.toClient.empty() && c.toClient.back().waits) {
        c.toClient.push_back({now, std::move(bytes), c.toClient.back().operation, true});
        return;
    }
    // The last queued part's due time, never earlier than now, so the new part is not scheduled
    // before it.
    const auto previous = c.toClient.empty() ? now : std::max(now, c.toClient.back().due);
    if (bytes.compare(0, kGoOn.size(), kGoOn) == 0) {
        // The interim answer is due with previous: at once, unless earlier parts are still queued
        // ahead of it.
        c.toClient.push_back({previous, kGoOn, answered, false});
        bytes.erase(0, kGoOn.size());
        if (bytes.empty())
            return;
    }
    // The hook is copied out under the lock and called without it, so it may call this proxy's
    // locking methods, such as HoldAnswersTo, without deadlocking; Held is checked afterwards, so
    // such a call already applies to this part.
    std::function<void()> onAnswer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto hook = m_onAnswer.find(answered);
        if (hook != m_onAnswer.end())
            onAnswer = hook->second;
    }
    if (onAnswer)
        onAnswer();
    if (Held(answered)) {
        c.toClient.push_back({now, std::move(bytes), answered, true});
        return;
    }
    Delay every;
    Delay operation;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        every = m_every;
        const auto found = m_byOperation.find(answered);
        operation = found == m_byOperation.end() ? Delay(0) : found->second;
    }
    // Later parts never overtake earlier ones.
    c.toClient.push_back({std::max(previous + every, now + operation), std::move(bytes), answered, false});
}

void DelayingProxy::Loop()
{
    std::list<Connection> connections;
    for (;;) {
        // Wake for the next held answer that falls due.
        int timeoutMs = -1;
        const auto now = Clock::now();
        for (const Connection& c : connections) {
            if (c.toClient.empty() || c.toClient.front().waits)
                continue;
            // Rounding up keeps the loop from waking a fraction early and spinning with a zero
            // timeout; overdue parts give 0.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(c.toClient.front().due - now).count();
            const int ms = int(std::max<long long>(wait, 0));
            timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
        }
        // Slot 0 is the pipe, slot 1 the listener, then client and server for each connection in
        // list order; the walk below starts at index 2 in the same order.
        std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
        for (const Connection& c : connections) {
            fds.push_back({c.client, POLLIN, 0});
            // poll ignores a negative descriptor, so an ended server's socket does not keep
            // reporting end of stream.
            fds.push_back({c.serverEnded ? -1 : c.server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), timeoutMs) < 0)
            continue;
        if (fds[0].revents) {
            char why = kStop;
            // One byte is read per wake, so several releases take several passes; a failed read or
            // kStop ends the loop.
            if (::read(m_wake[0], &why, 1) != 1 || why == kStop)
                return;
            Release(connections);
        }
        if (fds[1].revents & POLLIN) {
            sockaddr_un address;
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            FillAddress(m_serverPath, &address);
            Opened();
            connections.emplace_back();
            connections.back().client = client;
            connections.back().server = server;
            // A failed accept, socket or connect still adds an entry, marked done, so Opened and
            // Ended stay paired and whatever did open gets closed.
            if (client < 0 || server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
                connections.back().done = true;
        }
        size_t index = 2;
        char buffer[kReadChunk];
        for (Connection& c : connections) {
            // A connection accepted on this pass has no poll slots yet, so it gets empty ones.
            const pollfd& fromClient = fds.size() > index ? fds[index] : pollfd{};
            const pollfd& fromServer = fds.size() > index + 1 ? fds[index + 1] : pollfd{};
            index += 2;
            if (c.done)
                continue;
            if (fromClient.revents) {
                const ssize_t n = ::recv(c.client, buffer, sizeof(buffer), 0);
                const int before = c.requests.Operation();
                if (n > 0)
                    c.requests.Feed(buffer, size_t(n));
                if (c.requests.Operation() >= 0 && c.requests.Operation() != before)
                    Seen(c.requests.Operation());
                // A client's end or error ends the whole connection, dropping any answers still
                // queued for it.
                if (n <= 0 || !SendAll(c.server, buffer, size_t(n)))
                    c.done = true;
            }
            if (fromServer.revents && !c.done) {
                const ssize_t n = ::recv(c.server, buffer, sizeof(buffer), 0);
                // At the server's end, parts already queued still go out before the connection
                // ends.
                if (n <= 0)
                    c.serverEnded = true;
                else
                    Hold(c, std::string(buffer, size_t(n)));
            }
            // Due parts go out in order; a waiting part at the front blocks every part behind it.
            // A failed send still pops the part.
            while (!c.done && !c.toClient.empty() && !c.toClient.front().waits
                   && c.toClient.front().due <= Clock::now()) {
                if (!SendAll(c.client, c.toClient.front().bytes.data(), c.toClient.front().bytes.size()))
                    c.done = true;
                c.toClient.pop_front();
            }
            if (c.serverEnded && c.toClient.empty())
                c.done = true;
        }
        // Ended counts each removed connection and stamps LastEnd; removal runs the destructor
        // that closes its sockets.
        connections.remove_if([this](const Connection& c) {
            if (c.done)
                Ended();
            return c.done;
        });
    }
}
