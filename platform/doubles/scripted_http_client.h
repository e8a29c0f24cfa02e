#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/network.h"

namespace tn {

// IHttpClient without a network, for fast tests of what drives it: replies come from a script, every
// request is recorded with the settings it went out with, and nothing happens until the test says so
// (step, runAll), so a test can look at its subject between any two transfers. Events follow the
// contract of IHttpClient: a body goes to its sink or into the result in pieces, caps and statuses
// fail as on the real client, and a cancelled transfer reports nothing.
class ScriptedHttpClient final : public IHttpClient {
public:
    struct Reply {
        long status = 200;
        std::string body;
        std::map<std::string, std::string> headers;  // names in lower case
        // The announced length: -2 the body's size, -1 none announced, or any other number (a server
        // that promises more than it sends).
        std::int64_t announced = -2;
        // Not empty: no answer at all (refused connection, time-out), with this error.
        std::string error;
    };
    struct Call {
        HttpRequest::Method method = HttpRequest::Method::Get;
        std::string url;
        std::map<std::string, std::string> headers;  // as set when the transfer started
        std::string proxy_host;
        int proxy_port = 0;
        std::int64_t max_bytes = 0;
        bool to_sink = false;
    };

    // Every later request for url gets reply; an unscripted address gets 404.
    void reply(const std::string& url, Reply reply) { replies_[url] = std::move(reply); }
    void replyText(const std::string& url, std::string body) {
        reply(url, Reply{200, std::move(body), {}, -2, {}});
    }

    const std::vector<Call>& calls() const { return calls_; }
    std::vector<std::string> urls() const;
    std::size_t pending() const { return queue_.size(); }
    // Runs the oldest waiting transfer to its end. False when none was waiting.
    bool step();
    // Steps until nothing waits, transfers started meanwhile included.
    void runAll();
    // The body goes out in pieces of this many bytes (one work report each).
    std::size_t piece = 4096;

    void setProxy(const std::string& host, int port) override;
    bool setHeader(const std::string& name, const std::string& value) override;
    TransferId start(HttpRequest request, HttpEvents events) override;
    void cancel(TransferId id) override;

private:
    struct Waiting {
        TransferId id;
        HttpRequest request;
        HttpEvents events;
    };

    std::map<std::string, Reply> replies_;
    std::map<std::string, std::string> headers_{{"Accept", kDefaultAccept},
                                                {"User-Agent", kDefaultUserAgent}};
    std::string proxy_host_;
    int proxy_port_ = 0;
    std::vector<Call> calls_;
    std::deque<Waiting> queue_;
    TransferId next_id_ = 1;
    TransferId running_ = 0;
    bool running_cancelled_ = false;
};

}  // namespace tn
