#include "core/settings.h"

#include <charconv>
#include <stdexcept>

#include "core/atomic_file.h"
#include "core/list_file.h"

namespace tn {

std::optional<int> parseDecimal(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // from_chars would take the "-1" of "+-1".
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    int value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc{} || end != last) return std::nullopt;
    // from_chars takes "-" only as a sign in front of digits, so "-" alone is refused.
    return value;
}

void Settings::set(std::size_t n, std::string_view value) {
    if (n >= lines_.size()) throw std::out_of_range("settings line " + std::to_string(n) + " does not exist");
    lines_.set(n, value);
}

namespace {

// A value as a message quotes it: at most its first kQuotedValueBytes bytes, cut before a UTF-8
// sequence rather than through it, and "…" when something was left out. A message box lays its whole
// text out at once, and a value of megabytes would keep it busy for minutes.
constexpr std::size_t kQuotedValueBytes = 40;

std::string quotedValue(std::string_view value) {
    if (value.size() <= kQuotedValueBytes) return "\"" + std::string(value) + "\"";
    std::size_t cut = kQuotedValueBytes;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80)
        --cut;
    return "\"" + std::string(value.substr(0, cut)) + "\xE2\x80\xA6\"";
}

}  // namespace

std::optional<SettingsProblem> loadSettingsFile(const std::string& path, const std::string& display_path,
                                                Settings& out, IFileSystem& files) {
    TextList lines;
    std::error_code error;
    if (!loadListFile(path, lines, &error, files)) {
        // A refusal (a device, a named pipe, a file over the cap) is stated as it is; "missing" would
        // send the parent looking for a file that is there.
        const bool refused = error.category() == make_error_code(ReadRefusal::NotARegularFile).category();
        return SettingsProblem{"The settings file \"" + display_path + "\" " +
                                   (refused ? "cannot be read: it is " + error.message() + "."
                                            : "is missing or cannot be read (" + error.message() + ")."),
                               std::nullopt};
    }
    if (lines.size() < setting::kRequiredLines) {
        // The first missing line is the one at fault, counted from 1 as an editor shows it.
        return SettingsProblem{"The settings file \"" + display_path + "\" ends before line " +
                                   std::to_string(lines.size() + 1) + "; it must hold at least 25 lines.",
                               lines.size()};
    }
    const auto mustBeDecimal = [&](std::size_t n, const char* what) -> std::optional<SettingsProblem> {
        if (parseDecimal(lines[n])) return std::nullopt;
        return SettingsProblem{"The settings file \"" + display_path + "\", line " + std::to_string(n + 1) +
                                   " (" + what + "), must be a whole number but holds " +
                                   quotedValue(lines[n]) + ".",
                               n};
    };
    if (auto p = mustBeDecimal(setting::kVolumePosition, "volume position")) return p;
    if (isYes(lines[setting::kTimerAtEveryStart])) {
        if (auto p = mustBeDecimal(setting::kTimerLength, "play timer length")) return p;
    }
    if (!lines[setting::kProxyAddress].empty() && !lines[setting::kProxyPort].empty()) {
        if (auto p = mustBeDecimal(setting::kProxyPort, "proxy port")) return p;
    }
    out = Settings(std::move(lines));
    return std::nullopt;
}

}  // namespace tn
