#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tn {

// How many bytes from the start of a file isExecutableForThisMachine looks at.
inline constexpr std::size_t kExecutableHeaderSize = 20;

// Whether bytes start with the header of an ELF executable (or position-independent executable) for
// this machine: magic, class, byte order, type and machine, in the first kExecutableHeaderSize bytes.
// A downloaded file that fails this is never swapped in: the shell would not start again. The shell
// checks a download with the same test the updater applies before the swap.
[[nodiscard]] bool isExecutableForThisMachine(std::string_view bytes);

// The same test on the first bytes of the file at path; false when it cannot be read.
[[nodiscard]] bool fileIsExecutableForThisMachine(const std::string& path);

}  // namespace tn
