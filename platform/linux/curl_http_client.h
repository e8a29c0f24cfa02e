#pragma once

#include <memory>

#include "platform/network.h"

namespace tn {

// How long a transfer may wait or crawl before it fails, and how far it follows redirects.
struct HttpLimits {
    long connect_timeout_ms = 15000;
    // A transfer slower than low_speed_bytes per second for low_speed_seconds fails (a server that
    // accepted the connection and then went quiet would otherwise hold it for ever).
    long low_speed_bytes = 1;
    long low_speed_seconds = 30;
    long max_redirects = 5;
};

// IHttpClient on libcurl. One thread of the client's own runs every transfer (a libcurl multi
// handle, so transfers may overlap) and hands events to the owner through post. The thread is
// joined by the destructor, which drops every running transfer as cancel() would.
//
// What libcurl would otherwise do on its own and this client does not: take a proxy from the
// environment (the proxy is always set explicitly, "none" included), follow redirects without end,
// follow them to other schemes than http and https, pass a 404 page off as data, or take a body
// larger than its cap when the server announced no length.
class CurlHttpClient final : public IHttpClient {
public:
    explicit CurlHttpClient(PostToOwner post, HttpLimits limits = {});
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    void setProxy(const std::string& host, int port) override;
    // For https transfers started later: trust only the CA certificates in the PEM file ca_file, in
    // place of the system's store (an empty name restores the system's store). The shell never sets
    // it: an operator's own CA belongs in the system's store, which only the administrator changes.
    void setTrustedCertificates(const std::string& ca_file);
    bool setHeader(const std::string& name, const std::string& value) override;
    TransferId start(HttpRequest request, HttpEvents events) override;
    void cancel(TransferId id) override;

private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
};

}  // namespace tn
