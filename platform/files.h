#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tn {

// The file operations the logic needs, behind one interface, so that a test can make any of them fail
// ("the disk is full on the third write", "the rename fails") without touching the real system.
// Every failure is a std::error_code: the system's error number in std::generic_category(), or a
// ReadRefusal. Nothing throws. One file system serves the whole shell, and its parts call it from
// their own threads at once (the blocked list prepares its index in the background, the update engine
// unpacks on a worker): every implementation, test doubles included, is safe for that.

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

// One atomic replacement of a file: the bytes go somewhere no reader sees them until commit()
// publishes them all at once. Destruction without commit(), or any failure, leaves the old file as it
// was and no temporary behind.
class IFileReplacement {
public:
    virtual ~IFileReplacement() = default;
    // Appends bytes. After the first failure every later call is ignored and commit() reports it.
    virtual void write(std::string_view bytes) = 0;
    // Publishes the new content. Returns the first error met, if any; on an error met before the new
    // content was published the old file stays. A second call returns the same result.
    [[nodiscard]] virtual std::error_code commit() = 0;
};

// What identifies one version of a file without reading it. Any write through a path, a rename over it
// or a copy gives a different stamp: the change time and the inode cannot be set back by a program.
struct FileStamp {
    std::uint64_t size = 0;
    std::uint64_t modified_ns = 0;  // since the epoch
    std::uint64_t changed_ns = 0;   // status change, since the epoch
    std::uint64_t inode = 0;
    std::uint64_t device = 0;
    bool operator==(const FileStamp&) const = default;
};

// A file mapped read-only into memory. Pages are read on first touch; bytes() stays valid for the life
// of the object. A later replacement of the file (a rename over it) does not change what is mapped.
class IMappedFile {
public:
    virtual ~IMappedFile() = default;
    virtual std::string_view bytes() const = 0;
};

class IFileSystem {
public:
    virtual ~IFileSystem() = default;

    // Reads a whole file into out. Only a regular file (or a symbolic link to one) is read, without
    // waiting on it (a named pipe with no writer cannot stall the caller); anything else is refused
    // before a byte is read. A file of more than max_bytes, or one that grows past it while it is
    // read, is refused too. On failure out is left empty and the error says why.
    [[nodiscard]] virtual std::error_code readFile(const std::string& path, std::string& out,
                                                   std::size_t max_bytes = kLargestReadableFile) = 0;

    // Hands the bytes of a regular file to sink piece by piece, in order (pieces of about a megabyte),
    // holding only one piece in memory; the same refusals as readFile. A view is valid only during the
    // call. On an error the pieces already handed over stay handed over.
    [[nodiscard]] virtual std::error_code readPieces(const std::string& path,
                                                     const std::function<void(std::string_view)>& sink,
                                                     std::size_t max_bytes = kLargestReadableFile) = 0;
    // Maps a regular file read-only (same refusals as readFile; an empty file maps to no bytes).
    [[nodiscard]] virtual std::error_code mapFile(const std::string& path, std::unique_ptr<IMappedFile>& out,
                                                  std::size_t max_bytes = kLargestReadableFile) = 0;
    // The stamp of the file at path (following a symbolic link).
    virtual std::error_code stampOf(const std::string& path, FileStamp& out) = 0;

    // Starts replacing the file at path (see IFileReplacement); the file keeps its permissions.
    // Never null: an error met while starting is reported by commit().
    virtual std::unique_ptr<IFileReplacement> replaceFile(const std::string& path) = 0;

    // Creates the folder and any missing folders above it; a folder that already exists is no error.
    [[nodiscard]] virtual std::error_code makeFolder(const std::string& path) = 0;
    // The names in a folder, sorted, without "." and "..". On failure names is left empty.
    [[nodiscard]] virtual std::error_code listFolder(const std::string& path,
                                                     std::vector<std::string>& names) = 0;
    // Removes a file, or a folder that is empty.
    virtual std::error_code remove(const std::string& path) = 0;
    // Renames from over to (replacing a file there) in one step; both must be on one file system.
    [[nodiscard]] virtual std::error_code rename(const std::string& from, const std::string& to) = 0;
};

// The real file system of the process (the POSIX implementation). Only the program entries, benchmarks
// and tests name it; everything else works with the file system it was handed.
IFileSystem& defaultFileSystem();

}  // namespace tn
