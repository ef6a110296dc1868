#include "platform/net/Download.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/files/Sha256.h"
#include "platform/net/SystemProxy.h"
#include "platform/net/TemporaryFile.h"

namespace net {
namespace {

using detail::TemporaryFile;

// libcurl is initialised once for the process and never torn down: a transfer on another thread
// may still be running while static objects are destroyed.
bool curlReady() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

class CurlEasy {
  public:
    CurlEasy() : handle_(curlReady() ? curl_easy_init() : nullptr) {}
    ~CurlEasy() {
        if (handle_ != nullptr) curl_easy_cleanup(handle_);
    }
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;

    CURL* get() const { return handle_; }

  private:
    CURL* handle_;
};

// Where the body goes: the temporary file, up to the size cap, and its digest. Its first bytes
// are kept to tell a workbook from a page that an answer of 200 may also carry.
struct Body {
    TemporaryFile& file;
    std::int64_t maximumSize;
    bool tooLarge = false;
    std::string head;
    files::Sha256 sha;
};

constexpr std::size_t kHeadSize = 64;

size_t writeBody(char* data, size_t size, size_t count, void* userdata) {
    Body& body = *static_cast<Body*>(userdata);
    const std::size_t bytes = size * count;
    if (body.file.size() + static_cast<std::int64_t>(bytes) > body.maximumSize) {
        body.tooLarge = true;  // a chunked body, or one longer than it announced
        return 0;
    }
    if (body.head.size() < kHeadSize)
        body.head.append(data, std::min(bytes, kHeadSize - body.head.size()));
    body.sha.add({data, bytes});
    return body.file.write(data, bytes) ? bytes : 0;
}

// An .xlsx workbook is a zip package, which opens with a local file header. An empty package
// (only its end record) holds no worksheet, so it is no workbook either.
constexpr std::string_view kZipEntry{"PK\x03\x04", 4};
constexpr std::string_view kZipEnd{"PK\x05\x06", 4};

// What a body that is no workbook is instead, for the diagnostic line.
std::string describeNonWorkbook(std::string_view head) {
    if (head.empty()) return "an empty body";
    if (head.starts_with(kZipEnd)) return "an empty zip package";
    const std::size_t first = head.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    if (first != std::string_view::npos && head[first] == '<') return "an HTML or XML page";
    return "a body that is no zip package";
}

// libcurl calls this about once a second while nothing arrives, and more often while data does.
int stopWhenAsked(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

CURLcode configure(CURL* curl, const std::string& url, const DownloadOptions& options, Body& body) {
    CURLcode rc = CURLE_OK;
    const auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) rc = curl_easy_setopt(curl, option, value);
    };
    set(CURLOPT_URL, url.c_str());
    // https only, for the address itself and for every redirect on the way.
#if LIBCURL_VERSION_NUM >= 0x075500  // 7.85: protocols named by text
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
#else
    set(CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS));
    set(CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS));
#endif
    // Without a proxy set here libcurl takes one from the environment, as it does on Linux.
    if (const std::string proxy = systemProxyFor(url); !proxy.empty()) {
        set(CURLOPT_PROXY, proxy.c_str());
    }
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, 20L);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
    // Schannel checks revocation and by default refuses a certificate whose revocation server
    // cannot be reached: a pharmacy that does not reach the CA's servers could never download.
    // An unreachable server is taken as no answer; a certificate found revoked is still refused.
    set(CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
#endif
    if (!options.caBundle.empty()) {
        // A given CA file is the whole trust: the system's certificate folder is not added.
        set(CURLOPT_CAINFO, options.caBundle.c_str());
#ifndef _WIN32  // Schannel has no certificate folder, and refuses the option even when empty
        set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
#endif
    }
    set(CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connectTimeout.count()));
    set(CURLOPT_TIMEOUT, static_cast<long>(options.deadline.count()));
    set(CURLOPT_LOW_SPEED_LIMIT, options.minimumSpeed);
    set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.slowWindow.count()));
    set(CURLOPT_NOSIGNAL, 1L);
    if (options.stop != nullptr) {
        set(CURLOPT_XFERINFOFUNCTION, &stopWhenAsked);
        set(CURLOPT_XFERINFODATA, const_cast<void*>(static_cast<const void*>(options.stop)));
        set(CURLOPT_NOPROGRESS, 0L);
    }
    // An announced length past the cap is refused before the body starts.
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maximumSize));
    set(CURLOPT_WRITEFUNCTION, &writeBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&body));
    return rc;
}

