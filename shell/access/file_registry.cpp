/*
 * Keeps registry values as text lines in per-key folders below two root folders, one for the
 * machine and one for the user. A key path is split into folder names by keyParts and resolved one
 * folder at a time, exact name first and else case-insensitively; makeKeyFolder also creates what
 * is missing. Reads parse every line of the key's values file and keep the last line of a matching
 * name. Writes rebuild the whole line list, keep the lines they cannot parse, and replace the file
 * through writeFileAtomically. escape and unescape undo each other, so names and strings of any
 * bytes survive a write and a read.
 */
#include "access/file_registry.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "common/ascii_fold.h"
#include "core/atomic_file.h"

namespace tn {

namespace {

// keyParts refuses this name as a key part in any case, so no key folder can collide with a values
// file.
constexpr std::string_view kValuesFile = "values";

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folders of a key path, or nullopt when a part could leave the root or collide with a values
// file.
std::optional<std::vector<std::string>> keyParts(const std::string& key) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The loop runs until start passes the end, so the last part is taken even without a trailing
    // backslash: "SOFTWARE\TN" gives SOFTWARE then TN, and an empty key gives no parts, which
    // names the root itself.
    while (start <= key.size()) {
        std::size_t end = key.find('\\', start);
        if (end == std::string::npos) end = key.size();
        std::string part = key.substr(start, end - start);
        start = end + 1;
        // Empty parts, from doubled, leading or trailing backslashes, are skipped rather than
        // refused.
        if (part.empty()) continue;
        // The two-byte string_view makes the search cover the NUL byte too; a plain C string
        // literal would end before it.
        if (part == "." || part == ".." || equalIgnoringAsciiCase(part, kValuesFile) ||
            part.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
            return std::nullopt;
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

// The entry of folder whose name is part, exactly or else case-insensitively; nullopt when none
// is a folder.
std::optional<std::string> findFolder(const std::string& folder, const std::string& part) {
    const std::string exact = folder + "/" + part;
    // An exact match is taken without listing the folder, so a key spelled as on disk costs one
    // stat.
    if (isDirectory(exact)) return exact;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!equalIgnoringAsciiCase(name, part)) continue;
        // Only a name smaller in byte order than the best so far is checked, so the smallest
        // matching folder wins whatever order readdir gives.
        if (best && name >= *best) continue;
        if (isDirectory(folder + "/" + std::string(name))) best = std::string(name);
    }
    ::closedir(dir);
    if (!best) return std::nullopt;
    return folder + "/" + *best;
}

// The root itself must be an existing folder; any part that matches no folder makes the whole key
// absent.
std::optional<std::string> findKeyFolder(const std::string& root, const std::string& key) {
    const auto parts = keyParts(key);
    if (root.empty() || !parts || !isDirectory(root)) return std::nullopt;
    std::string folder = root;
    for (const auto& part : *parts) {
        auto next = findFolder(folder, part);
        if (!next) return std::nullopt;
        folder = std::move(*next);
    }
    return folder;
}

// Creates the root and the key's missing folders.
std::optional<std::string> makeKeyFolder(const std::string& root, const std::string& key) {
    const auto parts = keyParts(key);
    if (root.empty() || !parts) return std::nullopt;
    // The root's own parents (~/.config, ...) may be missing on a fresh account.
    for (std::size_t slash = root.find('/', 1); slash != std::string::npos; slash = root.find('/', slash + 1))
        ::mkdir(root.substr(0, slash).c_str(), 0755);
    ::mkdir(root.c_str(), 0755);
    // The mkdir results above are ignored; only this check decides whether the root can be used.
    if (!isDirectory(root)) return std::nullopt;
    std::string folder = root;
    for (const auto& part : *parts) {
        // An existing folder of any case is reused, so writing "Software\TN" where "SOFTWARE"
        // exists adds no second folder.
        if (auto next = findFolder(folder, part)) {
            folder = std::move(*next);
            continue;
        }
        folder += "/" + part;
        // EEXIST is accepted only when a folder now stands there, e.g. one made between the lookup
        // and this mkdir; a file of that name fails the write.
        if (::mkdir(folder.c_str(), 0755) != 0 && !(errno == EEXIST && isDirectory(folder)))
            return std::nullopt;
    }
    return folder;
}

// Gives 0 to 15 for a hex digit of either case and -1 otherwise; parseDword also uses it to refuse
// a leading sign or space.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = asciiLower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A double backslash gives one backslash and "\xHH" gives one byte; any other backslash, a
// trailing one, or "\x" without two hex digits makes the whole text invalid. "a\x3Db" gives "a=b",
// "a\q" gives nullopt.
std::optional<std::string> unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            i += 1;
            continue;
        }
        // i + 3 < size requires both digits to be present: for "\x41" alone, i is 0 and the size
        // is 4.
        if (i + 3 < text.size() && text[i + 1] == 'x') {
            const int hi = hexDigit(text[i + 2]);
            const int lo = hexDigit(text[i + 3]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 3;
            continue;
        }
        return std::nullopt;
    }
    return out;
}

