/*
 * Runs a background thread that polls one UDP socket, one TCP listener and every accepted TCP
 * stream, all on one address and port, and appends each received byte to one shared string under
 * the mutex. The constructor binds UDP first, then binds TCP on the port UDP actually got, and
 * starts the thread only when both succeeded. The destructor sets stopping_, which the poll loop
 * checks at least every 50 ms, and joins the thread before it closes the sockets. received() and
 * reset() take the same mutex, while the counters are atomics.
 */
#include "support/traffic_sink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace tn::test {
namespace {

// Returns a socket bound to address:port, listening with a backlog of 16 when it is a stream
// socket, or -1 on any failure; port 0 lets the kernel pick. An address that inet_pton cannot
// parse as dotted IPv4 also fails, and the half-made socket is closed.
int bound(int type, const std::string& address, int port) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        (type == SOCK_STREAM && ::listen(fd, 16) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int portOf(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    // The port the kernel assigned, which differs from the requested one when that was 0; 0 when
    // the socket's name cannot be read.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    return ntohs(addr.sin_port);
}

}  // namespace

TrafficSink::TrafficSink(const std::string& address, int port) {
    // A free UDP port is not always free for TCP: try a few.
    for (int attempt = 0; attempt < 20 && port_ == 0; ++attempt) {
        udp_ = bound(SOCK_DGRAM, address, port);
        if (udp_ < 0) return;
        // TCP asks for exactly the port UDP got: UDP on port 0 may get 41234, and TCP then binds
        // 41234 or fails if that TCP port is taken.
        tcp_ = bound(SOCK_STREAM, address, portOf(udp_));
        if (tcp_ >= 0) {
            port_ = portOf(udp_);
        } else {
            ::close(udp_);
            udp_ = -1;
            // A fixed port cannot be retried under another number, so the constructor gives up and
            // ok() stays false; with port 0 the next attempt lets the kernel pick a new UDP port.
            if (port != 0) return;
        }
    }
    // The thread starts only once udp_, tcp_ and port_ are final, so serve() reads them without
    // the mutex.
    if (port_ > 0) thread_ = std::thread([this] { serve(); });
}

TrafficSink::~TrafficSink() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (udp_ >= 0) ::close(udp_);
    if (tcp_ >= 0) ::close(tcp_);
}

std::string TrafficSink::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

void TrafficSink::reset() {
    std::lock_guard lock(mutex_);
    received_.clear();
    datagrams_ = 0;
    connections_ = 0;
}

void TrafficSink::serve() {
    std::vector<int> streams;
    char buf[65536];
    while (!stopping_) {
        // Rebuilt every round because streams come and go; slot 0 is the UDP socket, slot 1 the
        // listener, and accepted streams start at index 2.
        std::vector<pollfd> fds{{udp_, POLLIN, 0}, {tcp_, POLLIN, 0}};
        for (int s : streams)
            fds.push_back({s, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::recv(udp_, buf, sizeof buf, 0);
            // A zero-length datagram still counts as one datagram but appends no bytes.
            if (n >= 0) {
                std::lock_guard lock(mutex_);
                received_.append(buf, static_cast<std::size_t>(n));
                ++datagrams_;
            }
        }
        if (fds[1].revents & POLLIN) {
            const int s = ::accept4(tcp_, nullptr, nullptr, SOCK_CLOEXEC);
            if (s >= 0) {
                streams.push_back(s);
                ++connections_;
            }
        }
        for (std::size_t i = 2; i < fds.size(); ++i) {
            // Any event, including hang-up or error, leads to a recv; 0 (peer closed) or -1 closes
            // the stream and drops it.
            if (!fds[i].revents) continue;
            const ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
            if (n > 0) {
                std::lock_guard lock(mutex_);
                received_.append(buf, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                // Erasing here is allowed because the loop walks fds, the snapshot taken before
                // poll, not streams itself.
                std::erase(streams, fds[i].fd);
            }
        }
    }
    for (int s : streams)
        ::close(s);
}

}  // namespace tn::test
