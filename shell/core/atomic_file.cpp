/*
 * Thin wrappers over IFileSystem: AtomicFile hands each write and the commit to the
 * IFileReplacement that replaceFile returns, and the free functions build one whole save or one
 * capped read on top of that.
 */
#include "core/atomic_file.h"

namespace tn {

// target_ is declared before replacement_, so it is already filled when replaceFile receives it;
// the moved-from parameter must not be used here.
AtomicFile::AtomicFile(std::string target_path, IFileSystem& files)
    : target_(std::move(target_path)), replacement_(files.replaceFile(target_)) {}

// The replacement removes its temporary when it goes without a commit.
AtomicFile::~AtomicFile() = default;

std::error_code writeFileAtomically(const std::string& path, std::string_view bytes, IFileSystem& files) {
    AtomicFile file(path, files);
    file.write(bytes);
    return file.commit();
}

std::error_code readFile(const std::string& path, std::string& out, std::size_t max_bytes,
                         IFileSystem& files) {
    return files.readFile(path, out, max_bytes);
}

bool readWholeFile(const std::string& path, std::string& out, IFileSystem& files) {
    // An empty error_code converts to false, so the negation turns a successful read into true.
    return !readFile(path, out, kLargestReadableFile, files);
}

}  // namespace tn
