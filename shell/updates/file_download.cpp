#include "updates/file_download.h"

namespace tn {

FileDownload::FileDownload(std::string target_path, IFileSystem& files)
    : target_(std::move(target_path)), files_(files) {}

bool FileDownload::write(std::string_view bytes) {
    if (!replacement_) replacement_ = files_.replaceFile(target_);
    // A replacement reports a failed write only at commit: the error comes back from finish().
    replacement_->write(bytes);
    return true;
}

std::error_code FileDownload::finish(bool complete) {
    if (!complete) {
        replacement_.reset();  // discards the temporary; the target stays as it was
        return {};
    }
    if (!replacement_) replacement_ = files_.replaceFile(target_);
    const std::error_code ec = replacement_->commit();
    published_ = !ec;
    error_ = ec;
    replacement_.reset();
    return ec;
}

HttpRequest fileDownloadRequest(std::string url, std::string target_path, std::int64_t max_bytes,
                                IFileSystem& files) {
    HttpRequest request;
    request.url = std::move(url);
    request.max_bytes = max_bytes;
    request.sink = std::make_shared<FileDownload>(std::move(target_path), files);
    return request;
}

}  // namespace tn
