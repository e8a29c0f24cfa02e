/*
 * Picks a shortcut's format from its file name's ending, then sends reading to the matching parser
 * and writing to the matching builder, with all file access going through the injected file
 * system. create builds the bytes before touching the file, so a target the format cannot hold
 * leaves any existing file as it was.
 */
#include "platform/shortcuts/shell_links.h"

#include <algorithm>
#include <cstddef>

#include "common/ascii_fold.h"
#include "platform/shortcuts/shell_link_format.h"

namespace tn {
namespace {

constexpr std::string_view kShellLinkEnding = ".lnk";
constexpr std::string_view kDesktopEntryEnding = ".desktop";
// Shortcuts are small; a bigger file is not read at all.
constexpr std::size_t kLargestShortcut = 4 * 1024 * 1024;

// "Paint" for ".../Paint.desktop".
std::string entryName(std::string_view path) {
    // Called only for DesktopEntry paths, so the ending is always there to strip, in any case:
    // "/a/Paint.DESKTOP" gives "Paint".
    const std::size_t slash = path.rfind('/');
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    path.remove_suffix(kDesktopEntryEnding.size());
    return std::string(path);
}

}  // namespace

ShortcutFormat shortcutFormat(std::string_view path) {
    if (endsWithIgnoringAsciiCase(path, kShellLinkEnding)) return ShortcutFormat::ShellLink;
    if (endsWithIgnoringAsciiCase(path, kDesktopEntryEnding)) return ShortcutFormat::DesktopEntry;
    return ShortcutFormat::None;
}

std::optional<IShellLinks::Target> LinuxShellLinks::resolve(const std::string& shortcut_path) {
    const ShortcutFormat format = shortcutFormat(shortcut_path);
    if (format == ShortcutFormat::None) return std::nullopt;
    std::string bytes;
    // A true result from readFile counts as failure here.
    if (files_.readFile(shortcut_path, bytes, kLargestShortcut)) return std::nullopt;
    return format == ShortcutFormat::ShellLink ? parseShellLink(bytes) : parseDesktopEntry(bytes);
}

bool LinuxShellLinks::create(const std::string& shortcut_path, const Target& target) {
    std::optional<std::string> bytes;
    switch (shortcutFormat(shortcut_path)) {
        case ShortcutFormat::ShellLink:
            bytes = buildShellLink(target);
            break;
        case ShortcutFormat::DesktopEntry:
            bytes = buildDesktopEntry(target, entryName(shortcut_path));
            break;
        case ShortcutFormat::None:
            break;
    }
    if (!bytes) return false;
    const auto replacement = files_.replaceFile(shortcut_path);
    replacement->write(*bytes);
    // commit() is read the same way: false means the replacement was committed.
    return !replacement->commit();
}

}  // namespace tn
