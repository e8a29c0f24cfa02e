#pragma once

#include <system_error>

namespace tn {

// For the top of a thread body, which has no caller to hand an exception to: an exception that
// left a thread would end the whole shell. Such a body catches everything and turns it into an
// error_code, the way the rest of the code reports what fails.

// The error the exception now being handled stands for: a system_error's own code (a file-system
// error's included), not_enough_memory for bad_alloc, io_error for anything else. Call only inside a
// catch block.
[[nodiscard]] std::error_code errorOfCurrentException() noexcept;

// Writes "tumblenest: <what> failed: <the error's message>" to the standard error, for a failure
// that has nobody else to tell.
void reportThreadFailure(const char* what, const std::error_code& error) noexcept;

}  // namespace tn
