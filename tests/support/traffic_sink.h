#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace tn::test {

// A UDP socket and a TCP listener on one loopback address and port that record everything arriving:
// the way to show that nothing at all reached an address, whatever protocol was tried. Addresses
// other than 127.0.0.1 (127.0.0.2, …) are loopback too on Linux, so a test can stand in for a
// server the blocked list names by its address.
class TrafficSink {
public:
    // port 0: a free port, the same for UDP and TCP.
    explicit TrafficSink(const std::string& address, int port = 0);
    ~TrafficSink();
    TrafficSink(const TrafficSink&) = delete;
    TrafficSink& operator=(const TrafficSink&) = delete;

    bool ok() const { return port_ > 0; }
    int port() const { return port_; }
    int datagrams() const { return datagrams_; }
    int connections() const { return connections_; }
    // Every byte received so far, datagrams and TCP streams alike, in arrival order.
    std::string received() const;
    void reset();

private:
    void serve();

    int udp_ = -1;
    int tcp_ = -1;
    int port_ = 0;
    std::atomic<int> datagrams_{0};
    std::atomic<int> connections_{0};
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::string received_;
    std::thread thread_;
};

}  // namespace tn::test
