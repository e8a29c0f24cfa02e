#include "core/list_file.h"

#include "core/atomic_file.h"

namespace tn {

bool loadListFile(const std::string& path, TextList& list, std::error_code* error, IFileSystem& files) {
    std::string bytes;
    const std::error_code read_error = files.readFile(path, bytes);
    if (error) *error = read_error;
    if (read_error) {
        list.clear();
        return false;
    }
    list = TextList::fromText(std::move(bytes));
    return true;
}

std::error_code saveListFile(const std::string& path, const TextList& list, IFileSystem& files) {
    AtomicFile file(path, files);
    // Large pieces, and for a list read from a CR LF file straight from its buffer: no copy of the
    // whole list is made, and the number of system calls stays small for millions of entries.
    list.writeText([&file](std::string_view piece) { file.write(piece); });
    return file.commit();
}

}  // namespace tn
