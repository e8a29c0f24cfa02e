#pragma once

#include <sys/types.h>

#include "platform/files.h"

namespace tn {

// IFileSystem on the real files, with plain POSIX calls (no Qt).
//
// A replacement writes a temporary file in the target's folder; commit() syncs it, renames it over the
// target and syncs the folder. Any failure, or destruction without commit(), removes the temporary and
// leaves the target untouched. A crash or power loss meanwhile leaves either the complete old content or
// the complete new content, never a mixture or a truncated file.
//
// A writer that is killed cannot clean up after itself, so temporaries are made to vanish on their own
// or to be recognisable as strays:
//  - Where the file system allows it the temporary has no name while it is written (O_TMPFILE); it is
//    given one only just before the rename, so a killed writer nearly always leaves nothing.
//  - A named temporary is called ".<target name>.tmp-<pid>-<suffix>", <pid> being the writer's process.
//    Every replacement first removes the temporaries of its own target whose writer no longer runs.
//    (All writers of a folder are assumed to share one process-id namespace.)
class PosixFileSystem : public IFileSystem {
public:
    // The system calls whose failure a caller has to survive: a test double overrides them to fail
    // (returning -1 with errno set, as the system does) without a full disk or a broken drive. Each
    // default does the real call.
    class Calls {
    public:
        virtual ~Calls() = default;
        virtual ssize_t write(int fd, const void* bytes, std::size_t count);
        // For files and folders alike.
        virtual int fsync(int fd);
        virtual int rename(const char* from, const char* to);
        virtual int mkdir(const char* path, mode_t mode);
    };

    PosixFileSystem();
    // calls must outlive this object and every replacement it starts.
    explicit PosixFileSystem(Calls& calls) : calls_(calls) {}

    std::error_code readFile(const std::string& path, std::string& out,
                             std::size_t max_bytes = kLargestReadableFile) override;
    std::error_code readPieces(const std::string& path, const std::function<void(std::string_view)>& sink,
                               std::size_t max_bytes = kLargestReadableFile) override;
    std::error_code mapFile(const std::string& path, std::unique_ptr<IMappedFile>& out,
                            std::size_t max_bytes = kLargestReadableFile) override;
    std::error_code stampOf(const std::string& path, FileStamp& out) override;
    std::unique_ptr<IFileReplacement> replaceFile(const std::string& path) override;
    std::error_code makeFolder(const std::string& path) override;
    std::error_code listFolder(const std::string& path, std::vector<std::string>& names) override;
    std::error_code remove(const std::string& path) override;
    std::error_code rename(const std::string& from, const std::string& to) override;

private:
    Calls& calls_;
};

}  // namespace tn
