#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/files.h"

namespace tn {

// The logic's file reading and atomic saving, over the IFileSystem the caller passes (the shell's services
// carry the one in use). What the real one guarantees, temporaries and crashes included, is described at
// PosixFileSystem.

// Replaces a file so that, whatever happens meanwhile (crash, kill, power loss), the path holds
// either the complete old content or the complete new content, never a mixture or a truncated file.
// Any failure, or destruction without commit(), leaves the target untouched and no temporary behind.
// Not copyable; one object per save.
class AtomicFile {
public:
    explicit AtomicFile(std::string target_path, IFileSystem& files);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Appends bytes. After the first failure every later call is ignored and commit() reports it.
    void write(std::string_view bytes) { replacement_->write(bytes); }
    // Publishes the new content. Returns the first error met, if any; on error the old file stays.
    [[nodiscard]] std::error_code commit() { return replacement_->commit(); }

    const std::string& targetPath() const { return target_; }

private:
    std::string target_;
    std::unique_ptr<IFileReplacement> replacement_;
};

// The whole save in one call.
[[nodiscard]] std::error_code writeFileAtomically(const std::string& path, std::string_view bytes,
                                                  IFileSystem& files);

// Reads a whole file into out (see IFileSystem::readFile): only a regular file of at most max_bytes,
// opened without blocking. On failure out is left empty and the error says why.
[[nodiscard]] std::error_code readFile(const std::string& path, std::string& out, std::size_t max_bytes,
                                       IFileSystem& files);

// readFile with the default cap, for callers that need no reason: false when the file cannot be read.
[[nodiscard]] bool readWholeFile(const std::string& path, std::string& out, IFileSystem& files);

}  // namespace tn
