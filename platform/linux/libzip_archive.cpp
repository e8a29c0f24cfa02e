/*
 * Checks and unpacks a ZIP archive from an untrusted source into a folder. extractAll first has
 * listEntries read every entry's name, type and declared size, refusing the archive before
 * anything is written. extractFile then inflates each file into a fresh staging folder, counting
 * its bytes against the declared size and the caps. The finished staging folder is renamed into
 * place whole, or, when the destination already exists, checked by fitsInto and merged by
 * moveInto. Refusals come back as std::error_code values of the "zip" category, and the staging
 * folder is removed once the attempt ends.
 */
#include "platform/linux/libzip_archive.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

namespace tn {
namespace {

namespace fs = std::filesystem;

// make_error_code pairs every ZipRefusal with one static instance of this category, so codes
// compare by that category and their value.
class ZipRefusalCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "zip"; }
    std::string message(int value) const override {
        switch (static_cast<ZipRefusal>(value)) {
            case ZipRefusal::NotAnArchive:
                return "not a readable ZIP archive";
            case ZipRefusal::UnsafeName:
                return "an entry's name would leave the destination";
            case ZipRefusal::UnsafeEntryType:
                return "an entry is a link or a special file";
            case ZipRefusal::DuplicateName:
                return "two entries share one path";
            case ZipRefusal::TooManyEntries:
                return "the archive holds too many entries";
            case ZipRefusal::TooLarge:
                return "the archive unpacks to more than allowed";
            case ZipRefusal::DestinationInTheWay:
                return "the destination holds a link or a file in the way";
            case ZipRefusal::OutsideTopFolder:
                return "an entry lies outside the archive's own folder";
        }
        // Reached only for an int that matches no ZipRefusal member, since the switch has no
        // default.
        return "unknown ZIP refusal";
    }
};

// The default argument reads errno at the call, so this must run before any other call can change
// errno.
std::error_code systemError(int number = errno) {
    return {number, std::generic_category()};
}

struct ZipCloser {
    // zip_discard closes the archive without writing anything back, which suits an archive opened
    // read-only.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ZipCloser>;

struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

Archive openArchive(const std::string& path) {
    int error = 0;
    // The libzip error number is dropped: any failure to open becomes a null Archive, which
    // callers report as NotAnArchive or -1.
    return Archive(zip_open(path.c_str(), ZIP_RDONLY, &error));
}

// A stored name that names a place inside the destination: relative, forward slashes only, no "."
// or ".." or empty part, no drive letter and no control byte. A folder's one trailing "/" is allowed.
bool safeName(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '\\') return false;
    }
    // Names such as "C:x" or "c:/x" are refused even when they hold no backslash.
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return false;
    // Only one trailing slash is removed: "a//" leaves "a/", whose last part is empty and so
    // refused.
    if (name.back() == '/') name.remove_suffix(1);
    for (std::size_t start = 0;;) {
        const auto slash = name.find('/', start);
        // For example, "a/b/" becomes "a/b" and yields the parts "a" then "b", so it is accepted,
        // while "a/../b" stops at "..".
        const auto part = name.substr(start, slash == std::string_view::npos ? name.npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

struct Entry {
    zip_uint64_t index = 0;
    std::string path;  // without a trailing "/"
    bool folder = false;
    bool executable = false;
    std::int64_t declared = 0;
};

// Reads every entry's name, type and declared size, refusing the archive on the first unsafe one.
std::error_code listEntries(zip_t* archive, const ZipLimits& limits, std::vector<Entry>& entries) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) return ZipRefusal::NotAnArchive;
    // The count is checked before any entry is read, so a huge directory is refused without
    // reading a single name.
    if (count > limits.max_entries) return ZipRefusal::TooManyEntries;
    std::set<std::string> names;
    std::set<std::string> folders;  // named ones and those implied by deeper entries
    std::int64_t total = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        // ZIP_FL_ENC_RAW returns the stored bytes unconverted, so the checks see exactly what the
        // archive holds.
        const char* raw = zip_get_name(archive, i, ZIP_FL_ENC_RAW);
        if (!raw) return ZipRefusal::NotAnArchive;
        const std::string name(raw);
        if (!safeName(name)) return ZipRefusal::UnsafeName;
        // With top_folder "pkg", the names "pkg/a" and "pkg/" pass, while "pkg", "pkgx/a" and
        // "other/a" are refused.
        if (!limits.top_folder.empty() &&
            (name.compare(0, limits.top_folder.size(), limits.top_folder) != 0 ||
             name.size() <= limits.top_folder.size() || name[limits.top_folder.size()] != '/'))
            return ZipRefusal::OutsideTopFolder;

        Entry entry;
        entry.index = i;
        entry.folder = name.back() == '/';
        entry.path = entry.folder ? name.substr(0, name.size() - 1) : name;

        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive, i, 0, &system, &attributes) != 0)
            return ZipRefusal::NotAnArchive;
        constexpr zip_uint32_t kDosReparsePoint = 0x400;  // how Windows archivers store a link
        if (attributes & kDosReparsePoint) return ZipRefusal::UnsafeEntryType;
        if (system == ZIP_OPSYS_UNIX) {
            // In archives made on Unix, the upper 16 bits of the external attributes hold the file
            // mode; a type of 0 is taken as a regular file.
            const zip_uint32_t mode = attributes >> 16;
            const zip_uint32_t type = mode & S_IFMT;
            if (type == S_IFDIR) {
                entry.folder = true;
            } else if (type != 0 && type != S_IFREG) {
                return ZipRefusal::UnsafeEntryType;
            }
            // Any execute bit makes the file 0755 later; no other mode bit is used.
            entry.executable = (mode & 0111) != 0;
        }

        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, i, 0, &stat) != 0) return ZipRefusal::NotAnArchive;
        // Folders and entries with no known size add nothing to total and keep declared at 0, so
        // extractFile refuses the first byte they inflate.
        if (!entry.folder && (stat.valid & ZIP_STAT_SIZE)) {
            if (stat.size > static_cast<zip_uint64_t>(limits.max_entry_bytes)) return ZipRefusal::TooLarge;
            entry.declared = static_cast<std::int64_t>(stat.size);
            total += entry.declared;
            // The running total is checked after each entry: with a cap of 100 and entries of 60
            // and 50, the second entry is refused.
            if (total > limits.max_total_bytes) return ZipRefusal::TooLarge;
        }

        // Paths are compared without their trailing slash, so "a" and "a/" collide as duplicates.
        if (!names.insert(entry.path).second) return ZipRefusal::DuplicateName;
        if (entry.folder) folders.insert(entry.path);
        // Each prefix before a slash becomes an implied folder, so "a/b/c" adds "a" and "a/b".
        for (auto slash = entry.path.find('/'); slash != std::string::npos;
             slash = entry.path.find('/', slash + 1))
            folders.insert(entry.path.substr(0, slash));
        entries.push_back(std::move(entry));
    }
    // A file where another entry needs a folder: two things at one path.
    for (const Entry& entry : entries) {
        // For example, a file "a" together with an entry "a/b" is refused here.
        if (!entry.folder && folders.count(entry.path)) return ZipRefusal::DuplicateName;
    }
    return {};
}

