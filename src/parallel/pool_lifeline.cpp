// The lifelines of an MPI pool: the keeper listens on a port of its own, each member connects
// and greets it with the pool's token and its rank, and from then on neither end writes. A
// closed end is a dead process: the keeper looks at its ends between its other work, a member
// has a thread that waits on its end. Every descriptor here is closed on exec, so that no child
// of either side keeps a line open after its own process died. No output, no MPI.
#include "parallel/pool_lifeline.h"
#include "parallel/launcher_guard.h"
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <endian.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace zem {

namespace {

// The greeting: the token (8 bytes) and the member's world rank (4 bytes), in network order.
constexpr size_t GREETING_SIZE = 12;
// How long a connection may take to greet the keeper, and a member to connect.
constexpr double GREETING_LIMIT = 5.0;
constexpr int CONNECT_LIMIT_MS = 5000;

double seconds_now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct lifeline_pending {
    int fd;
    size_t got;
    unsigned char bytes[GREETING_SIZE];
    double since;
};
std::vector<lifeline_pending> pending_lines;

// The greeting read whole: found() takes the line when the token is the pool's.
bool greeting_done(lifeline_pending& p, uint64_t token, void (*found)(int, int)) {
    for (;;) {
        const ssize_t r = recv(p.fd, p.bytes + p.got, GREETING_SIZE - p.got, MSG_DONTWAIT);
        if (r > 0) {
            p.got += static_cast<size_t>(r);
            if (p.got < GREETING_SIZE) continue;
            uint64_t t = 0;
            uint32_t rank = 0;
            std::memcpy(&t, p.bytes, sizeof t);
            std::memcpy(&rank, p.bytes + sizeof t, sizeof rank);
            if (be64toh(t) == token)
                found(static_cast<int>(ntohl(rank)), p.fd);
            else
                close(p.fd);
            return true;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            seconds_now() - p.since < GREETING_LIMIT)
            return false;
        close(p.fd);  // closed, broken or silent for too long
        return true;
    }
}

int listen_on(int family) {
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    int ok = -1;
    if (family == AF_INET6) {
        int off = 0;
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_any;
        ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    if (ok != 0 || listen(fd, SOMAXCONN) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A connection to one address, waited for up to the limit; -1 when it cannot be made.
int connect_to(const sockaddr* addr, socklen_t len) {
    const int fd = socket(addr->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (connect(fd, addr, len) != 0) {
        if (errno != EINPROGRESS) {
            close(fd);
            return -1;
        }
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t elen = sizeof err;
        if (poll(&p, 1, CONNECT_LIMIT_MS) != 1 ||
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &elen) != 0 || err != 0) {
            close(fd);
            return -1;
        }
    }
    return fd;
}

bool send_greeting(int fd, uint64_t token, int rank) {
    unsigned char bytes[GREETING_SIZE];
    const uint64_t t = htobe64(token);
    const uint32_t r = htonl(static_cast<uint32_t>(rank));
    std::memcpy(bytes, &t, sizeof t);
    std::memcpy(bytes + sizeof t, &r, sizeof r);
    size_t sent = 0;
    const double began = seconds_now();
    while (sent < GREETING_SIZE) {
        const ssize_t w = send(fd, bytes + sent, GREETING_SIZE - sent, MSG_NOSIGNAL);
        if (w > 0) {
            sent += static_cast<size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            seconds_now() - began < GREETING_LIMIT) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 100);
            continue;
        }
        return false;
    }
    return true;
}

// Whether a readable line is closed: the other end never writes after its greeting, so
// anything but stray bytes is its end.
bool closed_now(int fd) {
    char drop[64];
    for (;;) {
        const ssize_t r = recv(fd, drop, sizeof drop, MSG_DONTWAIT);
        if (r > 0) continue;
        if (r < 0 && errno == EINTR) continue;
        return r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }
}

int watched_fd = -1;
void (*watched_gone)() = nullptr;

void* watch_line(void*) {
    for (;;) {
        pollfd p{watched_fd, POLLIN | POLLRDHUP, 0};
        const int r = poll(&p, 1, -1);
        if ((r < 0 && errno != EINTR) || (r > 0 && closed_now(watched_fd))) break;
    }
    watched_gone();
    return nullptr;
}

}  // namespace

int lifeline_listen(int* port) {
    int fd = listen_on(AF_INET6);
    if (fd < 0) fd = listen_on(AF_INET);
    if (fd < 0) return -1;
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(fd);
        return -1;
    }
    *port = a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port)
                                    : ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
    return fd;
}

void lifeline_take(int listener, uint64_t token, void (*found)(int rank, int fd)) {
    if (listener >= 0)
        for (;;) {
            const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                break;
            }
            pending_lines.push_back(lifeline_pending{fd, 0, {}, seconds_now()});
        }
    for (size_t i = 0; i < pending_lines.size();) {
        if (greeting_done(pending_lines[i], token, found))
            pending_lines.erase(pending_lines.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

bool lifeline_broken(int fd) {
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    return poll(&p, 1, 0) == 1 && closed_now(fd);
}

int lifeline_connect(const char* host, bool same_host, int port, uint64_t token, int rank) {
    int fd = -1;
    if (same_host) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        fd = connect_to(reinterpret_cast<sockaddr*>(&a), sizeof a);
        if (fd < 0) {
            sockaddr_in6 b{};
            b.sin6_family = AF_INET6;
            b.sin6_port = htons(static_cast<uint16_t>(port));
            b.sin6_addr = in6addr_loopback;
            fd = connect_to(reinterpret_cast<sockaddr*>(&b), sizeof b);
        }
    }
    if (fd < 0 && host && *host) {
        char service[16];
        std::snprintf(service, sizeof service, "%i", port);
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        if (getaddrinfo(host, service, &hints, &list) == 0) {
            for (addrinfo* a = list; a && fd < 0; a = a->ai_next)
                fd = connect_to(a->ai_addr, a->ai_addrlen);
            freeaddrinfo(list);
        }
    }
    if (fd >= 0 && !send_greeting(fd, token, rank)) {
        close(fd);
        fd = -1;
    }
    return fd;
}

void lifeline_watch(int fd, void (*gone)()) {
    if (watched_fd >= 0 || fd < 0) return;
    watched_fd = fd;
    watched_gone = gone;
    start_watcher_thread(watch_line);
}

}  // namespace zem
