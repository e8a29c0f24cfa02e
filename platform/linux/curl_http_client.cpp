#include "platform/linux/curl_http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "common/ascii_fold.h"

namespace tn {
namespace {

bool hasLineBreakOrNul(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return std::string(text);
}

bool isHttpUrl(const std::string& url) {
    const std::string start = asciiLowered(url.substr(0, 8));
    return start.rfind("http://", 0) == 0 || start.rfind("https://", 0) == 0;
}

// libcurl's global set-up is done once, before the first client's thread runs.
void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the owner's side of one transfer shares with the posted callables: they hold it, not the
// client, so a callable that runs after the client is gone finds the transfer cancelled and does
// nothing.
struct Delivery {
    HttpEvents events;
    std::atomic<bool> cancelled{false};
    std::atomic<std::int64_t> latest_done{0};
    std::atomic<bool> work_posted{false};
};

// The settings in force when a transfer starts.
struct Settings {
    std::string proxy_host;
    int proxy_port = 0;
    std::string ca_file;  // empty: the system's store
    std::vector<std::pair<std::string, std::string>> headers{{"Accept", kDefaultAccept},
                                                             {"User-Agent", kDefaultUserAgent}};
};

struct Transfer {
    IHttpClient::TransferId id = 0;
    HttpRequest request;
    Settings settings;
    std::shared_ptr<Delivery> delivery;
    PostToOwner post;

    CURL* easy = nullptr;
    curl_slist* header_list = nullptr;
    char error_buffer[CURL_ERROR_SIZE] = {};
    HttpResult result;
    std::string stop_reason;  // why our own callback stopped the transfer
    bool begun = false;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (header_list) curl_slist_free_all(header_list);
    }

    void postBegin() {
        begun = true;
        curl_off_t length = -1;
        if (easy) curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        result.content_length = length;
        post([d = delivery, announced = static_cast<std::int64_t>(length)] {
            if (!d->cancelled && d->events.begin) d->events.begin(announced);
        });
    }

    // Bytes so far, reported coalesced: at most one report waits in the owner's queue at a time.
    void postWork() {
        delivery->latest_done = result.received;
        if (delivery->work_posted.exchange(true)) return;
        post([d = delivery] {
            d->work_posted = false;
            if (!d->cancelled && d->events.work) d->events.work(d->latest_done);
        });
    }

    void postFinal() {
        post([d = delivery, was_begun = begun, result = std::move(result)] {
            if (d->cancelled) return;
            if (was_begun) {
                if (d->events.work && result.received > 0) d->events.work(result.received);
                if (d->cancelled) return;
                if (d->events.end) d->events.end();
            }
            if (!d->cancelled && d->events.done) d->events.done(result);
        });
    }
};

// What the callbacks below answer libcurl when they fail: nothing may be thrown through its C
// frames, so a failure stops the transfer with its reason instead.
std::size_t stopTransfer(Transfer& t, const char* why) noexcept {
    try {
        t.stop_reason = why;
    } catch (...) {
        // Not even the reason fits: the transfer still stops, with libcurl's own message.
    }
    return 0;
}

std::size_t storeBody(Transfer& t, char* data, std::size_t n) {
    if (!t.begun) t.postBegin();
    // The client asks for no encoding (no Accept-Encoding), so an encoded body is not the file asked
    // for: stored as it came, a page would be compressed bytes.
    if (t.result.received == 0) {
        const auto encoding = t.result.headers.find("content-encoding");
        if (encoding != t.result.headers.end() && !encoding->second.empty() &&
            asciiLowered(encoding->second) != "identity") {
            t.stop_reason = "the server sent the file encoded (" + encoding->second + "), which is not taken";
            return 0;
        }
    }
    if (t.result.received + static_cast<std::int64_t>(n) > t.request.max_bytes) {
        t.stop_reason = "the body is larger than " + std::to_string(t.request.max_bytes) + " bytes";
        return 0;
    }
    if (t.request.sink) {
        if (!t.request.sink->write(std::string_view(data, n))) {
            t.stop_reason = "the body could not be stored";
            return 0;
        }
    } else {
        t.result.body.append(data, n);
    }
    t.result.received += static_cast<std::int64_t>(n);
    t.postWork();
    return n;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto& t = *static_cast<Transfer*>(user);
    try {
        return storeBody(t, data, size * count);
    } catch (const std::exception& e) {
        return stopTransfer(t, e.what());
    } catch (...) {
        return stopTransfer(t, "the body could not be stored");
    }
}

// Called once per header line of every response, redirects included: the headers kept are those of
// the last response.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    const std::string_view line(data, n);
    try {
        if (line.rfind("HTTP/", 0) == 0) {
            t.result.headers.clear();
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            t.result.headers[asciiLowered(line.substr(0, colon))] = trimmed(line.substr(colon + 1));
        }
    } catch (...) {
        return stopTransfer(t, "the headers could not be stored");
    }
    return n;
}

