/*
 * Runs programs as child processes, and an nginx server in a private folder, for tests.
 * spawnProcess forks and execs with output appended to a log, and runProgram waits for the exit.
 * NginxServer writes a configuration for a single-process nginx on a port found free, starts it
 * with spawnProcess, and polls until the port accepts or the process exits, trying again on
 * another port; stop() ends it.
 */
#include "support/nginx_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <thread>

#include "core/atomic_file.h"

namespace tn::test {
namespace {

using Clock = std::chrono::steady_clock;

// The read's outcome is discarded; the text comes back as readFile left it, which starts empty.
std::string readText(const std::string& path) {
    std::string text;
    (void)readFile(path, text, kLargestReadableFile, defaultFileSystem());
    return text;
}

sockaddr_in loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    return addr;
}

// A port of 127.0.0.1 that nothing listens on right now.
int freePort() {
    // Binding port 0 makes the kernel pick a free port, which getsockname reports; closing frees
    // it again, so another process may still take it first. Any failure gives 0.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = loopback(0);
    socklen_t len = sizeof addr;
    const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    ::close(s);
    return ok ? ntohs(addr.sin_port) : 0;
}

bool accepts(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in addr = loopback(port);
    const bool ok = ::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(s);
    return ok;
}

}  // namespace

pid_t spawnProcess(const std::vector<std::string>& args, const std::string& log) {
    // Everything the child needs is made before the fork: after it, only calls that are safe in the
    // child of a process with threads.
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // parent was taken before the fork: if it died before prctl armed the death signal, no signal
    // will come, so the child leaves instead.
    if (::getppid() != parent) ::_exit(127);
    // If the log cannot be opened, the inherited output stays; a failed exec exits with 127.
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (out >= 0) {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

bool runProgram(const std::vector<std::string>& args, const std::string& log) {
    const pid_t pid = spawnProcess(args, log);
    int status = 0;
    // A spawn failure, a death by signal or any nonzero exit status gives false.
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool NginxServer::installed() {
    return ::access(kProgram, X_OK) == 0;
}

NginxServer::NginxServer(std::string folder, const std::string& root, const std::string& certificate,
                         const std::string& key)
    : folder_(std::move(folder)), tls_(!certificate.empty()) {
    const std::string temp = folder_ + "/temp/";
    std::error_code ignored;
    std::filesystem::create_directories(temp, ignored);
    // Another process may take the free port before nginx binds it: then nginx ends, and another port
    // is tried.
    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
        const int port = freePort();
        std::string listen = "127.0.0.1:" + std::to_string(port);
        std::string tls;
        if (tls_) {
            listen += " ssl";
            tls = "    ssl_certificate " + certificate + ";\n    ssl_certificate_key " + key + ";\n";
        }
        const std::string config = folder_ + "/nginx.conf";
        // daemon and master_process off keep nginx one process whose pid is the forked child, so
        // waitpid and kill in stop() reach the server itself; every path points into folder.
        const std::string text =
            "daemon off;\nmaster_process off;\npid " + folder_ + "/nginx.pid;\n" + "error_log " + folder_ +
            "/error.log;\nevents { worker_connections 64; }\n" + "http {\n  access_log " + folder_ +
            "/access.log;\n" + "  client_body_temp_path " + temp + "body;\n  proxy_temp_path " + temp +
            "proxy;\n  fastcgi_temp_path " + temp + "fastcgi;\n  uwsgi_temp_path " + temp +
            "uwsgi;\n  scgi_temp_path " + temp + "scgi;\n" +
            "  default_type application/octet-stream;\n  sendfile on;\n" + "  server {\n    listen " +
            listen + ";\n" + tls + "    root " + root + ";\n  }\n}\n";
        // With no free port, or when writeFileAtomically returns a value that tests true, the
        // constructor gives up at once and port_ stays 0.
        if (port == 0 || writeFileAtomically(config, text, defaultFileSystem())) return;
        pid_ = spawnProcess({kProgram, "-p", folder_ + "/", "-c", config, "-e", folder_ + "/error.log"},
                            folder_ + "/nginx.out");
        if (pid_ <= 0) return;
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < deadline) {
            if (accepts(port)) {
                port_ = port;
                break;
            }
            // An nginx that exits before accepting is reaped here; pid_ -1 keeps stop() from
            // touching it.
            if (int status = 0; ::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // An nginx still running when its 30 s ran out is stopped before the next try.
        if (port_ == 0) stop();
    }
}

NginxServer::~NginxServer() {
    stop();
}

void NginxServer::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Reset so the destructor's call after an explicit stop() does nothing.
    pid_ = -1;
}

std::string NginxServer::url() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/";
}

std::string NginxServer::accessLog() const {
    return readText(folder_ + "/access.log");
}

std::string NginxServer::errors() const {
    return readText(folder_ + "/error.log") + readText(folder_ + "/nginx.out");
}

}  // namespace tn::test
