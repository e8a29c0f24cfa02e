/*
 * Keeps the allowed programs' names and paths as two lists paired by index, and finds the
 * application menu folders for the shortcut tree. Adding derives a name from the picked file,
 * refuses a name already listed, stores a shell link's target instead of the link when it
 * resolves, and appends to both lists at the same index. Removing erases that index from both.
 */
#include "programs/allowed_programs.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "common/ascii_fold.h"
#include "platform/shortcuts/shell_links.h"

namespace tn {

namespace {

bool isFolder(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string programName(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    static constexpr std::array<std::string_view, 5> kEndings = {".exe", ".lnk", ".com", ".bat", ".desktop"};
    for (const std::string_view ending : kEndings) {
        // Only the first matching ending goes, and only when something is left: "Game.EXE" gives
        // "Game", while ".exe" alone stays ".exe".
        if (file.size() > ending.size() && endsWithIgnoringAsciiCase(file, ending)) {
            file.remove_suffix(ending.size());
            break;
        }
    }
    return std::string(file);
}

std::string resolveShortcut(IShellLinks& links, const std::string& path) {
    if (const auto target = links.resolve(path)) return target->path;
    return {};
}

AllowedPrograms::AddResult AllowedPrograms::add(const std::string& picked_path, IShellLinks& links) {
    const std::string name = programName(picked_path);
    if (name.empty()) return {};
    for (const std::string_view listed : names_) {
        // Duplicates are found ignoring ASCII case: "firefox" matches a listed "Firefox".
        if (equalIgnoringAsciiCase(listed, name)) return {false, "Item \"" + name + "\" already exists"};
    }
    std::string stored = picked_path;
    if (shortcutFormat(picked_path) == ShortcutFormat::ShellLink) {
        const std::string target = resolveShortcut(links, picked_path);
        // A link that does not resolve is stored as the picked path.
        if (!target.empty()) stored = target;
    }
    const std::size_t at = count();
    names_.insert(at, name);
    paths_.insert(at, stored);
    return {true, {}};
}

void AllowedPrograms::remove(std::optional<std::size_t> index) {
    // No index, or one past the end, removes nothing.
    if (!index || *index >= count()) return;
    paths_.erase(*index);
    names_.erase(*index);
}

bool shortcutTreeAdmits(std::string_view file_name, bool is_folder) {
    return is_folder || shortcutFormat(file_name) != ShortcutFormat::None;
}

std::vector<std::string> programMenuFolders() {
    std::vector<std::string> candidates;
    const char* data_home = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (data_home && *data_home) {
        candidates.push_back(std::string(data_home) + "/applications");
    } else if (home && *home) {
        candidates.push_back(std::string(home) + "/.local/share/applications");
    }
    const char* data_dirs = std::getenv("XDG_DATA_DIRS");
    std::string_view dirs = data_dirs && *data_dirs ? data_dirs : "/usr/local/share:/usr/share";
    // The user's folder comes first, then each listed system folder in order; empty segments
    // between colons are skipped.
    while (!dirs.empty()) {
        const std::size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        if (!dir.empty()) candidates.push_back(std::string(dir) + "/applications");
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    }
    std::vector<std::string> folders;
    for (std::string& folder : candidates) {
        // Only existing folders are kept, each once at its first place: "/usr/share:/usr/share"
        // yields one "/usr/share/applications".
        if (isFolder(folder) && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    }
    return folders;
}

}  // namespace tn
