// A stand-in for the shell's executable in the updater's tests: an ELF program for this machine (so
// the updater accepts it as a new shell) that writes the tag stored at the end of its own file into
// "started" next to itself (through "started.tmp"). Tests give each copy its tag by appending "\nTAG:<tag>"
// to this program.
#include <fcntl.h>
#include <unistd.h>

#include <string>

int main() {
    std::string bytes;
    const int in = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (in < 0) return 1;
    char buffer[65536];
    for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(in);
    const auto at = bytes.rfind("\nTAG:");
    const std::string tag = at == std::string::npos ? std::string() : bytes.substr(at + 5);
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return 1;
    std::string folder(path, static_cast<std::size_t>(n));
    folder.erase(folder.find_last_of('/') + 1);
    // Written aside and renamed, so that a test that sees the file also sees its content.
    const std::string aside = folder + "started.tmp";
    const int out = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return 1;
    const bool written = ::write(out, tag.data(), tag.size()) == static_cast<ssize_t>(tag.size());
    ::close(out);
    return written && ::rename(aside.c_str(), (folder + "started").c_str()) == 0 ? 0 : 1;
}
