#pragma once

#include <string>
#include <string_view>

namespace tn::updater {

// Whether bytes start with the header of an ELF executable (or position-independent executable) for
// this machine: magic, class, byte order, type and machine, in the first 20 bytes. A downloaded file
// that fails this is never swapped in: the shell would not start again.
bool isExecutableForThisMachine(std::string_view bytes);

// The same test on the first bytes of the file at path; false when it cannot be read.
bool fileIsExecutableForThisMachine(const std::string& path);

}  // namespace tn::updater
