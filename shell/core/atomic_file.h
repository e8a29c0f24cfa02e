#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

namespace tn {

// Replaces a file so that, whatever happens meanwhile (crash, kill, power loss), the path holds
// either the complete old content or the complete new content, never a mixture or a truncated file.
//
// The bytes go to a temporary file in the target's folder; commit() syncs it, renames it over the
// target and syncs the folder. Any failure, or destruction without commit(), removes the temporary
// and leaves the target untouched. Not copyable; one object per save.
//
// A writer that is killed cannot clean up after itself, so temporaries are made to vanish on their
// own or to be recognisable as strays:
//  - Where the file system allows it the temporary has no name while it is written (O_TMPFILE); it
//    is given one only just before the rename, so a killed writer nearly always leaves nothing.
//  - A named temporary is called ".<target name>.tmp-<pid>-<suffix>", <pid> being the writer's
//    process. Every save first removes the temporaries of its own target whose writer no longer
//    runs. (All writers of a folder are assumed to share one process-id namespace.)
class AtomicFile {
public:
    explicit AtomicFile(std::string target_path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Appends bytes. After the first failure every later call is ignored and commit() reports it.
    void write(std::string_view bytes);
    // Publishes the new content. Returns the first error met, if any; on error the old file stays.
    std::error_code commit();

    const std::string& targetPath() const { return target_; }

private:
    void fail(int error_number);
    void discard();

    void giveTemporaryAName();

    std::string target_;
    std::string temp_;  // empty while the temporary has no name
    int fd_ = -1;
    std::error_code error_;
    bool done_ = false;
};

// The whole save in one call.
std::error_code writeFileAtomically(const std::string& path, std::string_view bytes);

// The most bytes a file may hold to be read whole: 1 GiB. The largest file the shell reads is a blocked
// list; five million entries of typical length are about 110 MB, so the cap leaves room for far longer
// lists while a runaway file (a log written into the wrong place, a file that keeps growing) is refused
// instead of filling memory.
inline constexpr std::size_t kLargestReadableFile = std::size_t{1} << 30;

// Why readFile refused a file that it could open; other failures carry the system's error number.
enum class ReadRefusal {
    NotARegularFile = 1,  // a folder, a device (/dev/zero) or a named pipe (which would block)
    TooLarge,             // more than the cap
};
std::error_code make_error_code(ReadRefusal refusal);

// Reads a whole file into out. Only a regular file (or a symbolic link to one) is read: it is opened
// without blocking, so a named pipe with no writer cannot stall the caller, and anything that is not
// a regular file is refused before a byte is read. A file of more than max_bytes, or one that grows
// past it while it is read, is refused too. On failure out is left empty and the error says why.
std::error_code readFile(const std::string& path, std::string& out,
                         std::size_t max_bytes = kLargestReadableFile);

// readFile with the default cap, for callers that need no reason: false when the file cannot be read.
bool readWholeFile(const std::string& path, std::string& out);

}  // namespace tn
