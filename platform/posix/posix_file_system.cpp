#include "platform/posix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tn {
namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".<name>.tmp-": what every temporary of the target starts with; "<pid>-<suffix>" follows.
std::string temporaryPrefix(const std::string& target) {
    return "." + nameOf(target) + ".tmp-";
}

bool isAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The writer's process id when rest is "<pid>-<suffix>", else 0.
pid_t writerOf(std::string_view rest) {
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    if (ec != std::errc{} || pid <= 0) return 0;
    std::string_view suffix(end, static_cast<std::size_t>(rest.data() + rest.size() - end));
    if (suffix.size() < 2 || suffix.front() != '-') return 0;
    suffix.remove_prefix(1);
    return std::all_of(suffix.begin(), suffix.end(), isAlnum) ? pid : 0;
}

bool processRuns(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Temporaries of this target whose writer was killed before it could remove them would otherwise
// stay for good (and a blocked list's temporary can be large). A writer that still runs, or this
// process (another thread may be saving the same file), is left alone.
void removeStrayTemporaries(const std::string& folder, const std::string& prefix) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> strays;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (!name.starts_with(prefix)) continue;
        const pid_t writer = writerOf(name.substr(prefix.size()));
        if (writer != 0 && writer != self && !processRuns(writer)) strays.emplace_back(name);
    }
    for (const auto& name : strays)
        ::unlinkat(::dirfd(dir), name.c_str(), 0);
    ::closedir(dir);
}

// Linking an unnamed file goes through /proc/self/fd (linkat with AT_EMPTY_PATH needs a privilege).
std::error_code lastError() {
    return {errno, std::generic_category()};
}

bool canNameUnnamedFiles() {
    static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
    return usable;
}

// One replacement (see the class comment in the header). Not copyable; one object per save.
class PosixReplacement final : public IFileReplacement {
public:
    PosixReplacement(std::string target_path, PosixFileSystem::Calls& calls);
    ~PosixReplacement() override;
    PosixReplacement(const PosixReplacement&) = delete;
    PosixReplacement& operator=(const PosixReplacement&) = delete;

    void write(std::string_view bytes) override;
    std::error_code commit() override;

private:
    void fail(int error_number);
    void discard();

    void giveTemporaryAName();

    PosixFileSystem::Calls& calls_;
    std::string target_;
    std::string temp_;  // empty while the temporary has no name
    int fd_ = -1;
    off_t written_ = 0;  // bytes written so far
    off_t started_ = 0;  // bytes whose write-back has been started
    static constexpr off_t kWriteBackStep = 8 << 20;
    std::error_code error_;
    bool done_ = false;
};

PosixReplacement::PosixReplacement(std::string target_path, PosixFileSystem::Calls& calls)
    : calls_(calls), target_(std::move(target_path)) {
    const std::string folder = folderOf(target_);
    removeStrayTemporaries(folder, temporaryPrefix(target_));

    if (canNameUnnamedFiles()) fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        // No unnamed files here (or an error that mkostemp will meet and report as well).
        std::string pattern =
            folder + "/" + temporaryPrefix(target_) + std::to_string(::getpid()) + "-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ < 0) {
            fail(errno);
            return;
        }
        temp_.assign(name.data());
    }
    // Keep the permissions of the file being replaced, so a save never widens or narrows access.
    struct stat st {};
    const mode_t mode = ::stat(target_.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    if (::fchmod(fd_, mode) != 0) fail(errno);
}

PosixReplacement::~PosixReplacement() {
    if (!done_) discard();
}

void PosixReplacement::giveTemporaryAName() {
    // The suffix only has to be unique among this process's saves: the pid in front separates
    // processes, and a name left by an earlier process with the same pid is skipped over.
    static std::atomic<unsigned> counter{0};
    const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
    const std::string stem =
        folderOf(target_) + "/" + temporaryPrefix(target_) + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem + "u" + std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp_ = std::move(name);
            return;
        }
        if (errno != EEXIST) break;
    }
    fail(errno);
}

void PosixReplacement::fail(int error_number) {
    if (!error_) error_ = std::error_code(error_number, std::generic_category());
}

void PosixReplacement::write(std::string_view bytes) {
    if (error_ || done_) return;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = calls_.write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
        written_ += n;
    }
    // A large file (a download, a long list) is handed to the disk while it is still being written,
    // so that the sync of commit() finds little left to do instead of the whole file. The call only
    // starts the write-back and never waits for it.
    if (written_ - started_ >= kWriteBackStep) {
        ::sync_file_range(fd_, started_, written_ - started_, SYNC_FILE_RANGE_WRITE);
        started_ = written_;
    }
}