std::error_code writeAll(int fd, const char* data, std::size_t size) {
    // Loops because write may store fewer bytes than asked; EINTR retries without moving forward.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return systemError();
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

// Inflates one entry into a new file, counting the bytes: more than the entry declared, or more than
// a cap allows, stops it.
std::error_code extractFile(zip_t* archive, const Entry& entry, const std::string& target,
                            const ZipLimits& limits, std::int64_t& total) {
    // O_EXCL and O_NOFOLLOW make the open fail when anything, a link included, already exists at
    // the target.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          entry.executable ? 0755 : 0644);
    if (fd < 0) return systemError();
    std::error_code result;
    {
        // The entry is closed at the end of this block, before the output file is synced and
        // closed.
        std::unique_ptr<zip_file_t, EntryCloser> file(zip_fopen_index(archive, entry.index, 0));
        if (!file) {
            result = ZipRefusal::NotAnArchive;
        } else {
            std::vector<char> buffer(64 * 1024);
            std::int64_t counted = 0;
            for (;;) {
                const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
                if (n < 0) {
                    result = ZipRefusal::NotAnArchive;  // bad data or a checksum that does not match
                    break;
                }
                if (n == 0) break;
                counted += n;
                total += n;
                // The limits are checked before the chunk is written, so a chunk that crosses any
                // of them is never written.
                if (counted > entry.declared || counted > limits.max_entry_bytes ||
                    total > limits.max_total_bytes) {
                    result = ZipRefusal::TooLarge;
                    break;
                }
                // The assignment inside the condition both records a write error and ends the
                // loop.
                if ((result = writeAll(fd, buffer.data(), static_cast<std::size_t>(n)))) break;
            }
        }
    }
    // The sync runs only when everything before it succeeded, and a close failure is reported only
    // when no earlier error was.
    if (!result && ::fsync(fd) != 0) result = systemError();
    if (::close(fd) != 0 && !result) result = systemError();
    return result;
}

// Failures are ignored here because the folder sync is best effort.
void syncFolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool processRuns(pid_t pid) {
    // Signal 0 only probes whether the process exists; EPERM means it exists but belongs to
    // someone else.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Staging folders of this destination whose extracting process no longer runs.
void removeStrayStaging(const fs::path& parent, const std::string& prefix) {
    std::error_code ec;
    std::vector<fs::path> strays;
    for (const auto& item : fs::directory_iterator(parent, ec)) {
        const std::string name = item.path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        pid_t pid = 0;
        const char* begin = name.data() + prefix.size();
        const auto [end, error] = std::from_chars(begin, name.data() + name.size(), pid);
        // With prefix ".app.unzip-", the name ".app.unzip-4242-Ab12Cd" parses to pid 4242 and
        // stops at the '-'. Folders of this process or of a running one are kept.
        if (error == std::errc{} && pid > 0 && *end == '-' && pid != ::getpid() && !processRuns(pid))
            strays.push_back(item.path());
    }
    // The strays are collected first and removed afterwards, so the folder is not changed while it
    // is being iterated.
    for (const auto& stray : strays)
        fs::remove_all(stray, ec);
}

// Whether every staged item can go where it belongs in dest: nothing there that is a link, and no file
// where a folder goes or the other way round.
bool fitsInto(const fs::path& staged, const fs::path& dest) {
    // A failing directory_iterator throws filesystem_error, which extractAll catches.
    for (const auto& item : fs::directory_iterator(staged)) {
        const fs::path there = dest / item.path().filename();
        const auto status = fs::symlink_status(there);
        if (!fs::exists(status)) continue;
        if (fs::is_symlink(status)) return false;
        const bool staged_folder = item.is_directory();
        if (staged_folder != fs::is_directory(status)) return false;
        // Recursion checks a merged folder's contents against the existing folder at every depth.
        if (staged_folder && !fitsInto(item.path(), there)) return false;
    }
    return true;
}

// Moves what is staged into dest: an item dest lacks goes over whole in one rename, a file replaces
// the file of its name, a folder merges into the folder of its name.
std::error_code moveInto(const fs::path& staged, const fs::path& dest) {
    for (const auto& item : fs::directory_iterator(staged)) {
        const fs::path there = dest / item.path().filename();
        // symlink_status keeps a link to a folder from being merged into; fitsInto has already
        // refused such links.
        if (item.is_directory() && fs::is_directory(fs::symlink_status(there))) {
            if (const auto ec = moveInto(item.path(), there)) return ec;
        } else if (::rename(item.path().c_str(), there.c_str()) != 0) {
            return systemError();
        }
    }
    // Runs after the renames at each folder level, once that level's moves are done.
    syncFolder(dest.string());
    return {};
}

}  // namespace

std::error_code make_error_code(ZipRefusal refusal) {
    static const ZipRefusalCategory category;
    return {static_cast<int>(refusal), category};
}

long LibzipArchive::entryCount(const std::string& archive_path) {
    const Archive archive = openArchive(archive_path);
    if (!archive) return -1;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    return count < 0 ? -1 : static_cast<long>(count);
}

std::error_code LibzipArchive::extractAll(const std::string& archive_path, const std::string& folder,
                                          const ZipLimits& limits) {
    const Archive archive = openArchive(archive_path);
    if (!archive) return ZipRefusal::NotAnArchive;
    std::vector<Entry> entries;
    if (const auto ec = listEntries(archive.get(), limits, entries)) return ec;

    // For "out/pkg/", normalising leaves an empty filename, so parent_path turns dest into
    // "out/pkg".
    fs::path dest = fs::path(folder).lexically_normal();
    if (dest.has_filename() == false) dest = dest.parent_path();
    // A bare name such as "pkg" is staged beside it in the current folder.
    const fs::path parent = dest.has_parent_path() ? dest.parent_path() : fs::path(".");
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return ec;
    // symlink_status means a link at dest is refused even when it points to a folder.
    const auto dest_status = fs::symlink_status(dest, ec);
    if (fs::exists(dest_status) && !fs::is_directory(dest_status))
        return ZipRefusal::DestinationInTheWay;  // a link (to anywhere) or a file

    // For dest "out/pkg", the prefix is ".pkg.unzip-" and staging lies in "out", the same parent
    // as dest, which the final rename needs.
    const std::string prefix = "." + dest.filename().string() + ".unzip-";
    removeStrayStaging(parent, prefix);
    std::string pattern = (parent / (prefix + std::to_string(::getpid()) + "-XXXXXX")).string();
    // mkdtemp rewrites the XXXXXX in place, which is why pattern is a mutable string.
    if (!::mkdtemp(pattern.data())) return systemError();
    const fs::path staging = pattern;

    const auto extract = [&]() -> std::error_code {
        std::int64_t total = 0;
        for (const Entry& entry : entries) {
            const fs::path target = staging / entry.path;
            std::error_code made;
            // A folder entry creates itself; a file entry creates its parent folders, including
            // ones no entry names.
            fs::create_directories(entry.folder ? target : target.parent_path(), made);
            if (made) return made;
            if (entry.folder) continue;
            if (const auto failed = extractFile(archive.get(), entry, target.string(), limits, total))
                return failed;
        }
        ::chmod(staging.c_str(), 0755);  // mkdtemp made it private; it may become the destination
        if (!fs::exists(dest)) {
            if (::rename(staging.c_str(), dest.c_str()) != 0) return systemError();
            syncFolder(parent.string());
            return {};
        }
        // The whole tree is checked before anything moves, so a conflict leaves dest untouched.
        if (!fitsInto(staging, dest)) return ZipRefusal::DestinationInTheWay;
        return moveInto(staging, dest);
    };
    std::error_code result;
    try {
        // Only filesystem_error is caught; any other exception skips the removal of staging below.
        result = extract();
    } catch (const fs::filesystem_error& e) {
        result = e.code();
    }
    // After a whole rename, staging no longer exists; after a merge, it still holds the emptied
    // folders that were merged.
    fs::remove_all(staging, ec);
    return result;
}

}  // namespace tn