// Uppercase hex is written, though unescape takes either case. In a name, "=" would end it early
// and a leading "#" would make the line a comment, so "#a=b" becomes "\x23a\x3Db"; data needs
// neither, since only the first "=" splits the line.
std::string escape(std::string_view text, bool is_name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte >= 0x7F || (is_name && (byte == '=' || (i == 0 && byte == '#')))) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

// Takes decimal, or "0x" or "0X" and one to eight hex digits, so a hex value always fits 32 bits,
// and the whole text must be consumed: "0x1F" gives 31, while "4294967296" overflows and "0x"
// alone leaves text over, both nullopt.
std::optional<std::uint32_t> parseDword(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && asciiLower(text[1]) == 'x') {
        text.remove_prefix(2);
        if (text.size() > 8) return std::nullopt;
        base = 16;
    }
    // from_chars accepts no sign for unsigned types, but check the first byte all the same.
    if (text.empty() || hexDigit(text[0]) < 0) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

enum class Type { String, Dword };

// text is filled only for String, number only for Dword.
struct Parsed {
    std::string name;
    Type type;
    std::string text;
    std::uint32_t number = 0;
};

// Splits at the first raw "=", then at the first ":" after it; the type matches
// case-insensitively. Comments, blank lines and malformed lines all give nullopt alike.
std::optional<Parsed> parseLine(std::string_view line) {
    if (line.empty() || line.front() == '#') return std::nullopt;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    auto name = unescape(line.substr(0, eq));
    if (!name) return std::nullopt;
    std::string_view rest = line.substr(eq + 1);
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view type = rest.substr(0, colon);
    const std::string_view data = rest.substr(colon + 1);
    Parsed parsed{std::move(*name), Type::String, {}, 0};
    if (equalIgnoringAsciiCase(type, "sz")) {
        auto text = unescape(data);
        if (!text) return std::nullopt;
        parsed.text = std::move(*text);
    } else if (equalIgnoringAsciiCase(type, "dword")) {
        auto number = parseDword(data);
        if (!number) return std::nullopt;
        parsed.type = Type::Dword;
        parsed.number = *number;
    } else {
        return std::nullopt;
    }
    return parsed;
}

// The lines of a values file, without their line ends. A missing or unreadable file has none.
std::vector<std::string> readLines(const std::string& path, IFileSystem& files) {
    std::string text;
    std::vector<std::string> lines;
    if (!readWholeFile(path, text, files)) return lines;
    std::size_t start = 0;
    // A final LF ends the loop without adding an empty line, while blank lines in between stay as
    // empty strings so a rewrite keeps them.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Dropping the CR makes CR LF files read like LF ones; they are written back with LF only.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// A line that does not parse never matches, so put and deleteValue leave it in place.
bool nameIs(const std::string& line, const std::string& name) {
    const auto parsed = parseLine(line);
    return parsed && equalIgnoringAsciiCase(parsed->name, name);
}

// Every line gets an LF, so the file always ends with one, and an empty list writes an empty file.
bool writeLines(const std::string& path, const std::vector<std::string>& lines, IFileSystem& files) {
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += '\n';
    }
    return !writeFileAtomically(path, text, files);
}

// HOME wins when set and non-empty, then the password database; empty when neither gives one.
std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

// An empty variable counts as unset.
std::string fromVariable(const char* variable, std::string fallback) {
    if (const char* value = std::getenv(variable); value && *value) return value;
    return fallback;
}

}  // namespace

// Wraps the parsed line so the header can declare Value without the file-local Parsed type.
struct FileRegistry::Value {
    Parsed parsed;
};

// Both parts go through escape, so a value holding a newline still stays on one line.
std::string registryStringLine(const std::string& name, const std::string& value) {
    return escape(name, true) + "=sz:" + escape(value, false);
}

std::string registryDwordLine(const std::string& name, std::uint32_t value) {
    return escape(name, true) + "=dword:" + std::to_string(value);
}