std::error_code PosixReplacement::commit() {
    if (done_) return error_;
    if (!error_ && calls_.fsync(fd_) != 0) fail(errno);
    if (!error_ && temp_.empty()) giveTemporaryAName();
    if (fd_ >= 0 && ::close(fd_) != 0) fail(errno);
    fd_ = -1;
    if (!error_ && calls_.rename(temp_.c_str(), target_.c_str()) != 0) fail(errno);
    if (error_) {
        discard();
        return error_;
    }
    done_ = true;
    // The rename is durable only once the folder entry is on disk.
    const int dir = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        fail(errno);
    } else {
        if (calls_.fsync(dir) != 0) fail(errno);
        ::close(dir);
    }
    return error_;
}

void PosixReplacement::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    done_ = true;
}

class ReadRefusalCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "file read"; }
    std::string message(int value) const override {
        switch (static_cast<ReadRefusal>(value)) {
            case ReadRefusal::NotARegularFile:
                return "not a regular file";
            case ReadRefusal::TooLarge:
                return "larger than the 1 GiB a file read whole may hold";
        }
        return "unknown refusal";
    }
};

}  // namespace

std::error_code make_error_code(ReadRefusal refusal) {
    static const ReadRefusalCategory category;
    return {static_cast<int>(refusal), category};
}

std::error_code PosixFileSystem::readFile(const std::string& path, std::string& out, std::size_t max_bytes) {
    out.clear();
    // O_NONBLOCK: opening a named pipe for reading would otherwise wait for a writer, forever. It
    // changes nothing for a regular file, the only kind read here. O_NOCTTY: a terminal device is
    // never made the controlling terminal on the way to being refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return {errno, std::generic_category()};
    const auto fail = [&](std::error_code error) {
        ::close(fd);
        out.clear();
        out.shrink_to_fit();
        return error;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail({errno, std::generic_category()});
    if (!S_ISREG(st.st_mode)) return fail(make_error_code(ReadRefusal::NotARegularFile));
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > max_bytes) return fail(make_error_code(ReadRefusal::TooLarge));
    // One byte more than the file's size lets the first pass see the end of file; reading on until
    // then (rather than trusting st_size) copes with a file that grows while it is read, up to the cap.
    out.resize(size > 0 ? static_cast<std::size_t>(size) + 1 : std::min<std::size_t>(65536, max_bytes + 1));
    std::size_t used = 0;
    for (;;) {
        if (used == out.size()) {
            if (used > max_bytes) return fail(make_error_code(ReadRefusal::TooLarge));
            out.resize(std::min(out.size() * 2, max_bytes + 1));
        }
        const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail({errno, std::generic_category()});
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (used > max_bytes) {
        out.clear();
        out.shrink_to_fit();
        return make_error_code(ReadRefusal::TooLarge);
    }
    out.resize(used);
    return {};
}

namespace {

// Opens path for reading a regular file of at most max_bytes, without waiting on a named pipe (see
// readFile); the descriptor, or -1 with error set.
int openRegular(const std::string& path, std::size_t max_bytes, struct stat& st, std::error_code& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = {errno, std::generic_category()};
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        error = {errno, std::generic_category()};
    } else if (!S_ISREG(st.st_mode)) {
        error = make_error_code(ReadRefusal::NotARegularFile);
    } else if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
        error = make_error_code(ReadRefusal::TooLarge);
    } else {
        return fd;
    }
    ::close(fd);
    return -1;
}

class PosixMappedFile final : public IMappedFile {
public:
    PosixMappedFile(void* address, std::size_t size) : address_(address), size_(size) {}
    ~PosixMappedFile() override {
        if (size_ > 0) ::munmap(address_, size_);
    }
    PosixMappedFile(const PosixMappedFile&) = delete;
    PosixMappedFile& operator=(const PosixMappedFile&) = delete;
    std::string_view bytes() const override { return {static_cast<const char*>(address_), size_}; }

private:
    void* address_;
    std::size_t size_;
};

std::uint64_t nanoseconds(const struct timespec& t) {
    return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(t.tv_nsec);
}

}  // namespace

