/*
 * Converts site records between one line with fields joined by kSiteSeparator and three parallel
 * columns of titles, links and thumbnails. joinSiteRecord and splitSiteRecord are inverses, and
 * linkPicturePath resolves a thumbnail name to a file under the data directory.
 */
#include "websites/site_record.h"

#include <sys/stat.h>

#include <algorithm>

namespace tn {

std::string joinSiteRecord(std::string_view title, std::string_view link, std::string_view thumbnail) {
    std::string line;
    line.reserve(title.size() + link.size() + thumbnail.size() + 3 * kSiteSeparator.size());
    line.append(title).append(kSiteSeparator).append(link).append(kSiteSeparator).append(thumbnail);
    // A record ending in a separator splits into two fields and is no site, so a site without a
    // picture gets one separator more: it then reads back as the same three fields.
    if (thumbnail.empty()) line.append(kSiteSeparator);
    return line;
}

// Each separator becomes a newline and TextList splits the lines; fields past the third are
// ignored. With separator S, "TSLSS" gives "T\nL\n\n": three fields, the last empty, whereas
// "TSLS" gives only two and returns nothing.
std::optional<SiteRecord> splitSiteRecord(std::string_view line) {
    std::string text;
    text.reserve(line.size());
    for (std::size_t pos = 0;;) {
        const std::size_t hit = line.find(kSiteSeparator, pos);
        if (hit == std::string_view::npos) {
            text.append(line.substr(pos));
            break;
        }
        text.append(line.substr(pos, hit - pos)).push_back('\n');
        pos = hit + kSiteSeparator.size();
    }
    const TextList fields = TextList::fromText(std::move(text));
    if (fields.size() < 3) return std::nullopt;
    return SiteRecord{std::string(fields[0]), std::string(fields[1]), std::string(fields[2])};
}

std::optional<std::string> linkPicturePath(const std::string& data_dir, std::string_view name) {
    // Empty, ".", "..", or any name holding '/' or a null byte is refused, so the name stays a
    // single entry of files/links.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\0", 2)) != name.npos)
        return std::nullopt;
    // data_dir is joined as it stands, so it must end with a path separator.
    std::string path = data_dir + "files/links/";
    path.append(name);
    struct stat st {};
    // Only an existing regular file counts; directories and missing files give nothing.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return path;
}

void splitSiteRecords(const TextList& records, SiteColumns& columns) {
    for (auto line : records) {
        // Lines that do not give three fields are skipped, so the three columns stay the same
        // length.
        if (auto site = splitSiteRecord(line)) {
            columns.titles.append(site->title);
            columns.links.append(site->link);
            columns.thumbnails.append(site->thumbnail);
        }
    }
}

TextList joinSiteRecords(const SiteColumns& columns) {
    TextList records;
    // Only as many records as the shortest column; entries past it in longer columns are dropped.
    const std::size_t n = std::min({columns.titles.size(), columns.links.size(), columns.thumbnails.size()});
    for (std::size_t i = 0; i < n; ++i) {
        records.append(joinSiteRecord(columns.titles[i], columns.links[i], columns.thumbnails[i]));
    }
    return records;
}

}  // namespace tn
