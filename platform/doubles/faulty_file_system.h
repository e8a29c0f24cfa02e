#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "platform/posix/posix_file_system.h"

namespace tn {

// The real file system (normally inside a test's temporary folder) whose writes, syncs, renames and
// folder creations fail when a test says so, with the error number it chooses, and which records
// every operation. A failed call does nothing and fails as the system would (-1 and errno), so the
// code above it, the real atomic replacement included, meets the failure exactly where it would meet
// a full disk or a broken drive. Safe to use from several threads at once, as the shell does (the
// blocked list reads and indexes on a thread of its own while the window loads its lists).
class FaultyFileSystem final : public IFileSystem {
public:
    enum class Call { Write, Sync, Rename, MakeFolder };

    // The nth call of that kind from now on (1 for the next one) fails with error_number.
    void failCall(Call call, int nth, int error_number);
    // That call and every later one of its kind fail with error_number ("the disk is full").
    void failFrom(Call call, int nth, int error_number);
    // No call fails from now on ("the disk has room again"); the counts go on.
    void heal();
    // How many calls of a kind were made (failed ones included) since this object was made.
    int count(Call call) const;

    // Every operation in order: "read <path>", "replace <path>", "write <bytes>", "fsync",
    // "rename <from> <to>", "mkdir <path>", "list <path>", "remove <path>", "map <path>"
    // ("read" also for readPieces; stampOf is not recorded); a failed system call
    // gets " failed" appended. A copy: other threads may go on adding to the record.
    std::vector<std::string> calls() const;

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
    struct Fault {
        Call call;
        int first;  // the number of the first call that fails
        bool repeats;
        int error_number;
    };

    class Calls final : public PosixFileSystem::Calls {
    public:
        ssize_t write(int fd, const void* bytes, std::size_t count) override;
        int fsync(int fd) override;
        int rename(const char* from, const char* to) override;
        int mkdir(const char* path, mode_t mode) override;

        // The error number the next call of that kind is to fail with, or 0; counts the call.
        int next(Call call, const std::string& entry);
        void record(std::string entry);

        // Guards everything below: the code under test calls in from its own threads.
        mutable std::mutex mutex;
        std::vector<Fault> faults;
        std::array<int, 4> counts{};
        std::vector<std::string> log;
    };

    Calls calls_;
    PosixFileSystem real_{calls_};
};

}  // namespace tn
