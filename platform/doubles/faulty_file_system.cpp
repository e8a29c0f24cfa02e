#include "platform/doubles/faulty_file_system.h"

#include <cerrno>

namespace tn {
namespace {

std::size_t indexOf(FaultyFileSystem::Call call) {
    return static_cast<std::size_t>(call);
}

}  // namespace

void FaultyFileSystem::failCall(Call call, int nth, int error_number) {
    const std::lock_guard lock(calls_.mutex);
    calls_.faults.push_back({call, calls_.counts[indexOf(call)] + nth, false, error_number});
}

void FaultyFileSystem::failFrom(Call call, int nth, int error_number) {
    const std::lock_guard lock(calls_.mutex);
    calls_.faults.push_back({call, calls_.counts[indexOf(call)] + nth, true, error_number});
}

void FaultyFileSystem::heal() {
    const std::lock_guard lock(calls_.mutex);
    calls_.faults.clear();
}

int FaultyFileSystem::count(Call call) const {
    const std::lock_guard lock(calls_.mutex);
    return calls_.counts[indexOf(call)];
}

std::vector<std::string> FaultyFileSystem::calls() const {
    const std::lock_guard lock(calls_.mutex);
    return calls_.log;
}

void FaultyFileSystem::Calls::record(std::string entry) {
    const std::lock_guard lock(mutex);
    log.push_back(std::move(entry));
}

int FaultyFileSystem::Calls::next(Call call, const std::string& entry) {
    const std::lock_guard lock(mutex);
    const int number = ++counts[indexOf(call)];
    int error_number = 0;
    for (const Fault& fault : faults) {
        if (fault.call == call && (number == fault.first || (fault.repeats && number > fault.first))) {
            error_number = fault.error_number;
        }
    }
    log.push_back(error_number != 0 ? entry + " failed" : entry);
    return error_number;
}

ssize_t FaultyFileSystem::Calls::write(int fd, const void* bytes, std::size_t count) {
    if (const int error_number = next(Call::Write, "write " + std::to_string(count))) {
        errno = error_number;
        return -1;
    }
    return PosixFileSystem::Calls::write(fd, bytes, count);
}

int FaultyFileSystem::Calls::fsync(int fd) {
    if (const int error_number = next(Call::Sync, "fsync")) {
        errno = error_number;
        return -1;
    }
    return PosixFileSystem::Calls::fsync(fd);
}

int FaultyFileSystem::Calls::rename(const char* from, const char* to) {
    if (const int error_number = next(Call::Rename, std::string("rename ") + from + " " + to)) {
        errno = error_number;
        return -1;
    }
    return PosixFileSystem::Calls::rename(from, to);
}

int FaultyFileSystem::Calls::mkdir(const char* path, mode_t mode) {
    if (const int error_number = next(Call::MakeFolder, std::string("mkdir ") + path)) {
        errno = error_number;
        return -1;
    }
    return PosixFileSystem::Calls::mkdir(path, mode);
}

std::error_code FaultyFileSystem::readPieces(const std::string& path,
                                             const std::function<void(std::string_view)>& sink,
                                             std::size_t max_bytes) {
    calls_.record("read " + path);
    return real_.readPieces(path, sink, max_bytes);
}

std::error_code FaultyFileSystem::mapFile(const std::string& path, std::unique_ptr<IMappedFile>& out,
                                          std::size_t max_bytes) {
    calls_.record("map " + path);
    return real_.mapFile(path, out, max_bytes);
}

std::error_code FaultyFileSystem::stampOf(const std::string& path, FileStamp& out) {
    return real_.stampOf(path, out);
}

std::error_code FaultyFileSystem::readFile(const std::string& path, std::string& out, std::size_t max_bytes) {
    calls_.record("read " + path);
    return real_.readFile(path, out, max_bytes);
}

std::unique_ptr<IFileReplacement> FaultyFileSystem::replaceFile(const std::string& path) {
    calls_.record("replace " + path);
    return real_.replaceFile(path);
}

std::error_code FaultyFileSystem::makeFolder(const std::string& path) {
    return real_.makeFolder(path);
}

std::error_code FaultyFileSystem::listFolder(const std::string& path, std::vector<std::string>& names) {
    calls_.record("list " + path);
    return real_.listFolder(path, names);
}

std::error_code FaultyFileSystem::remove(const std::string& path) {
    calls_.record("remove " + path);
    return real_.remove(path);
}

std::error_code FaultyFileSystem::rename(const std::string& from, const std::string& to) {
    return real_.rename(from, to);
}

}  // namespace tn
