#include "updates/blacklist_update.h"

#include "updates/blocked_merge.h"

namespace tn {

// The fetched file, gathered as it streams in (the client's cap bounds it); only a complete one is
// kept. Written on the client's thread, read on the owner's after the done event.
class BlacklistUpdate::Buffer final : public IBodySink {
public:
    bool write(std::string_view bytes) override {
        text.append(bytes);
        return true;
    }
    std::error_code finish(bool complete) override {
        if (!complete) std::string().swap(text);
        return {};
    }
    std::string text;
};

BlacklistUpdate::BlacklistUpdate(Lists lists, IHttpClient& http, const Settings& settings, Listener& listener)
    : lists_(lists), http_(http), settings_(settings), listener_(listener) {}

BlacklistUpdate::~BlacklistUpdate() {
    if (transfer_ != 0) http_.cancel(transfer_);
}

void BlacklistUpdate::UpdateBlackListButtonClick() {
    if (running()) return;
    buffer_ = std::make_shared<Buffer>();
    HttpRequest request;
    request.url = std::string(settings_.line(setting::kServerBaseAddress)) + kServerBlacklistName;
    request.max_bytes = kBlacklistCap;
    request.sink = buffer_;
    HttpEvents events;
    events.done = [this](const HttpResult& result) { finished(result.ok()); };
    transfer_ = http_.start(std::move(request), std::move(events));
}

void BlacklistUpdate::finished(bool ok) {
    transfer_ = 0;
    const std::shared_ptr<Buffer> buffer = std::move(buffer_);
    if (!ok) return;
    const TextList fetched = TextList::fromText(std::move(buffer->text));
    const std::size_t added = mergeBlockedEntries(lists_.blocked, lists_.unblocked, fetched);
    listener_.blockedListMerged(added);
}

}  // namespace tn