FileRegistry::FileRegistry(std::string machine_root, std::string user_root, IFileSystem& files)
    : machine_(std::move(machine_root)), user_(std::move(user_root)), files_(files) {}

std::string FileRegistry::defaultMachineRoot() {
    return "/etc/tumblenest/registry";
}

std::string FileRegistry::defaultUserRoot() {
    std::string config;
    // A relative or empty XDG_CONFIG_HOME falls back to HOME.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        config = xdg;
    } else {
        const std::string home = homeFolder();
        // With no home folder the user root is empty, and every lookup and write under it fails.
        if (home.empty()) return {};
        config = home + "/.config";
    }
    return config + "/tumblenest/registry";
}

FileRegistry FileRegistry::fromEnvironment(IFileSystem& files) {
    return FileRegistry(fromVariable("TUMBLENEST_REGISTRY_MACHINE", defaultMachineRoot()),
                        fromVariable("TUMBLENEST_REGISTRY_USER", defaultUserRoot()), files);
}

std::optional<FileRegistry::Value> FileRegistry::find(Root root, const std::string& key,
                                                      const std::string& name) {
    // A missing key folder means the value is absent, and no file is read.
    const auto folder = findKeyFolder(rootFolder(root), key);
    if (!folder) return std::nullopt;
    std::optional<Value> found;
    // Every line is read and a later match replaces an earlier one, so the last line of the name
    // wins, whatever case it is spelled in.
    for (const auto& line : readLines(*folder + "/" + std::string(kValuesFile), files_)) {
        auto parsed = parseLine(line);
        if (parsed && equalIgnoringAsciiCase(parsed->name, name)) found = Value{std::move(*parsed)};
    }
    return found;
}

std::optional<std::string> FileRegistry::readString(Root root, const std::string& key,
                                                    const std::string& name) {
    auto value = find(root, key, name);
    // A Dword stored under the name reads as absent here; it is not converted.
    if (!value || value->parsed.type != Type::String) return std::nullopt;
    return std::move(value->parsed.text);
}

std::optional<std::uint32_t> FileRegistry::readDword(Root root, const std::string& key,
                                                     const std::string& name) {
    const auto value = find(root, key, name);
    if (!value || value->parsed.type != Type::Dword) return std::nullopt;
    return value->parsed.number;
}

bool FileRegistry::put(Root root, const std::string& key, const std::string& name, const std::string& line,
                       bool create_key) {
    // With create_key false the key must already exist; with true its folders and the root's are
    // made.
    const auto folder =
        create_key ? makeKeyFolder(rootFolder(root), key) : findKeyFolder(rootFolder(root), key);
    if (!folder) return false;
    const std::string path = *folder + "/" + std::string(kValuesFile);
    // The new line takes the place of the first line of that name; later ones would shadow it.
    std::vector<std::string> lines;
    bool placed = false;
    // A missing file reads as no lines, so the first write creates it with just this line. Over
    // "a=sz:1", "b=dword:2", "A=sz:3", putting "a" gives the new line and then b; the A line is
    // dropped.
    for (auto& existing : readLines(path, files_)) {
        if (!nameIs(existing, name)) {
            lines.push_back(std::move(existing));
        } else if (!placed) {
            lines.push_back(line);
            placed = true;
        }
    }
    // With no line of that name, the new one goes at the end.
    if (!placed) lines.push_back(line);
    return writeLines(path, lines, files_);
}

bool FileRegistry::writeDword(Root root, const std::string& key, const std::string& name, std::uint32_t value,
                              bool create_key) {
    return put(root, key, name, registryDwordLine(name, value), create_key);
}

bool FileRegistry::writeString(Root root, const std::string& key, const std::string& name,
                               const std::string& value, bool create_key) {
    return put(root, key, name, registryStringLine(name, value), create_key);
}

bool FileRegistry::deleteValue(Root root, const std::string& key, const std::string& name) {
    const auto folder = findKeyFolder(rootFolder(root), key);
    if (!folder) return false;
    const std::string path = *folder + "/" + std::string(kValuesFile);
    std::vector<std::string> lines = readLines(path, files_);
    const auto kept =
        std::remove_if(lines.begin(), lines.end(), [&](const std::string& l) { return nameIs(l, name); });
    // When no line had the name, the file is left untouched and false is returned.
    if (kept == lines.end()) return false;
    lines.erase(kept, lines.end());
    return writeLines(path, lines, files_);
}

bool FileRegistry::keyExists(Root root, const std::string& key) {
    // Only the folder is checked, so a key with no values file still exists.
    return findKeyFolder(rootFolder(root), key).has_value();
}

}  // namespace tn
