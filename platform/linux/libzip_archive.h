#pragma once

#include "platform/network.h"

namespace tn {

// IZipArchive on libzip, for archives from the network: nothing in one is trusted.
//
// libzip hands back entry names as they are stored ("../x", "/abs", "C:/x", backslashes, empty names)
// and reads past an entry's declared size, and links, devices and pipes show only in an entry's
// external attributes. So every name and type is checked before a byte is written, the bytes are
// counted while they are inflated (a decompression bomb stops at its cap, whatever its header
// claims), and everything is extracted into a fresh hidden folder beside the destination,
// ".<name>.unzip-<pid>-<suffix>", that is moved into place only once it is complete. A staging folder
// left by a process that was killed is removed by the next extraction into the same destination.
//
// Files are made with mode 0644, or 0755 when the archive marks them executable (a package's
// program must start); set-id and sticky bits are never applied.
class LibzipArchive final : public IZipArchive {
public:
    long entryCount(const std::string& archive_path) override;
    std::error_code extractAll(const std::string& archive_path, const std::string& folder,
                               const ZipLimits& limits = {}) override;
};

}  // namespace tn
