/*
 * Checks names sent by the update server and joins them to the data directory only when the result
 * stays inside it. isPlainServerName judges the text alone. placeInDataDirectory then resolves the
 * joined path on the file system, following symbolic links, and compares it part by part with the
 * canonical directory.
 */
#include "updates/data_names.h"

#include <filesystem>

namespace tn {
namespace {

namespace fs = std::filesystem;

// Whether path is inside folder (both absolute and normal), folder itself excluded.
bool strictlyInside(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty()) continue;  // the empty last part of a folder written with a trailing "/"
        // Parts are compared whole, so /data-old is not inside /data.
        if (p == path.end() || *p != *f) return false;
    }
    for (; p != path.end(); ++p) {
        if (!p->empty()) return true;
    }
    return false;
}

}  // namespace

bool isPlainServerName(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '\\') return false;
    }
    for (std::size_t start = 0;;) {
        const auto slash = name.find('/', start);
        // Only a whole ".." segment is refused: "a/..b" passes, while "a/../b" does not.
        if (name.substr(start, slash == std::string_view::npos ? name.npos : slash - start) == "..")
            return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

std::optional<std::string> placeInDataDirectory(const std::string& data_dir, std::string_view name) {
    if (!isPlainServerName(name)) return std::nullopt;
    std::error_code ec;
    const fs::path root = fs::canonical(data_dir, ec);
    if (ec) return std::nullopt;
    const fs::path joined = root / fs::path(name);
    fs::path on_the_way = root;
    for (const auto& part : fs::path(name)) {
        on_the_way /= part;
        const auto status = fs::symlink_status(on_the_way, ec);
        // A dangling link is refused because its target cannot be resolved and checked below.
        if (fs::is_symlink(status) && !fs::exists(fs::status(on_the_way, ec))) return std::nullopt;
        // Nothing below a missing part can exist, so the walk stops there.
        if (!fs::exists(status)) break;
    }
    const fs::path resolved = fs::weakly_canonical(joined, ec);
    // A name that resolves to the directory itself, such as ".", is refused as well.
    if (ec || !strictlyInside(resolved, root)) return std::nullopt;
    std::string out = data_dir;
    if (!out.empty() && out.back() != '/') out += '/';
    // The result is built from data_dir as given, not from the canonical root.
    return out + std::string(name);
}

}  // namespace tn
