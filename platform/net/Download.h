// Download of one resource over HTTPS into a file.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/files/FileRecord.h"

namespace net {

// The limits keep a trickle from holding the program for more than a few minutes, while a slow
// but real link still gets a workbook of a few MB through. Within the deadline of 5 minutes a
// 5 MB workbook needs 17 kB/s on average (about 140 kbit/s, a weak mobile link), a 3 MB one
// 10 kB/s. At 1 kB/s even 1 MB would take 17 minutes, so a transfer that stays below that for a
// whole minute is given up then; the minute rides out a pause of a real link (a mobile handover,
// a Wi-Fi reconnect). A 2 bytes/s trickle thus ends after a minute, one just above 1 kB/s at
// the deadline.
struct DownloadOptions {
    std::string caBundle;  // empty: the system's trust store
    std::chrono::seconds connectTimeout{60};
    std::chrono::seconds deadline{300};   // the whole transfer, connecting included
    long minimumSpeed = 1024;             // bytes per second, ...
    std::chrono::seconds slowWindow{60};  // ... below which for this long the transfer ends
    // Real price workbooks are a few MB. A body past this cap (a wrong file, a server that sends
    // without end) is refused before it fills the workbook's folder, announced or not: 64 MB
    // leave ten times the room a large workbook needs, and the deadline alone would let a fast
    // link write gigabytes.
    std::int64_t maximumSize = 64 * 1024 * 1024;
    // When it becomes true (set from another thread), the transfer ends within about a second
    // with status 42 (aborted), leaving nothing behind like any other failure.
    const std::atomic<bool>* stop = nullptr;
};

// The status of a download. 0 is success; 1 to 999 are libcurl's CURLcode values passed through
// (for example 1 unsupported protocol, 18 body cut short, 28 past the deadline or too slow, 60
// untrusted certificate); the values below are our own.
namespace status {
inline constexpr int kOk = 0;
inline constexpr int kHttpStatusBase = 1000;  // 1000 + the final HTTP status when it is not 200
inline constexpr int kIncompleteBody = 2001;  // fewer bytes arrived than the server announced
inline constexpr int kTemporaryFile = 2002;   // the temporary file beside the target failed
inline constexpr int kRename = 2003;          // the complete file could not replace the target
inline constexpr int kSetup = 2004;           // libcurl could not be set up, or memory ran out
inline constexpr int kTooLarge = 2005;        // the body is larger than the size cap
inline constexpr int kRaised = 2006;          // an error was raised; its text is the failure text
inline constexpr int kNotWorkbook = 2007;     // the body does not start as a zip package
}  // namespace status

// A status in words for a diagnostic line: "libcurl 28: Timeout was reached", "HTTP status 404",
// or what our own status means. Never throws beyond running out of memory.
std::string describeStatus(int status);

// Fetches `url` (https only, redirects too) into `localPath`, creating or replacing it. Returns 0
// only when the final answer is 200 and its complete body, a zip package by its first bytes, is at
// `localPath`; otherwise a non-zero status, and nothing partial is left at the path (a file that
// was there stays untouched). Never throws.
int downloadToFile(const std::string& url, const std::filesystem::path& localPath,
                   const DownloadOptions& options = {});
// The same; when libcurl fails, `failureText` receives its own words for the failure (for example
// "SSL certificate problem: unable to get local issuer certificate"), for kRaised the error's
// own text, for kNotWorkbook what the body is instead ("an HTML page"), otherwise it is emptied.
// On success `written`, when given, receives the file's identity, size and SHA-256, by which
// files::readRecordedFile later reads the bytes that were downloaded or none.
int downloadToFile(const std::string& url, const std::filesystem::path& localPath,
                   const DownloadOptions& options, std::string& failureText,
                   files::FileRecord* written = nullptr);

// Removes the temporary files that downloads to `localPath` leave beside it when the process is
// killed part-way; a file that a running download still writes is kept. Called once at start.
void removeStaleTemporaryFiles(const std::filesystem::path& localPath) noexcept;

// Deletes the file or link at `localPath` (the link itself, not what it points to), whether or
// not it exists; a folder there is left alone. The result is not examined.
void removeDownloadedFile(const std::filesystem::path& localPath) noexcept;

}  // namespace net
