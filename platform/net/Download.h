// Download of one resource over HTTPS into a file.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace net {

struct DownloadOptions {
    std::string caBundle;  // empty: the system's trust store
    std::chrono::seconds connectTimeout{60};
    std::chrono::seconds stallTime{60};  // abandoned below 1 byte/s for this long
};

// The status of a download. 0 is success; 1 to 999 are libcurl's CURLcode values passed through
// (for example 1 unsupported protocol, 18 body cut short, 28 time-out, 60 untrusted certificate);
// the values below are our own.
namespace status {
inline constexpr int kOk = 0;
inline constexpr int kHttpStatusBase = 1000;  // 1000 + the final HTTP status when it is not 2xx
inline constexpr int kIncompleteBody = 2001;  // fewer bytes arrived than the server announced
inline constexpr int kTemporaryFile = 2002;   // the temporary file beside the target failed
inline constexpr int kRename = 2003;          // the complete file could not replace the target
inline constexpr int kSetup = 2004;           // libcurl could not be set up, or memory ran out
}  // namespace status

// A status in words for a diagnostic line: "libcurl 28: Timeout was reached", "HTTP status 404",
// or what our own status means. Never throws beyond running out of memory.
std::string describeStatus(int status);

// Fetches `url` (https only, redirects too) into `localPath`, creating or replacing it. Returns 0
// only when the complete body is at `localPath`; otherwise a non-zero status, and nothing partial
// is left at the path (a file that was there stays untouched). Never throws.
int downloadToFile(const std::string& url, const std::filesystem::path& localPath,
                   const DownloadOptions& options = {});

}  // namespace net
