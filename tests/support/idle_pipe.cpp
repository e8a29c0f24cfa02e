#include "support/idle_pipe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace tn::test {

IdlePipe::IdlePipe(std::string path) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + path_);
    watcher_ = std::thread([this] {
        using namespace std::chrono_literals;
        std::unique_lock lock(mutex_);
        if (stop_requested_.wait_for(lock, 5s, [this] { return stop_; })) return;
        // A reader is stuck. A non-blocking writer's open succeeds only while a reader waits (and
        // changes nothing otherwise); closing it gives that reader the end of the file.
        while (!stop_requested_.wait_for(lock, 100ms, [this] { return stop_; })) {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                released_ = true;
                ::close(fd);
            }
        }
    });
}

IdlePipe::~IdlePipe() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stop_requested_.notify_all();
    watcher_.join();
    ::unlink(path_.c_str());
}

}  // namespace tn::test
