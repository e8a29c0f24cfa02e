/*
 * Helpers for the update check: they split the server's CR LF text files into lines, turn the
 * clock's local time into a twelve-digit stamp and read stamps back as numbers, decide from two
 * stamps whether an automatic check is due, write the updater's restart file through the
 * file-system interface, and test a server base address. The functions share no state.
 */
#include "updates/update_texts.h"

#include "common/restart_file.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace tn {

TextList splitServerText(std::string_view text) {
    TextList lines;
    if (text.empty()) return lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find("\r\n", start);
        // Text after the last CR LF is the final line: "a\r\nb" gives "a", "b", and "a\r\n" gives
        // "a", "".
        if (end == std::string_view::npos) {
            lines.append(text.substr(start));
            return lines;
        }
        lines.append(text.substr(start, end - start));
        start = end + 2;
    }
}

std::optional<std::int64_t> parseStamp(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (const char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    // std::from_chars takes a leading '-' but not '+', so the '+' is dropped only after the digit
    // check; a value beyond the int64 range still fails through ec.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string formatStamp(const std::tm& t) {
    char buf[32];
    // tm_year counts from 1900 and tm_mon from 0; % 10000 keeps the year to four digits, so the
    // stamp stays twelve characters.
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d", (t.tm_year + 1900) % 10000, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min);
    return buf;
}

std::string currentStamp(const IClock& clock) {
    const auto now = static_cast<std::time_t>(clock.nowSeconds());
    std::tm local{};
    localtime_r(&now, &local);
    return formatStamp(local);
}

bool automaticCheckDue(std::string_view now_stamp, std::string_view last_check_line) {
    const auto now = parseStamp(now_stamp);
    // A now stamp that does not parse never starts a check.
    if (!now) return false;
    // A difference of exactly 30000 (three days to the minute within one month) is not due; 30001
    // is.
    const std::int64_t last = parseStamp(last_check_line).value_or(0);
    // Both are at most 12 digits: the difference cannot overflow.
    return *now - last > 30000;
}

bool containsIgnoringCase(const TextList& list, std::string_view entry) {
    for (const std::string_view line : list)
        if (equalIgnoringCase(line, entry)) return true;
    return false;
}

std::string restartFileText(bool start_shell_again) {
    return formatRestartFile(RestartFile::forSwap(start_shell_again));
}

}  // namespace tn

namespace tn {

std::error_code writeRestartFile(const std::string& data_dir, bool start_shell_again, IFileSystem& files) {
    auto replacement = files.replaceFile(data_dir + kRestartFile);
    // The error comes only from commit(), so the file is replaced only through that call.
    replacement->write(restartFileText(start_shell_again));
    return replacement->commit();
}

bool isUpdateServerAddress(std::string_view text) {
    std::string_view rest;
    for (const std::string_view scheme : {std::string_view("http://"), std::string_view("https://")})
        if (text.size() > scheme.size() && equalIgnoringCase(text.substr(0, scheme.size()), scheme))
            rest = text.substr(scheme.size());
    if (rest.empty() || rest.front() == '/' || text.back() != '/') return false;
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

}  // namespace tn
