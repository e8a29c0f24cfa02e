#pragma once

#include <string>
#include <string_view>

namespace tn {

// Which addresses an embedded browser may open at all, before the block list is consulted.
//
// Web addresses (http, https) and the inert schemes pages use for their own content (about, data,
// blob) pass. Every other scheme (view-source, chrome, ftp, javascript, …) is refused.
//
// A local file passes only when a local page needs it to show itself. The data directory also holds
// the parent's settings (with the scrambled password), the blocked list and its index and edit
// records, the program lists, the executables and the update's temporaries, none of which a page may
// read: it could show them to the child or send them out. So local files are allowed by an
// allow-list, never by a deny-list of names:
//   - "Activities/…": any file of the activities (pages, pictures, sounds, their data);
//   - "files/…" and "Skins/…": only what a page shows — pages (.htm, .html), pictures (.jpg, .jpeg,
//     .png, .gif, .bmp, .webp, .avif, .svg, .ico), style sheets (.css), scripts (.js) and fonts (.woff,
//     .woff2, .ttf, .otf), letter case ignored;
//   - nothing else: not the folder itself nor its other files and folders, no ".ini" file anywhere,
//     no hidden name (a segment starting with "."), and never a directory (no listings) or anything
//     but a regular file (a missing file passes by its name: it has nothing to read).
// Both the path as named (after "." and ".." segments and percent escapes) and the path after
// symbolic links are resolved must pass, so a link can neither lead out of the data directory nor
// give a refused file an allowed name.
class AddressPolicy {
public:
    // data_dir: the data directory, with or without a trailing "/".
    explicit AddressPolicy(const std::string& data_dir);

    bool allows(std::string_view url) const;

    // The local path a "file:" address names ("file:///a/b%20c" → "/a/b c"), or empty when the
    // address is not a local file address (another host, a relative form).
    static std::string localPath(std::string_view url);

private:
    // Whether a page may read the file at path (absolute, normalized) by its place and name.
    bool pageMayRead(const std::string& path) const;

    std::string root_;  // canonical data directory, ending in "/"
};

// Removes "." and ".." segments and repeated "/" from an absolute path without touching the disk.
std::string normalizePath(std::string_view absolute_path);

}  // namespace tn
