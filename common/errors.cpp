#include "common/errors.h"

#include <cstdio>
#include <exception>
#include <new>

namespace tn {

std::error_code errorOfCurrentException() noexcept {
    try {
        throw;
    } catch (const std::system_error& e) {
        return e.code();
    } catch (const std::bad_alloc&) {
        return std::make_error_code(std::errc::not_enough_memory);
    } catch (...) {
        return std::make_error_code(std::errc::io_error);
    }
}

void reportThreadFailure(const char* what, const std::error_code& error) noexcept {
    try {
        std::fprintf(stderr, "tumblenest: %s failed: %s\n", what, error.message().c_str());
    } catch (...) {
        std::fprintf(stderr, "tumblenest: %s failed\n", what);
    }
}

}  // namespace tn
