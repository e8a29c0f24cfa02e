// tumblenest-sign: makes an update server's signing key and signs or checks a server folder.
//
//   tumblenest-sign keygen SECRET_FILE PUBLIC_FILE
//   tumblenest-sign sign SECRET_FILE SERVER_FOLDER [--days N]
//   tumblenest-sign verify PUBLIC_FILE SERVER_FOLDER
//
// Exit codes: 0 done (or the folder matches its signed manifest), 1 refused or failed, 2 usage.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "updates/data_names.h"
#include "updates/update_manifest.h"
#include "updates/update_texts.h"

namespace {

using namespace tn;

// The number of days until the manifest expires when --days is not given.
constexpr int kDefaultDays = 90;

int usage() {
    std::fputs(
        "usage: tumblenest-sign keygen SECRET_FILE PUBLIC_FILE\n"
        "       tumblenest-sign sign SECRET_FILE SERVER_FOLDER [--days N]\n"
        "       tumblenest-sign verify PUBLIC_FILE SERVER_FOLDER\n",
        stderr);
    return 2;
}

int fail(const std::string& text) {
    std::fprintf(stderr, "tumblenest-sign: %s\n", text.c_str());
    return 1;
}

// Returns an empty optional when the file cannot be read, so callers can tell a missing file from
// an empty one.
std::optional<std::string> readText(const std::string& path) {
    std::string bytes;
    if (!readWholeFile(path, bytes, defaultFileSystem())) return std::nullopt;
    return bytes;
}

// A file of the server folder by the name the lists give; names that would leave the folder are not
// read (a client refuses them anyway).
std::optional<std::string> readServerFile(const std::string& folder, const std::string& name) {
    if (!isPlainServerName(name)) return std::nullopt;
    return readText(folder + "/" + name);
}

int keygen(const std::string& secret_path, const std::string& public_path) {
    const KeyPair pair = generateKeyPair();
    // The secret key is made once and never replaced: overwriting it would orphan every client that
    // pinned its public half.
    const int fd = ::open(secret_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return fail(secret_path + ": " + std::strerror(errno));
    const std::string secret = formatSecretKey(pair);
    // A short write or a failed fsync both count as not written.
    const bool written =
        ::write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // The partial secret file is removed so a later run can create it again. No public key has
    // been written at this point.
    if (!written) {
        ::unlink(secret_path.c_str());
        return fail(secret_path + ": could not be written");
    }
    // The public half is written only once the secret is on disk. The printed fingerprint is what
    // can be compared on clients.
    if (const std::error_code error =
            writeFileAtomically(public_path, formatPublicKey(pair.public_key), defaultFileSystem()))
        return fail(public_path + ": " + error.message());
    std::printf("fingerprint %s\n", keyFingerprint(pair.public_key).c_str());
    return 0;
}

int sign(const std::string& secret_path, const std::string& folder, int days) {
    const auto secret_text = readText(secret_path);
    if (!secret_text) return fail(secret_path + ": cannot be read");
    const auto pair = parseSecretKey(*secret_text);
    if (!pair) return fail(secret_path + ": not a secret key of tumblenest-sign");
    Manifest manifest;
    const auto read = [&](const std::string& name) { return readServerFile(folder, name); };
    // The version is the first field of currentversion.ini. When that file cannot be read, the
    // version keeps its default.
    if (const auto version = read("currentversion.ini"))
        manifest.version = std::string(splitServerText(*version).at_or_empty(0));
    manifest.signed_at = static_cast<std::int64_t>(std::time(nullptr));
    // Days become seconds: the default 90 gives signed_at + 7,776,000.
    manifest.expires_at = manifest.signed_at + std::int64_t{days} * 86400;
    // The file names come from the server's own lists, read through the same reader. A listed file
    // that is missing or has an unplain name is left out with a warning, so the manifest names
    // only files it could hash.
    for (const std::string& name : serverFileNames(read)) {
        const auto bytes = read(name);
        if (!bytes) {
            std::fprintf(stderr,
                         "tumblenest-sign: %s is named by the lists but not in the folder; left out\n",
                         name.c_str());
            continue;
        }
        // Each entry records the name, the size in bytes and the SHA-256 of the bytes just read.
        manifest.files.push_back({name, static_cast<std::int64_t>(bytes->size()), Sha256::of(*bytes)});
    }
    // The signature is made over exactly this text, the same text written as the manifest. verify
    // later reads both files back.
    const std::string text = formatManifest(manifest);
    if (const std::error_code error =
            writeFileAtomically(folder + "/" + kManifestName, text, defaultFileSystem()))
        return fail(std::string(kManifestName) + ": " + error.message());
    if (const std::error_code error = writeFileAtomically(folder + "/" + kSignatureName,
                                                          signManifest(text, *pair), defaultFileSystem()))
        return fail(std::string(kSignatureName) + ": " + error.message());
    std::printf("signed %zu files, version %s, expires %s\n", manifest.files.size(), manifest.version.c_str(),
                formatUtc(manifest.expires_at).c_str());
    return 0;
}

int verify(const std::string& public_path, const std::string& folder) {
    const auto key_text = readText(public_path);
    // An unreadable file and an unparseable key give the same message.
    const auto key = key_text ? parsePublicKey(*key_text) : std::nullopt;
    if (!key) return fail(public_path + ": not a public key of tumblenest-sign");
    const auto read = [&](const std::string& name) { return readServerFile(folder, name); };
    // A missing manifest or signature is passed as empty text, leaving its rejection to
    // checkManifest. The current time is used for the expiry check.
    const ManifestCheck check =
        checkManifest(read(kManifestName).value_or(""), read(kSignatureName).value_or(""), *key,
                      static_cast<std::int64_t>(std::time(nullptr)), std::nullopt);
    if (check.verdict != ManifestVerdict::Accepted) return fail(check.reason);
    int problems = 0;
    // Every manifest entry must exist with the same size and hash. All mismatches are reported
    // before exiting, not just the first.
    for (const ManifestEntry& entry : check.manifest.files) {
        const auto bytes = read(entry.name);
        if (!bytes || static_cast<std::int64_t>(bytes->size()) != entry.size ||
            Sha256::of(*bytes) != entry.sha256) {
            std::fprintf(stderr, "tumblenest-sign: %s does not match the manifest\n", entry.name.c_str());
            ++problems;
        }
    }
    // The reverse check: a name the lists offer that exists in the folder but is absent from the
    // manifest is also a problem.
    for (const std::string& name : serverFileNames(read)) {
        if (read(name) && !check.manifest.find(name)) {
            std::fprintf(stderr, "tumblenest-sign: %s is offered but not in the manifest\n", name.c_str());
            ++problems;
        }
    }
    // Any problem exits with 1 without the ok line.
    if (problems) return 1;
    std::printf("ok: %zu files, version %s, expires %s, key %s\n", check.manifest.files.size(),
                check.manifest.version.c_str(), formatUtc(check.manifest.expires_at).c_str(),
                keyFingerprint(*key).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // argv[0], the program's name, is skipped.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "keygen") return keygen(args[1], args[2]);
    if (args.size() == 3 && args[0] == "verify") return verify(args[1], args[2]);
    // sign takes either 3 or 5 arguments; 4, such as a --days without its number, is a usage
    // error.
    if ((args.size() == 3 || args.size() == 5) && args[0] == "sign") {
        int days = kDefaultDays;
        if (args.size() == 5) {
            if (args[3] != "--days") return usage();
            char* end = nullptr;
            // The number must use the whole argument and lie within 1..3650. An empty text parses
            // as 0 and "30x" leaves end on "x", so both give usage.
            const long value = std::strtol(args[4].c_str(), &end, 10);
            if (*end != '\0' || value < 1 || value > 3650) return usage();
            days = static_cast<int>(value);
        }
        return sign(args[1], args[2], days);
    }
    return usage();
}
