/*
 * Vets titles for sites added from a captured page and stores each capture's thumbnail.
 * titleKeyAccepted filters single typed characters, while titleProblem vets a whole title, since
 * that title names the picture file sitePicturePath builds. addSiteSnapshot trims the title,
 * checks it, compresses the capture, shrinks it to the thumbnailBox size and writes it atomically.
 * Only after that write does it append to the three column lists, so any failure leaves them
 * untouched.
 */
#include "snapshot/site_snapshot.h"

#include <cmath>

#include "core/atomic_file.h"

namespace tn {

namespace {

// The longest name a file may have on the file systems the shell runs on (NAME_MAX), in bytes.
constexpr std::size_t kLongestFileName = 255;
constexpr std::string_view kPictureExtension = ".jpg";

bool isControl(unsigned char c) {
    // With 0x7F this covers every ASCII control byte; bytes of multi-byte UTF-8 characters are
    // 0x80 and up, so they pass.
    return c < 0x20 || c == 0x7F;
}

std::string refusal(std::string_view reason) {
    return "This title can not be used, because it names the site's picture file and " + std::string(reason) +
           ". Please choose another title.";
}

}  // namespace

bool titleKeyAccepted(char32_t c) {
    switch (c) {
        // Backspace is kept so deleting still works through the key filter.
        case U'\b':
        case U' ':
        case U'!':
        case U'"':
        case U'$':
        case U'&':
        case U'(':
        case U')':
        case U'@':
            return true;
        default:
            return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
    }
}

std::optional<std::string> titleProblem(std::string_view title) {
    for (const char c : title) {
        if (isControl(static_cast<unsigned char>(c))) return refusal("it holds a control character");
    }
    if (title.find('/') != std::string_view::npos) return refusal("it holds \"/\"");
    if (title.find('\\') != std::string_view::npos) return refusal("it holds a backslash");
    // Refused anywhere in the title, so "a..b" fails too, not only a title equal to "..".
    if (title.find("..") != std::string_view::npos) return refusal("it holds \"..\"");
    if (title.find("#|") != std::string_view::npos)
        return refusal("it holds \"#|\", which separates the fields of the site list");
    // Counted in bytes: with the 4-byte ".jpg" a title of up to 251 bytes passes, and a multi-byte
    // letter counts several.
    if (title.size() + kPictureExtension.size() > kLongestFileName) return refusal("it is too long");
    return std::nullopt;
}

std::string sitePicturePath(const std::string& data_dir, std::string_view title) {
    std::string path = data_dir + "files/links/";
    path += title;
    path += kPictureExtension;
    return path;
}

BoxSize thumbnailBox(int width, int height) {
    // 800 x 1060 is higher than wide, so scale is 160/1060 and the width is 800 * 0.1509, about
    // 120.75, which rounds to 121; a square picture takes the 120-wide branch.
    const double scale = height > width ? 160.0 / height : 120.0 / width;
    // nearbyint rounds in the default mode: to nearest, halves to even.
    return BoxSize{static_cast<int>(std::nearbyint(width * scale)),
                   static_cast<int>(std::nearbyint(height * scale))};
}

SnapshotOutcome addSiteSnapshot(const std::string& data_dir, std::string_view title, std::string_view link,
                                const Bitmap24& capture, SiteColumns& sites, IFileSystem& files) {
    // Trimmed before the check, so the picture name and the list entries share one form; an
    // all-blank title becomes empty, which titleProblem allows.
    while (!title.empty() && title.front() == ' ')
        title.remove_prefix(1);
    while (!title.empty() && title.back() == ' ')
        title.remove_suffix(1);
    if (auto problem = titleProblem(title)) return {false, *problem};
    if (capture.width() <= 0 || capture.height() <= 0)
        return {false, "The page could not be drawn, so no website was added."};

    // The full-size picture stays in memory: the thumbnail is made from its compressed form, as it
    // would be from the file, and only the thumbnail is written.
    std::string error;
    const JpegImage page = JpegImage::fromBytes(EncodeJpeg(capture, &error), &error);
    Bitmap24 thumbnail;
    // No box is computed for an empty picture, where a zero side would divide by zero.
    const BoxSize box = page.empty() ? BoxSize{} : thumbnailBox(page.fullWidth(), page.fullHeight());
    if (page.empty() ||
        !MakeThumbnailFromCopy(page, box.width, box.height, Rgb{255, 255, 255}, thumbnail, &error)) {
        return {false, "The picture of the page could not be made (" + error + "), so no website was added."};
    }
    const std::string picture = EncodeJpeg(thumbnail, &error);
    if (picture.empty())
        return {false, "The picture of the page could not be made (" + error + "), so no website was added."};

    const std::string path = sitePicturePath(data_dir, title);
    std::error_code failure = files.makeFolder(data_dir + "files/links");
    if (!failure) failure = writeFileAtomically(path, picture, files);
    if (failure) {
        return {false, "The picture \"" + path + "\" could not be written (" + failure.message() +
                           "), so no website was added."};
    }
    // The thumbnail column gets the file name inside "files/links/", not the full path.
    sites.titles.append(title);
    sites.links.append(link);
    sites.thumbnails.append(std::string(title) + std::string(kPictureExtension));
    return {true, {}};
}

}  // namespace tn
