#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "snapshot/thumb.h"
#include "websites/site_record.h"

namespace tn {

// What the add-website form decides without a window: which keys may type a title, whether a title
// can name a site's picture, the size of a capture's thumbnail, and the storing of a new site.

// The most characters the title field takes, typed or pasted.
inline constexpr int kTitleMaxLength = 25;
// The size the capture browser draws a page at.
inline constexpr int kCaptureWidth = 800;
inline constexpr int kCaptureHeight = 1060;

// Whether a typed character may go into a title: backspace, blank, ! " $ & ( ) @ and the letters
// A to Z and a to z. Everything else is dropped, digits and control characters included (so that
// Ctrl+V, which types a control character, does not paste). Pasted text is not filtered.
bool titleKeyAccepted(char32_t c);
// What a title may hold, said to the parent while typing.
inline constexpr const char* kTitleCharacters = "letters, blanks and ! \" $ & ( ) @";

// Why a title cannot be a new site's title, or nullopt when it can. The title names the site's
// picture (title + ".jpg" inside "files/links/"), so it must be a safe single file name there: no
// "/", no backslash, no "..", no control character (line breaks would also split the site list),
// and short enough for a file name. It must not hold "#|" either: a title holding the site list's
// separator would shift its pieces into the link and picture fields at the next start. An empty
// title is allowed (the picture is then ".jpg"). The message is a whole sentence for the parent.
std::optional<std::string> titleProblem(std::string_view title);

// The picture of a site added with the form: data_dir + "files/links/" + title + ".jpg".
std::string sitePicturePath(const std::string& data_dir, std::string_view title);

// The box a picture's thumbnail is made for: a picture higher than wide is scaled to 160 high,
// any other to 120 wide, each side rounded to the nearest whole number, halves to even. An
// 800 x 1060 capture gives 121 x 160.
struct BoxSize {
    int width = 0;
    int height = 0;
    bool operator==(const BoxSize&) const = default;
};
BoxSize thumbnailBox(int width, int height);

struct SnapshotOutcome {
    bool added = false;
    std::string message;  // why nothing was added; empty when the site was added
};

// Adds a site from a captured page: takes the blanks off both ends of the title (a blank at the end
// of a file name is invisible, and a picture "Kids .jpg" looks like "Kids.jpg"), checks it (titleProblem),
// compresses the capture as a JPEG with default settings, makes its thumbnail (thumbnailBox,
// MakeThumbnailFromCopy on white), and writes that thumbnail to sitePicturePath(data_dir, title) atomically,
// creating "files/links/" when it is missing. Only when the picture is on disk are the title, link and title
// + ".jpg" appended to the column lists. The full-size capture never reaches the disk.
//
// Any failure (an unusable title, a capture with no pixels, a picture that cannot be written: a full
// disk, a read-only folder) adds nothing, leaves an older picture of the same name as it was, and
// says why in the outcome's message.
SnapshotOutcome addSiteSnapshot(const std::string& data_dir, std::string_view title, std::string_view link,
                                const Bitmap24& capture, SiteColumns& sites, IFileSystem& files);

}  // namespace tn