// Called by libcurl about once a second and whenever bytes move: stops a transfer that has run past
// its ceiling.
int onProgress(void* user, curl_off_t download_total, curl_off_t download_now, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    const TransferCeiling& ceiling = t.request.ceiling;
    if (ceiling.bytes_per_second <= 0) return 0;
    const std::int64_t size = std::max<std::int64_t>(download_total, download_now);
    const std::int64_t allowed_ms = ceiling.base_ms + size * 1000 / ceiling.bytes_per_second;
    const auto elapsed = std::chrono::steady_clock::now() - t.started;
    if (elapsed <= std::chrono::milliseconds(allowed_ms)) return 0;
    t.stop_reason = "the transfer took longer than " + std::to_string((allowed_ms + 999) / 1000) + " seconds";
    return 1;
}

}  // namespace

struct CurlHttpClient::Worker {
    Worker(PostToOwner post_to_owner, HttpLimits transfer_limits)
        : post(std::move(post_to_owner)), limits(transfer_limits) {
        initialiseCurlOnce();
        multi = curl_multi_init();
        share = curl_share_init();
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        thread = std::thread([this] {
            // Nothing escapes the thread: a failure ends the transfers under way with its reason, and
            // the thread goes on serving the next ones (and the stop).
            for (;;) {
                try {
                    run();
                    return;
                } catch (const std::exception& e) {
                    failRunning(e.what());
                } catch (...) {
                    failRunning("unknown error");
                }
            }
        });
    }

    ~Worker() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        curl_multi_wakeup(multi);
        thread.join();
        curl_multi_cleanup(multi);
        curl_share_cleanup(share);
    }

    void wake() { curl_multi_wakeup(multi); }

    void run();
    // Ends every transfer under way as failed ("the transfer failed: why"), after run() threw.
    void failRunning(const char* why) noexcept;
    void begin(std::unique_ptr<Transfer> t);
    void complete(Transfer& t, CURLcode code);
    void drop(Transfer& t);

    PostToOwner post;
    HttpLimits limits;
    CURLM* multi = nullptr;
    CURLSH* share = nullptr;  // touched by the worker thread only, so it needs no locks

    // Owner's side.
    Settings settings;
    TransferId next_id = 1;
    std::map<TransferId, std::shared_ptr<Delivery>> deliveries;

    // Handed from the owner to the worker.
    std::mutex mutex;
    bool stopping = false;
    std::vector<std::unique_ptr<Transfer>> starting;
    std::vector<TransferId> cancelling;

    // Worker's side.
    std::map<TransferId, std::unique_ptr<Transfer>> running;
    std::thread thread;
};

void CurlHttpClient::Worker::run() {
    for (;;) {
        std::vector<std::unique_ptr<Transfer>> starts;
        std::vector<TransferId> cancels;
        {
            std::lock_guard lock(mutex);
            if (stopping) break;
            starts.swap(starting);
            cancels.swap(cancelling);
        }
        for (auto& t : starts)
            begin(std::move(t));
        for (const TransferId id : cancels) {
            if (auto it = running.find(id); it != running.end()) {
                drop(*it->second);
                running.erase(it);
            }
        }
        int still_running = 0;
        curl_multi_perform(multi, &still_running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &t);
            const CURLcode code = message->data.result;
            curl_multi_remove_handle(multi, t->easy);
            complete(*t, code);
            running.erase(t->id);
        }
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // The client is going away: every transfer left ends as cancelled.
    for (auto& [id, t] : running)
        drop(*t);
    running.clear();
    std::lock_guard lock(mutex);
    for (auto& t : starting) {
        if (t->request.sink) t->request.sink->finish(false);
    }
    starting.clear();
}

void CurlHttpClient::Worker::failRunning(const char* why) noexcept {
    std::fprintf(stderr, "tumblenest: the network thread failed: %s\n", why);
    try {
        for (auto& [id, t] : running) {
            curl_multi_remove_handle(multi, t->easy);
            if (t->request.sink) t->request.sink->finish(false);
            t->result.error = std::string("the transfer failed: ") + why;
            t->postFinal();
        }
    } catch (...) {
        // Out of memory even for the reports: the transfers below are at least let go.
    }
    running.clear();
}

