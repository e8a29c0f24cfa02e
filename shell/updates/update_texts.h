#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "common/ascii_fold.h"
#include "common/executable_check.h"
#include "core/text_list.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace tn {

// The update server's text files, the version stamps and the rules the checks decide by.

// A fetched text file as the server's format has it: lines end at CR LF only (a lone CR or LF stays
// inside its line), and a CR LF after the last line gives one more, empty, line. An empty text has
// no lines.
TextList splitServerText(std::string_view text);

// A stamp ("yyyymmddhhnn", read as a signed 64-bit decimal: an optional sign and digits only).
std::optional<std::int64_t> parseStamp(std::string_view text);
// The local time as a stamp: "yyyymmddhhnn".
std::string formatStamp(const std::tm& local_time);
// The clock's time now, in the local time zone, as a stamp.
std::string currentStamp(const IClock& clock);

// The automatic check's rule on the numbers, not on elapsed time: due when now minus the last check
// is more than 30000 (a day counts 10000, an hour 100, a minute 1; a change of month or year makes
// the difference far larger). A last-check line that is not a number counts as never checked, so
// the check runs and writes a valid stamp in its place.
bool automaticCheckDue(std::string_view now_stamp, std::string_view last_check_line);

// The updater's own test of a new executable (common/executable_check.h): a file the engine offers
// for the swap is one the updater will take.
[[nodiscard]] inline bool isElfExecutableForThisMachine(std::string_view bytes) {
    return isExecutableForThisMachine(bytes);
}
inline constexpr std::size_t kElfHeaderPrefix = kExecutableHeaderSize;

// Whether text can be the server base address: "http://" or "https://" (letter case ignored), a host,
// and a final "/" (every server file name is appended to it as it stands); no blanks or control bytes.
bool isUpdateServerAddress(std::string_view text);

// Letter case ignored for ASCII letters only (the lists compare names this way).
inline bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return equalIgnoringAsciiCase(a, b);
}
bool containsIgnoringCase(const TextList& list, std::string_view entry);

// "restart.ini" as the shell hands it to the updater (RestartFile::forSwap).
std::string restartFileText(bool start_shell_again);

// Replaces "restart.ini" in data_dir (ending with "/") with restartFileText(start_shell_again).
[[nodiscard]] std::error_code writeRestartFile(const std::string& data_dir, bool start_shell_again,
                                               IFileSystem& files);

}  // namespace tn
