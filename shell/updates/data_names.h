#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tn {

// Names the update server hands out (additional files, activity folders and their files, pictures,
// packages, a program's path inside its package) are placed in the data directory. A hostile or broken
// server must not reach outside it, so such a name is used only when it passes this guard.

// The name's text alone: not empty, relative, no ".." part, no backslash, no NUL or other control
// byte (which also rules out line breaks that would corrupt a list file).
bool isPlainServerName(std::string_view name);

// data_dir joined with name when the name passes isPlainServerName and the joined path, with every
// symbolic link that already exists on the way followed, lies strictly inside data_dir; nullopt
// otherwise. A link on the way that points nowhere is refused too: writing through it would create
// whatever it points to. data_dir itself must exist.
std::optional<std::string> placeInDataDirectory(const std::string& data_dir, std::string_view name);

}  // namespace tn