void CurlHttpClient::Worker::begin(std::unique_ptr<Transfer> t) {
    if (t->delivery->cancelled) {
        if (t->request.sink) t->request.sink->finish(false);
        return;
    }
    if (!isHttpUrl(t->request.url)) {
        t->result.error = "not an http or https address: " + t->request.url;
        if (t->request.sink) t->request.sink->finish(false);
        t->postFinal();
        return;
    }
    CURL* e = curl_easy_init();
    t->easy = e;
    t->started = std::chrono::steady_clock::now();
    for (const auto& [name, value] : t->settings.headers)
        t->header_list = curl_slist_append(t->header_list, (name + ": " + value).c_str());

    curl_easy_setopt(e, CURLOPT_URL, t->request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error_buffer);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, limits.max_redirects);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, limits.connect_timeout_ms);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, limits.low_speed_seconds);
    // A 4xx or 5xx answer fails before its page reaches the body.
    curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->header_list);
    curl_easy_setopt(e, CURLOPT_SHARE, share);
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");  // the cookie engine on, with no file
    // Always explicit, so that http_proxy, https_proxy, all_proxy and no_proxy are never read.
    curl_easy_setopt(e, CURLOPT_PROXY, t->settings.proxy_host.c_str());
    curl_easy_setopt(e, CURLOPT_NOPROXY, "");
    if (!t->settings.proxy_host.empty() && t->settings.proxy_port > 0)
        curl_easy_setopt(e, CURLOPT_PROXYPORT, static_cast<long>(t->settings.proxy_port));
    if (!t->settings.ca_file.empty()) {
        // Only the given CAs: the built-in folder of system certificates would add to the file, not
        // be replaced by it.
        curl_easy_setopt(e, CURLOPT_CAINFO, t->settings.ca_file.c_str());
        curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    if (t->request.method == HttpRequest::Method::Head) {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
        // Refuses an announced length over the cap before a byte arrives. libcurl applies it to a HEAD
        // request's announcement too, which would make asking for a large file's size fail.
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->request.max_bytes));
    }

    if (curl_multi_add_handle(multi, e) != CURLM_OK) {
        t->result.error = "the transfer could not be started";
        if (t->request.sink) t->request.sink->finish(false);
        t->postFinal();
        return;
    }
    const TransferId id = t->id;
    running.emplace(id, std::move(t));
}

void CurlHttpClient::Worker::complete(Transfer& t, CURLcode code) {
    HttpResult& r = t.result;
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    r.status = status;
    curl_off_t length = -1;
    curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    r.content_length = length;
    if (!t.stop_reason.empty()) {
        r.error = t.stop_reason;
    } else if (code == CURLE_FILESIZE_EXCEEDED) {
        r.error = "the body is larger than " + std::to_string(t.request.max_bytes) + " bytes";
    } else if (code != CURLE_OK) {
        r.error = t.error_buffer[0] != '\0' ? std::string(t.error_buffer) : curl_easy_strerror(code);
    } else if (status < 200 || status > 299) {
        r.error = "the server answered " + std::to_string(status);
    }
    // A GET whose response had no body still counts as one transfer for the events.
    if (!t.begun && status > 0 && t.request.method == HttpRequest::Method::Get) t.postBegin();
    if (t.request.sink) {
        if (const std::error_code ec = t.request.sink->finish(r.ok()); ec && r.ok())
            r.error = "the body could not be stored: " + ec.message();
    }
    if (!r.ok()) r.body.clear();
    t.postFinal();
}

void CurlHttpClient::Worker::drop(Transfer& t) {
    curl_multi_remove_handle(multi, t.easy);
    if (t.request.sink) t.request.sink->finish(false);
}

CurlHttpClient::CurlHttpClient(PostToOwner post, HttpLimits limits)
    : worker_(std::make_unique<Worker>(std::move(post), limits)) {}

CurlHttpClient::~CurlHttpClient() {
    for (auto& [id, delivery] : worker_->deliveries)
        delivery->cancelled = true;
}

void CurlHttpClient::setProxy(const std::string& host, int port) {
    // Taken as it stands: a host libcurl cannot use fails every transfer rather than going direct.
    worker_->settings.proxy_host = host;
    worker_->settings.proxy_port = port;
}

void CurlHttpClient::setTrustedCertificates(const std::string& ca_file) {
    worker_->settings.ca_file = ca_file;
}

bool CurlHttpClient::setHeader(const std::string& name, const std::string& value) {
    if (name.empty() || hasLineBreakOrNul(name) || hasLineBreakOrNul(value) ||
        name.find_first_of(": \t") != std::string::npos)
        return false;
    auto& headers = worker_->settings.headers;
    const auto same = [&](const auto& h) { return equalIgnoringAsciiCase(h.first, name); };
    if (value.empty()) {
        headers.erase(std::remove_if(headers.begin(), headers.end(), same), headers.end());
    } else if (auto it = std::find_if(headers.begin(), headers.end(), same); it != headers.end()) {
        it->second = value;
    } else {
        headers.emplace_back(name, value);
    }
    return true;
}

IHttpClient::TransferId CurlHttpClient::start(HttpRequest request, HttpEvents events) {
    auto t = std::make_unique<Transfer>();
    t->id = worker_->next_id++;
    t->request = std::move(request);
    t->settings = worker_->settings;
    t->delivery = std::make_shared<Delivery>();
    t->delivery->events = std::move(events);
    t->post = worker_->post;
    const TransferId id = t->id;
    // Finished transfers' entries are let go here, so the map stays as small as the work in hand.
    std::erase_if(worker_->deliveries, [](const auto& entry) { return entry.second.use_count() == 1; });
    worker_->deliveries.emplace(id, t->delivery);
    {
        std::lock_guard lock(worker_->mutex);
        worker_->starting.push_back(std::move(t));
    }
    worker_->wake();
    return id;
}

void CurlHttpClient::cancel(TransferId id) {
    const auto it = worker_->deliveries.find(id);
    if (it == worker_->deliveries.end()) return;
    it->second->cancelled = true;
    worker_->deliveries.erase(it);
    {
        std::lock_guard lock(worker_->mutex);
        worker_->cancelling.push_back(id);
    }
    worker_->wake();
}

}  // namespace tn