// libcurl reports success for a 404 or a final 3xx, and for a body shorter than announced when
// the server closes cleanly; both are checked here. Only 200 carries the whole workbook: 204 has
// no body, 206 a part of one, and the other 2xx answers are no file at all.
int checkResponse(CURL* curl, const Body& body, std::string& notWorkbook) {
    long httpStatus = 0;
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &httpStatus) != CURLE_OK)
        return status::kSetup;
    if (httpStatus != 200) return status::kHttpStatusBase + static_cast<int>(httpStatus);
    curl_off_t announced = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) != CURLE_OK)
        return status::kSetup;
    if (announced >= 0 && announced != body.file.size()) return status::kIncompleteBody;
    if (!std::string_view(body.head).starts_with(kZipEntry)) {
        notWorkbook = describeNonWorkbook(body.head);
        return status::kNotWorkbook;
    }
    return status::kOk;
}

// `failureText` receives libcurl's own words when the transfer fails (CURL_ERROR_SIZE bytes),
// `notWorkbook` what a body that is no workbook is instead, `written` the record of a complete
// file.
int download(const std::string& url, const std::filesystem::path& localPath,
             const DownloadOptions& options, char* failureText, std::string& notWorkbook,
             files::FileRecord* written) {
    CurlEasy curl;
    if (curl.get() == nullptr) return status::kSetup;
    TemporaryFile file(localPath);
    if (!file.valid() || (written != nullptr && !file.identified())) return status::kTemporaryFile;
    if (curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, failureText) != CURLE_OK)
        return status::kSetup;
    Body body{file, options.maximumSize};
    if (const CURLcode rc = configure(curl.get(), url, options, body); rc != CURLE_OK) return rc;
    if (const CURLcode rc = curl_easy_perform(curl.get()); rc != CURLE_OK)
        return body.tooLarge || rc == CURLE_FILESIZE_EXCEEDED ? status::kTooLarge : rc;
    if (const int rc = checkResponse(curl.get(), body, notWorkbook); rc != status::kOk) return rc;
    if (const int rc = file.commit(localPath); rc != status::kOk) return rc;
    if (written != nullptr) *written = {file.identity(), {file.size(), body.sha.hex()}};
    return status::kOk;
}

}  // namespace

std::string describeStatus(int status) {
    switch (status) {
        case status::kOk:
            return "complete";
        case status::kIncompleteBody:
            return "fewer bytes arrived than the server announced";
        case status::kTemporaryFile:
            return "the temporary file beside the workbook could not be created or written";
        case status::kRename:
            return "the complete file could not replace the workbook";
        case status::kSetup:
            return "libcurl could not be set up, or memory ran out";
        case status::kRaised:
            return "the download raised an error";
        case status::kTooLarge:
            return "the body is larger than the download's size cap";
        case status::kNotWorkbook:
            return "the body is not a workbook";
    }
    if (status > 0 && status < status::kHttpStatusBase)
        return "libcurl " + std::to_string(status) + ": " +
               curl_easy_strerror(static_cast<CURLcode>(status));
    if (status >= status::kHttpStatusBase && status < status::kHttpStatusBase + 1000)
        return "HTTP status " + std::to_string(status - status::kHttpStatusBase);
    return "status " + std::to_string(status);
}

void removeStaleTemporaryFiles(const std::filesystem::path& localPath) noexcept {
    try {
        detail::removeStaleTemporaryFiles(localPath);
    } catch (...) {  // out of memory while building a name: nothing is removed
    }
}

void removeDownloadedFile(const std::filesystem::path& localPath) noexcept {
    try {
        detail::removeFileOrLink(localPath);
    } catch (...) {  // out of memory while converting the path
    }
}

int downloadToFile(const std::string& url, const std::filesystem::path& localPath,
                   const DownloadOptions& options) {
    std::string ignored;
    return downloadToFile(url, localPath, options, ignored);
}

int downloadToFile(const std::string& url, const std::filesystem::path& localPath,
                   const DownloadOptions& options, std::string& failureText,
                   files::FileRecord* written) {
    char buffer[CURL_ERROR_SIZE] = {};
    std::string raised;
    std::string notWorkbook;
    int result = status::kRaised;
    try {
        result = download(url, localPath, options, buffer, notWorkbook, written);
    } catch (const std::exception& error) {  // out of memory, or a path the system refuses
        try {
            raised = error.what();
        } catch (...) {
        }
    } catch (...) {
    }
    try {
        failureText = result == status::kRaised                        ? raised
                      : result == status::kNotWorkbook                 ? notWorkbook
                      : result > 0 && result < status::kHttpStatusBase ? buffer
                                                                       : "";
    } catch (...) {  // out of memory: the status alone tells what failed
    }
    return result;
}

}  // namespace net
