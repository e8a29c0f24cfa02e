/*
 * Stands in for the network client in tests: start() records each request with the headers and
 * proxy in force and queues it, and nothing runs until step() or runAll() takes transfers from the
 * front in order. step() looks up the scripted reply by exact URL. It feeds the body to the sink
 * or the result in pieces of piece bytes, with the real client's caps and error texts. cancel()
 * from inside a callback reaches the transfer being stepped through running_ and
 * running_cancelled_.
 */
#include "platform/doubles/scripted_http_client.h"

#include <algorithm>

#include "common/ascii_fold.h"

namespace tn {
namespace {

bool hasLineBreakOrNul(const std::string& text) {
    // The explicit length 3 keeps the NUL in the set; built from the literal alone, the string
    // would end before it.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

}  // namespace

std::vector<std::string> ScriptedHttpClient::urls() const {
    std::vector<std::string> out;
    for (const Call& call : calls_)
        out.push_back(call.url);
    return out;
}

void ScriptedHttpClient::setProxy(const std::string& host, int port) {
    proxy_host_ = host;
    proxy_port_ = port;
}

bool ScriptedHttpClient::setHeader(const std::string& name, const std::string& value) {
    // A refused name leaves the headers as they were and returns false.
    if (name.empty() || hasLineBreakOrNul(name) || hasLineBreakOrNul(value) ||
        name.find_first_of(": \t") != std::string::npos)
        return false;
    // Names match regardless of ASCII case, so "accept" replaces the default "Accept" rather than
    // adding a second entry; an empty value only removes it.
    for (auto it = headers_.begin(); it != headers_.end(); ++it) {
        if (equalIgnoringAsciiCase(it->first, name)) {
            headers_.erase(it);
            break;
        }
    }
    if (!value.empty()) headers_[name] = value;
    return true;
}

IHttpClient::TransferId ScriptedHttpClient::start(HttpRequest request, HttpEvents events) {
    // The Call copies the headers and proxy now, so later setHeader or setProxy calls do not
    // change what the test sees was sent.
    calls_.push_back(Call{request.method, request.url, headers_, proxy_host_, proxy_port_, request.max_bytes,
                          request.sink != nullptr});
    const TransferId id = next_id_++;
    queue_.push_back(Waiting{id, std::move(request), std::move(events)});
    return id;
}

void ScriptedHttpClient::cancel(TransferId id) {
    // The transfer being stepped is only flagged; step() checks the flag between pieces and before
    // each report.
    if (id == running_) {
        running_cancelled_ = true;
        return;
    }
    const auto it = std::find_if(queue_.begin(), queue_.end(), [&](const Waiting& w) { return w.id == id; });
    if (it == queue_.end()) return;
    // A queued transfer is dropped silently, its sink finished as failed.
    if (it->request.sink) it->request.sink->finish(false);
    queue_.erase(it);
}

bool ScriptedHttpClient::step() {
    if (queue_.empty()) return false;
    Waiting w = std::move(queue_.front());
    queue_.pop_front();
    running_ = w.id;
    running_cancelled_ = false;
    const auto cancelled = [&] { return running_cancelled_; };

    Reply reply{404, "not found", {}, -2, {}};
    if (const auto it = replies_.find(w.request.url); it != replies_.end()) reply = it->second;
    const bool head = w.request.method == HttpRequest::Method::Head;
    HttpResult result;
    bool begun = false;
    if (reply.error.empty()) {
        result.status = reply.status;
        result.headers = reply.headers;
        result.content_length =
            reply.announced == -2 ? static_cast<std::int64_t>(reply.body.size()) : reply.announced;
        const bool success = reply.status >= 200 && reply.status <= 299;
        if (!head) {
            begun = true;
            // Reported even for a failing status, so that end follows; a HEAD gets neither.
            if (w.events.begin) w.events.begin(result.content_length);
        }
        if (!success) {
            result.error = "the server answered " + std::to_string(reply.status);
        } else if (!head && result.content_length > w.request.max_bytes) {
            result.error = "the body is larger than " + std::to_string(w.request.max_bytes) + " bytes";
        } else if (!head) {
            const std::string_view body(reply.body);
            for (std::size_t at = 0; at < body.size() && result.error.empty() && !cancelled(); at += piece) {
                const auto part = body.substr(at, piece);
                if (result.received + static_cast<std::int64_t>(part.size()) > w.request.max_bytes) {
                    result.error =
                        "the body is larger than " + std::to_string(w.request.max_bytes) + " bytes";
                } else if (w.request.sink && !w.request.sink->write(part)) {
                    result.error = "the body could not be stored";
                } else {
                    if (!w.request.sink) result.body.append(part);
                    result.received += static_cast<std::int64_t>(part.size());
                    if (w.events.work) w.events.work(result.received);
                }
            }
            // Announced 100 but 60 bytes sent leaves received at 60, so the transfer fails as cut
            // short.
            if (result.error.empty() && result.content_length >= 0 && result.received < result.content_length)
                result.error = "the transfer ended before the announced length";
        }
    } else {
        result.error = reply.error;
    }
    if (w.request.sink) {
        // The sink keeps its bytes only on success without cancellation; its own error replaces
        // only a result that was still good.
        if (const auto ec = w.request.sink->finish(result.ok() && !cancelled()); ec && result.ok())
            result.error = "the body could not be stored: " + ec.message();
    }
    if (!result.ok()) result.body.clear();
    if (!cancelled()) {
        if (begun && w.events.end) w.events.end();
        // Checked again because the end callback may have cancelled.
        if (!cancelled() && w.events.done) w.events.done(result);
    }
    // Ids start at 1, so 0 matches no transfer.
    running_ = 0;
    return true;
}

void ScriptedHttpClient::runAll() {
    // Transfers started from callbacks join the queue and are run too.
    while (step()) {
    }
}

}  // namespace tn
