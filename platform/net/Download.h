// Download of one resource over HTTPS into a file.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace net {

struct DownloadOptions {
    std::string caBundle;                         // empty: the system's trust store
    std::chrono::seconds connectTimeout{60};
    std::chrono::seconds stallTime{60};           // abandoned below 1 byte/s for this long
};

// Fetches `url` (https only, redirects too) into `localPath`, creating or replacing it. Returns 0
// only when the complete body is at `localPath`; otherwise a non-zero status, and nothing partial
// is left at the path (a file that was there stays untouched).
int downloadToFile(const std::string& url, const std::filesystem::path& localPath,
                   const DownloadOptions& options = {});

}  // namespace net
