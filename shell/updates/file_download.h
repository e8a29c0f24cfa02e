#pragma once

#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/network.h"

namespace tn {

// A download straight into a file, with memory that stays flat whatever the file's size: the body is
// streamed into a hidden temporary file in the target's folder (IFileSystem::replaceFile) and
// renamed over the target only when the whole body arrived with a success status. A failed, cut
// short, over-long or cancelled download leaves the old file as it was and no temporary behind. The
// target's folder must exist. The temporary is started by the first byte (or by the end of a
// complete empty body), so a refused request never touches the disk.
class FileDownload final : public IBodySink {
public:
    explicit FileDownload(std::string target_path, IFileSystem& files);

    bool write(std::string_view bytes) override;
    std::error_code finish(bool complete) override;

    const std::string& target() const { return target_; }
    // After the transfer's done event: whether the new file is in place, and why not when the file
    // could not be stored (empty when it was, or when the transfer itself failed).
    bool published() const { return published_; }
    std::error_code error() const { return error_; }

private:
    std::string target_;
    IFileSystem& files_;
    std::unique_ptr<IFileReplacement> replacement_;
    bool published_ = false;
    std::error_code error_;
};

// A GET of url into target_path through a FileDownload (max_bytes caps the file).
HttpRequest fileDownloadRequest(std::string url, std::string target_path, std::int64_t max_bytes,
                                IFileSystem& files);

}  // namespace tn
