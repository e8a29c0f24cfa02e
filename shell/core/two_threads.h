#pragma once

#include <exception>
#include <functional>
#include <system_error>
#include <thread>

namespace tn {

// Runs there on a thread of its own and here on the calling thread, and returns once both are done:
// for work split in two halves that share nothing they write. When no thread can be started, both
// run here, one after the other. An exception from either is rethrown here (the first one, if both
// throw), after both have ended.
inline void runOnTwoThreads(const std::function<void()>& here, const std::function<void()>& there) {
    std::exception_ptr there_failed;
    std::thread helper;
    try {
        helper = std::thread([&] {
            try {
                there();
            } catch (...) {
                there_failed = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        there();
    }
    std::exception_ptr here_failed;
    try {
        here();
    } catch (...) {
        here_failed = std::current_exception();
    }
    if (helper.joinable()) helper.join();
    if (here_failed) std::rethrow_exception(here_failed);
    if (there_failed) std::rethrow_exception(there_failed);
}

}  // namespace tn