std::error_code PosixFileSystem::readPieces(const std::string& path,
                                            const std::function<void(std::string_view)>& sink,
                                            std::size_t max_bytes) {
    struct stat st {};
    std::error_code error;
    const int fd = openRegular(path, max_bytes, st, error);
    if (fd < 0) return error;
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::vector<char> piece(kPiece);
    std::size_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, piece.data(), piece.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            error = {errno, std::generic_category()};
            break;
        }
        if (n == 0) break;
        total += static_cast<std::size_t>(n);
        if (total > max_bytes) {
            error = make_error_code(ReadRefusal::TooLarge);
            break;
        }
        sink(std::string_view(piece.data(), static_cast<std::size_t>(n)));
    }
    ::close(fd);
    return error;
}

std::error_code PosixFileSystem::mapFile(const std::string& path, std::unique_ptr<IMappedFile>& out,
                                         std::size_t max_bytes) {
    out.reset();
    struct stat st {};
    std::error_code error;
    const int fd = openRegular(path, max_bytes, st, error);
    if (fd < 0) return error;
    const auto size = static_cast<std::size_t>(st.st_size);
    void* address = nullptr;
    if (size > 0) {
        address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (address == MAP_FAILED) error = {errno, std::generic_category()};
    }
    ::close(fd);
    if (error) return error;
    out = std::make_unique<PosixMappedFile>(address, size);
    return {};
}

std::error_code PosixFileSystem::stampOf(const std::string& path, FileStamp& out) {
    out = {};
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {errno, std::generic_category()};
    out.size = static_cast<std::uint64_t>(st.st_size);
    out.modified_ns = nanoseconds(st.st_mtim);
    out.changed_ns = nanoseconds(st.st_ctim);
    out.inode = static_cast<std::uint64_t>(st.st_ino);
    out.device = static_cast<std::uint64_t>(st.st_dev);
    return {};
}

std::unique_ptr<IFileReplacement> PosixFileSystem::replaceFile(const std::string& path) {
    return std::make_unique<PosixReplacement>(path, calls_);
}

std::error_code PosixFileSystem::makeFolder(const std::string& path) {
    const auto withoutTrailingSlashes = [](std::string folder) {
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return folder;
    };
    if (path.empty()) return {ENOENT, std::generic_category()};
    // The missing folders, from the deepest up to the first that exists; only those are made, from
    // the top down. One made meanwhile by someone else is passed over.
    std::vector<std::string> missing;
    struct stat st {};
    for (std::string folder = withoutTrailingSlashes(path); !folder.empty();) {
        if (::stat(folder.c_str(), &st) == 0) break;
        if (errno != ENOENT) return lastError();
        missing.push_back(folder);
        const std::size_t slash = folder.find_last_of('/');
        folder = slash == std::string::npos ? std::string() : withoutTrailingSlashes(folder.substr(0, slash));
    }
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        if (calls_.mkdir(folder->c_str(), 0755) != 0 && errno != EEXIST) return lastError();
    }
    if (::stat(path.c_str(), &st) != 0) return lastError();
    if (!S_ISDIR(st.st_mode)) return {ENOTDIR, std::generic_category()};
    return {};
}

std::error_code PosixFileSystem::listFolder(const std::string& path, std::vector<std::string>& names) {
    names.clear();
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return lastError();
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
    }
    const int error_number = errno;
    ::closedir(dir);
    if (error_number != 0) {
        names.clear();
        return {error_number, std::generic_category()};
    }
    std::sort(names.begin(), names.end());
    return {};
}

std::error_code PosixFileSystem::remove(const std::string& path) {
    if (::remove(path.c_str()) != 0) return lastError();
    return {};
}

std::error_code PosixFileSystem::rename(const std::string& from, const std::string& to) {
    if (calls_.rename(from.c_str(), to.c_str()) != 0) return lastError();
    return {};
}

ssize_t PosixFileSystem::Calls::write(int fd, const void* bytes, std::size_t count) {
    return ::write(fd, bytes, count);
}

int PosixFileSystem::Calls::fsync(int fd) {
    return ::fsync(fd);
}

int PosixFileSystem::Calls::rename(const char* from, const char* to) {
    return ::rename(from, to);
}

int PosixFileSystem::Calls::mkdir(const char* path, mode_t mode) {
    return ::mkdir(path, mode);
}

namespace {

PosixFileSystem::Calls& realCalls() {
    static PosixFileSystem::Calls calls;
    return calls;
}

}  // namespace

PosixFileSystem::PosixFileSystem() : calls_(realCalls()) {}

IFileSystem& defaultFileSystem() {
    static PosixFileSystem files;
    return files;
}

}  // namespace tn
