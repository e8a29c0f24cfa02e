#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace tn::test {

// A named pipe that nobody writes to, made at path. Opening it for reading waits for a writer; should
// the code under test do that, a writer comes and goes after a few seconds (and again every 100 ms
// after that), so the test fails instead of hanging, and readerWasStuck() tells. Removed with the
// object.
class IdlePipe {
public:
    explicit IdlePipe(std::string path);
    ~IdlePipe();
    IdlePipe(const IdlePipe&) = delete;
    IdlePipe& operator=(const IdlePipe&) = delete;

    const std::string& path() const { return path_; }
    // True once a reader has had to be released.
    bool readerWasStuck() const { return released_; }

private:
    std::string path_;
    std::mutex mutex_;
    std::condition_variable stop_requested_;
    bool stop_ = false;
    std::atomic<bool> released_{false};
    std::thread watcher_;
};

}  // namespace tn::test
