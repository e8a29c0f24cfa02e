#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace tn {

// The request headers every client sends until told otherwise (the update server's contract).
inline constexpr const char* kDefaultAccept = "text/html, */*";
inline constexpr const char* kDefaultUserAgent = "Mozilla/3.0 (compatible; Indy Library)";

// The largest body a request takes into memory unless it names another cap.
inline constexpr std::int64_t kDefaultBodyCap = std::int64_t{64} << 20;

// Where the body of a transfer goes when it is not kept in memory (a file being downloaded, say).
// Its calls come from the client's own thread, one transfer's calls never at the same time.
class IBodySink {
public:
    virtual ~IBodySink() = default;
    // The next bytes of the body, in order. False stops the transfer; it then fails with the error
    // finish() returns (or a write error).
    virtual bool write(std::string_view bytes) = 0;
    // The transfer is over; called exactly once, also when write() was never called. complete: the
    // whole body arrived with a success status, so the sink publishes what it holds; otherwise it
    // discards it. Returns the first error the sink met (empty when fine); an error makes the
    // transfer fail even when it was complete.
    virtual std::error_code finish(bool complete) = 0;
};

// A ceiling on a transfer's whole time that grows with its size: the transfer fails once it has taken
// longer than base_ms plus its size at bytes_per_second, its size being the length the server
// announced or, without one, the bytes received so far. bytes_per_second 0: no ceiling.
struct TransferCeiling {
    std::int64_t base_ms = 0;
    std::int64_t bytes_per_second = 0;
};

struct HttpRequest {
    enum class Method { Get, Head };
    Method method = Method::Get;
    std::string url;  // http:// or https:// only; any other scheme fails at once
    // The most body bytes taken; more (announced, or counted while they arrive) fails the transfer.
    std::int64_t max_bytes = kDefaultBodyCap;
    // Null: the body is kept in HttpResult::body. Otherwise the body goes to the sink only.
    std::shared_ptr<IBodySink> sink;
    TransferCeiling ceiling = {};  // none unless set
};

struct HttpResult {
    long status = 0;                             // of the last response; 0 when no answer came
    std::int64_t content_length = -1;            // as the last response announced it; -1 when unknown
    std::int64_t received = 0;                   // body bytes taken
    std::string body;                            // without a sink only
    std::map<std::string, std::string> headers;  // of the last response, names in lower case
    std::string error;  // empty exactly when the transfer succeeded (complete, status 2xx)
    bool ok() const { return error.empty(); }
};

// What the owner hears of one transfer, always on its own thread (see IHttpClient), in this order:
// begin (once the response's headers are in, with the announced size or -1), work (bytes so far;
// coalesced, so not every piece is reported, but the last report before end is the final count), end
// (once, when begin was reported, whatever the outcome), then done (exactly once). A HEAD request
// receives no body and reports neither begin, work nor end. Any of them may be empty.
struct HttpEvents {
    std::function<void(std::int64_t announced)> begin;
    std::function<void(std::int64_t done)> work;
    std::function<void()> end;
    std::function<void(const HttpResult&)> done;
};

// Runs a callable on the owner's thread, later (a Qt queued call, a test's queue). Must be safe to
// call from any thread; the callables run in the order they were posted.
using PostToOwner = std::function<void(std::function<void()>)>;

// An HTTP/1.1 client for the update server. Transfers run in the background (the owner's thread never
// waits on the network) and report through the PostToOwner the client was made with. Every method is
// called on the owner's thread. Settings (headers, proxy) are taken when a transfer starts; changing
// them later affects only later transfers. Cookies the server sets are kept for the life of the
// client and sent back on later requests.
class IHttpClient {
public:
    using TransferId = std::uint64_t;

    virtual ~IHttpClient() = default;
    // A proxy host (optionally with a scheme, e.g. "http://host") and port for every later request; an
    // empty host means a direct connection. The environment's proxy variables are never used. Port 0
    // leaves the port to the host text or the scheme's default.
    virtual void setProxy(const std::string& host, int port) = 0;
    // Sets a request header for every later request (replacing one of the same name, ignoring case);
    // an empty value removes it. Names and values holding CR, LF or NUL (and names holding ':' or
    // blanks) are refused: false, nothing changes.
    virtual bool setHeader(const std::string& name, const std::string& value) = 0;
    // Starts a transfer. A response other than 2xx fails it, as do connect and low-speed time-outs,
    // the request's time ceiling, too many redirects, a body over the cap and a body the server
    // encoded (a Content-Encoding other than identity: the client asks for none, so such a body is
    // not the file asked for and would be stored as compressed bytes). The events arrive later, never during
    // this call.
    virtual TransferId start(HttpRequest request, HttpEvents events) = 0;
    // Stops a transfer. From the return on none of its events runs (done included), and its sink is
    // finished as incomplete, unless the transfer had already ended in the background (its done
    // event still on the way): then only the events are dropped. An unknown or finished transfer is
    // ignored.
    virtual void cancel(TransferId id) = 0;
};

// A ZIP archive read from a file, extracted with every safety check an untrusted archive needs.
struct ZipLimits {
    long max_entries = 10000;
    std::int64_t max_entry_bytes = std::int64_t{1} << 30;  // uncompressed, each entry
    std::int64_t max_total_bytes = std::int64_t{2} << 30;  // uncompressed, all entries together
    // Set: every entry must lie below this one folder name (a package's own folder); empty: anywhere
    // below the destination.
    std::string top_folder = {};
};

// Why an archive was refused; other failures carry the system's error number.
enum class ZipRefusal {
    NotAnArchive = 1,  // unreadable as a ZIP archive, or an entry that cannot be read (bad data)
    UnsafeName,        // absolute, "..", ".", empty part, backslash, drive letter, control byte
    UnsafeEntryType,   // a symbolic link, device, pipe or socket (by the external attributes)
    DuplicateName,     // two entries for one path, or a file where a folder is needed
    TooManyEntries,
    TooLarge,             // an entry or the total over its cap, by declared size or by counted bytes
    DestinationInTheWay,  // the destination holds a link, or a file where the archive has a folder
    OutsideTopFolder,     // an entry outside ZipLimits::top_folder
};
std::error_code make_error_code(ZipRefusal refusal);

class IZipArchive {
public:
    virtual ~IZipArchive() = default;
    // Number of entries, or -1 when the file is not a readable archive.
    virtual long entryCount(const std::string& archive_path) = 0;
    // Extracts every entry below folder (made when missing), keeping the archive's folder names and
    // replacing files of the same names. Everything is first extracted into a hidden staging folder
    // next to folder, then moved into place: nothing half-extracted and nothing outside folder. One
    // unsafe entry refuses the whole archive before anything is moved; folder is then unchanged.
    [[nodiscard]] virtual std::error_code extractAll(const std::string& archive_path,
                                                     const std::string& folder,
                                                     const ZipLimits& limits = {}) = 0;
};

}  // namespace tn

template <>
struct std::is_error_code_enum<tn::ZipRefusal> : std::true_type {};
