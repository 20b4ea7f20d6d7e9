/*
 * Keeps a process-wide set of open socket descriptors under one mutex, so that a stop can shut
 * every one down and wake the threads blocked on them. A socket is registered once opened, and
 * tputlib_sockets_close removes it before closing. Alongside, it applies the settings' socket
 * options and offers poll-based waits that retry on EINTR, one of which also watches the library's
 * interrupt descriptor.
 */
#include "TputSockets.h"

#include "TputError.h"
#include "TputInet.h"
#include "TputSettings.h"
#include "TputSignal.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Every access to g_sockets takes this lock.
std::mutex g_socketsLock;
// Never destroyed: library threads may still close sockets during exit.
std::set<int>& g_sockets = *new std::set<int>;

} // namespace

void tputlib_sockets_register(int fd)
{
    // A failed socket() returns -1, so such a result is never registered.
    if (fd < 0)
        return;
    std::lock_guard<std::mutex> lk(g_socketsLock);
    g_sockets.insert(fd);
}

int tputlib_sockets_close(int fd)
{
    if (fd < 0)
        return 0;
    {
        // Unregistered before the number can be reused by another socket.
        std::lock_guard<std::mutex> lk(g_socketsLock);
        g_sockets.erase(fd);
    }
    return close(fd);
}

void tputlib_sockets_shutdown_all()
{
    std::lock_guard<std::mutex> lk(g_socketsLock);
    // shutdown, not close: the numbers stay allocated, so a blocked read or accept returns and its
    // thread still closes through tputlib_sockets_close.
    for (int fd : g_sockets)
        shutdown(fd, SHUT_RDWR);
}

int tputlib_sockets_open_count()
{
    std::lock_guard<std::mutex> lk(g_socketsLock);
    return static_cast<int>(g_sockets.size());
}

void tputlib_set_socket_options(const TputSettings* s, int fd, bool client)
{
    if (s->tcpWindow > 0) {
        const int size = s->tcpWindow;
        // A client sizes its send buffer and a server its receive buffer.
        setsockopt(fd, SOL_SOCKET, client ? SO_SNDBUF : SO_RCVBUF, &size, sizeof size);
    }
    if ((s->flags & kTputFlagMulticast) && s->ttl > 0) {
        const int ttl = s->ttl;
        // The IPv6 option is used when either the peer or the local address is IPv6.
        const int rc = s->peer.ss_family == AF_INET6 || s->local.ss_family == AF_INET6
                           ? setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &ttl, sizeof ttl)
                           : setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
        if (rc < 0)
            tputlib_warn_errno("multicast ttl");
    }
    if (s->tos > 0) {
        const int tos = s->tos;
        if (setsockopt(fd, IPPROTO_IP, IP_TOS, &tos, sizeof tos) < 0)
            tputlib_warn_errno("setsockopt IP_TOS");
    }
    // MSS and no-delay are TCP options, so a UDP socket stops here.
    if (s->flags & kTputFlagUdp)
        return;
    if (s->mss > 0) {
        int mss = s->mss;
        if (setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &mss, sizeof mss) < 0) {
            fprintf(stderr, "WARNING: attempt to set TCP maxmimum segment size to %d failed.\nSetting the MSS may not be implemented on this OS.\n", s->mss);
        } else {
            socklen_t len = sizeof mss;
            // Read back to warn when the kernel adjusted the value, e.g. asking 1460 and getting
            // 1448.
            if (getsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &mss, &len) == 0 && mss != s->mss)
                fprintf(stderr, "WARNING: attempt to set TCP maximum segment size to %d, but got %d\n", s->mss, mss);
        }
    }
    if (s->flags & kTputFlagNoDelay) {
        const int one = 1;
        if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) < 0)
            tputlib_warn_errno("setsockopt TCP_NODELAY");
    }
}

int tputlib_wait_readable(int fd, int timeout_ms)
{
    pollfd p{fd, POLLIN, 0};
    int rc;
    do {
        rc = poll(&p, 1, timeout_ms);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

int tputlib_wait_readable_or_interrupt(int fd, int timeout_ms)
{
    const int interrupt = tputlib_interrupt_fd();
    // Without the interrupt's descriptor a stop is seen between slices.
    const int wait = interrupt >= 0 ? timeout_ms
                     : timeout_ms < 0 ? kTputInterruptSliceMs
                                      : std::min(timeout_ms, kTputInterruptSliceMs);
    pollfd p[2] = {{fd, POLLIN, 0}, {interrupt, POLLIN, 0}};
    int rc;
    do {
        rc = poll(p, 2, wait);
    } while (rc < 0 && errno == EINTR);
    // Only the interrupt fired, so the caller sees it as a time-out.
    if (rc > 0 && p[0].revents == 0)
        return 0;
    return rc;
}
