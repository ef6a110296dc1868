#include "platform/net/Download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string>

namespace net {
namespace {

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

// A file created exclusively beside the target (mode 0600, unique name), so that the target
// only ever changes by one rename of a complete file. Removed again unless committed.
class TemporaryFile {
  public:
    explicit TemporaryFile(const std::filesystem::path& target) {
        const std::filesystem::path name = target.filename();
        if (name.empty()) return;
        std::string pattern = (target.parent_path() / ("." + name.string() + ".XXXXXX")).string();
        fd_ = mkostemp(pattern.data(), O_CLOEXEC);
        if (fd_ >= 0) path_ = pattern;
    }
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty() && !committed_) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool valid() const { return fd_ >= 0; }
    curl_off_t size() const { return written_; }

    bool write(const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(fd_, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data += n;
            size -= static_cast<std::size_t>(n);
            written_ += n;
        }
        return true;
    }

    // Flushes the file to disk and renames it over `target`.
    int commit(const std::filesystem::path& target) {
        const int fd = fd_;
        fd_ = -1;
        if (::fsync(fd) != 0) {
            ::close(fd);
            return status::kTemporaryFile;
        }
        if (::close(fd) != 0) return status::kTemporaryFile;
        if (std::rename(path_.c_str(), target.c_str()) != 0) return status::kRename;
        committed_ = true;
        return status::kOk;
    }

  private:
    std::string path_;
    int fd_ = -1;
    curl_off_t written_ = 0;
    bool committed_ = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* userdata) {
    const std::size_t bytes = size * count;
    return static_cast<TemporaryFile*>(userdata)->write(data, bytes) ? bytes : 0;
}

CURLcode configure(CURL* curl, const std::string& url, const DownloadOptions& options,
                   TemporaryFile& file) {
    CURLcode rc = CURLE_OK;
    const auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) rc = curl_easy_setopt(curl, option, value);
    };
    set(CURLOPT_URL, url.c_str());
    // https only, for the address itself and for every redirect on the way.
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, 20L);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caBundle.empty()) {
        // A given CA file is the whole trust: the system's certificate folder is not added.
        set(CURLOPT_CAINFO, options.caBundle.c_str());
        set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    set(CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connectTimeout.count()));
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stallTime.count()));
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_WRITEFUNCTION, &writeBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&file));
    return rc;
}

// libcurl reports success for a 404 or a final 3xx, and for a body shorter than announced when
// the server closes cleanly; both are checked here.
int checkResponse(CURL* curl, const TemporaryFile& file) {
    long httpStatus = 0;
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &httpStatus) != CURLE_OK)
        return status::kSetup;
    if (httpStatus < 200 || httpStatus > 299)
        return status::kHttpStatusBase + static_cast<int>(httpStatus);
    curl_off_t announced = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) != CURLE_OK)
        return status::kSetup;
    if (announced >= 0 && announced != file.size()) return status::kIncompleteBody;
    return status::kOk;
}

int download(const std::string& url, const std::filesystem::path& localPath,
             const DownloadOptions& options) {
    CurlEasy curl;
    if (curl.get() == nullptr) return status::kSetup;
    TemporaryFile file(localPath);
    if (!file.valid()) return status::kTemporaryFile;
    if (const CURLcode rc = configure(curl.get(), url, options, file); rc != CURLE_OK) return rc;
    if (const CURLcode rc = curl_easy_perform(curl.get()); rc != CURLE_OK) return rc;
    if (const int rc = checkResponse(curl.get(), file); rc != status::kOk) return rc;
    return file.commit(localPath);
}

}  // namespace

int downloadToFile(const std::string& url, const std::filesystem::path& localPath,
                   const DownloadOptions& options) {
    try {
        return download(url, localPath, options);
    } catch (...) {  // out of memory while building a path or a name
        return status::kSetup;
    }
}

}  // namespace net
