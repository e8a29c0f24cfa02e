#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tn::test {

// Starts program (a full path) with args, its standard output and error appended to log. The child
// dies with the calling thread should that end first. Returns the child's process id, or -1.
pid_t spawnProcess(const std::vector<std::string>& args, const std::string& log);
// Runs program with args to its end, output appended to log; true when it exits with 0.
bool runProgram(const std::vector<std::string>& args, const std::string& log);

// Debian's nginx serving the folder root on a free port of 127.0.0.1, started by the test as a
// process of its own: one process (no daemon, no workers), with its configuration, pid file, logs
// and temporary files in folder, so it needs no privileges and touches nothing of the system's
// nginx. With a certificate and key (PEM files) it speaks HTTPS only, otherwise plain HTTP.
// The constructor returns once the port accepts connections (or nginx failed: port() is 0); the
// destructor stops nginx and waits for it.
class NginxServer {
public:
    static constexpr const char* kProgram = "/usr/sbin/nginx";
    static bool installed();

    NginxServer(std::string folder, const std::string& root, const std::string& certificate = {},
                const std::string& key = {});
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT/" or "https://127.0.0.1:PORT/"
    std::string url() const;
    // One line per request served so far.
    std::string accessLog() const;
    // What nginx said on the way, for a failure's message.
    std::string errors() const;

private:
    void stop();

    std::string folder_;
    bool tls_ = false;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace tn::test
