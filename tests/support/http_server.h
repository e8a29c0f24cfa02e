#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tn::test {

// A small HTTP/1.1 server on 127.0.0.1 for tests: it answers from a table of paths and records every
// request it receives, so a test can prove that a refused navigation made no request at all. It can
// also misbehave as a real server might: announce more than it sends, announce nothing, or go quiet.
// Requests are answered one after the other. A request sent through it as a proxy arrives with the
// whole address as its target, so a route for the whole address answers it.
class HttpServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        std::map<std::string, std::string>
            headers;  // e.g. {"Location", "/x"}; Content-Type defaults to text/html
        // The Content-Length sent: -2 the body's size, -1 none (the body ends when the connection
        // closes), anything else as it stands.
        long long content_length = -2;
        // After sending, keep the connection open this long (unless the client closes it) before
        // closing: a server that has gone quiet.
        int hold_ms = 0;
        // Above 0: the body is sent one byte every trickle_ms (until the client closes), a server
        // that never quite stops.
        int trickle_ms = 0;
    };

    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" + path
    std::string url(const std::string& path) const;
    void route(const std::string& path, Reply reply);
    // A page answered with 200.
    void page(const std::string& path, std::string html) { route(path, Reply{200, std::move(html), {}}); }
    // Paths requested so far, in order (query strings included).
    std::vector<std::string> requests() const;
    bool requested(const std::string& path) const;
    // The head (request line and header lines, CR LF each) of every request so far, in order.
    std::vector<std::string> requestHeads() const;

private:
    void serve();
    void answer(int client);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::map<std::string, Reply> routes_;
    std::vector<std::string> requests_;
    std::vector<std::string> heads_;
    std::thread thread_;
};

}  // namespace tn::test
