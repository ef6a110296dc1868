#include "platform/net/Download.h"

#include <curl/curl.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <random>
#include <string>
#include <utility>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <stdlib.h>
#include <unistd.h>
#endif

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

// The few file calls the temporary file needs, on POSIX and on Windows.
#ifdef _WIN32
using NativePath = std::wstring;
NativePath nativePath(const std::filesystem::path& path) {
    return path.wstring();
}

// Windows has no mkstemp: draw names until one can be created exclusively.
int createUnique(NativePath& pattern) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = pattern.size() - 6; i < pattern.size(); ++i)
            pattern[i] = L"0123456789abcdefghijklmnopqrstuvwxyz"[random() % 36];
        const int fd =
            _wopen(pattern.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}
long writeSome(int fd, const char* data, std::size_t size) {
    return _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
int flushToDisk(int fd) {
    return _commit(fd);
}
int closeFile(int fd) {
    return _close(fd);
}
void removeFile(const NativePath& path) {
    _wunlink(path.c_str());
}
bool replaceFile(const NativePath& from, const std::filesystem::path& to) {
    return MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}
#else
using NativePath = std::string;
NativePath nativePath(const std::filesystem::path& path) {
    return path.string();
}

// Created with O_EXCL and mode 0600.
int createUnique(NativePath& pattern) {
    return mkostemp(pattern.data(), O_CLOEXEC);
}
long writeSome(int fd, const char* data, std::size_t size) {
    return ::write(fd, data, size);
}
int flushToDisk(int fd) {
    return ::fsync(fd);
}
int closeFile(int fd) {
    return ::close(fd);
}
void removeFile(const NativePath& path) {
    ::unlink(path.c_str());
}
bool replaceFile(const NativePath& from, const std::filesystem::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}
#endif

// A file created exclusively beside the target (unique name, private to the user), so that the
// target only ever changes by one rename of a complete file. Removed again unless committed.
class TemporaryFile {
  public:
    explicit TemporaryFile(const std::filesystem::path& target) {
        const std::filesystem::path name = target.filename();
        if (name.empty()) return;
        std::filesystem::path hidden = ".";
        hidden += name;
        hidden += ".XXXXXX";
        NativePath pattern = nativePath(target.parent_path() / hidden);
        fd_ = createUnique(pattern);
        if (fd_ >= 0) path_ = pattern;
    }
    ~TemporaryFile() {
        if (fd_ >= 0) closeFile(fd_);
        if (!path_.empty() && !committed_) removeFile(path_);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool valid() const { return fd_ >= 0; }
    curl_off_t size() const { return written_; }

    bool write(const char* data, std::size_t size) {
        while (size > 0) {
            const long n = writeSome(fd_, data, size);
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
        const int fd = std::exchange(fd_, -1);
        if (flushToDisk(fd) != 0) {
            closeFile(fd);
            return status::kTemporaryFile;
        }
        if (closeFile(fd) != 0) return status::kTemporaryFile;
        if (!replaceFile(path_, target)) return status::kRename;
        committed_ = true;
        return status::kOk;
    }

  private:
    NativePath path_;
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
#if LIBCURL_VERSION_NUM >= 0x075500  // 7.85: protocols named by text
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
#else
    set(CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS));
    set(CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS));
#endif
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
    }
    if (status > 0 && status < status::kHttpStatusBase)
        return "libcurl " + std::to_string(status) + ": " +
               curl_easy_strerror(static_cast<CURLcode>(status));
    if (status >= status::kHttpStatusBase && status < status::kHttpStatusBase + 1000)
        return "HTTP status " + std::to_string(status - status::kHttpStatusBase);
    return "status " + std::to_string(status);
}

int downloadToFile(const std::string& url, const std::filesystem::path& localPath,
                   const DownloadOptions& options) {
    try {
        return download(url, localPath, options);
    } catch (...) {  // out of memory while building a path or a name
        return status::kSetup;
    }
}

}  // namespace net
