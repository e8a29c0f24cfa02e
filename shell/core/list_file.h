#pragma once

#include <string>
#include <system_error>

#include "core/text_list.h"
#include "platform/files.h"

namespace tn {

// The one reader and the one writer of every list file and of the settings file.
//
// Reading: the whole file, split as TextList::fromText does (CR LF, CR or LF end a line; a NUL ends
// the text; a final line break adds no entry). Only a regular file of at most kLargestReadableFile
// bytes (1 GiB) is read; a device, a named pipe or a folder is refused without waiting or reading
// (see IFileSystem::readFile). Writing: every entry followed by CR LF, the file replaced atomically (see
// AtomicFile).

// Replaces list with the lines of the file. On failure (missing, unreadable, not a regular file, too
// large) the list is left empty, false is returned and, when error is given, it says why; callers of
// optional files simply ignore the result.
bool loadListFile(const std::string& path, TextList& list, std::error_code* error, IFileSystem& files);

// Replaces the file with the list. On failure the previous file is untouched and the error says why.
[[nodiscard]] std::error_code saveListFile(const std::string& path, const TextList& list, IFileSystem& files);

}  // namespace tn
