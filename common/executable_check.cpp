#include "common/executable_check.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

namespace tn {

bool isExecutableForThisMachine(std::string_view bytes) {
    if (bytes.size() < kExecutableHeaderSize) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    if (b[EI_MAG0] != ELFMAG0 || b[EI_MAG1] != ELFMAG1 || b[EI_MAG2] != ELFMAG2 || b[EI_MAG3] != ELFMAG3)
        return false;
    if (b[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32)) return false;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (b[EI_DATA] != ELFDATA2LSB) return false;
    const auto half = [b](int at) { return static_cast<unsigned>(b[at] | (b[at + 1] << 8)); };
#else
    if (b[EI_DATA] != ELFDATA2MSB) return false;
    const auto half = [b](int at) { return static_cast<unsigned>((b[at] << 8) | b[at + 1]); };
#endif
    const unsigned type = half(16);
    if (type != ET_EXEC && type != ET_DYN) return false;
#if defined(__x86_64__)
    constexpr unsigned own_machine = EM_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned own_machine = EM_AARCH64;
#elif defined(__i386__)
    constexpr unsigned own_machine = EM_386;
#elif defined(__arm__)
    constexpr unsigned own_machine = EM_ARM;
#elif defined(__riscv)
    constexpr unsigned own_machine = EM_RISCV;
#elif defined(__powerpc64__)
    constexpr unsigned own_machine = EM_PPC64;
#else
#error "the machine's ELF number is not known here"
#endif
    return half(18) == own_machine;
}

bool fileIsExecutableForThisMachine(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    char buf[kExecutableHeaderSize];
    std::size_t got = 0;
    while (got < kExecutableHeaderSize) {
        const ssize_t n = ::read(fd, buf + got, kExecutableHeaderSize - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return isExecutableForThisMachine(std::string_view(buf, got));
}

}  // namespace tn
