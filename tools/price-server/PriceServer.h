// A real HTTPS server on loopback for tests and the demo, with certificates made on the spot.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Response;
}  // namespace httplib

// Thrown when a certificate cannot be made or the server cannot start.
class PriceServerError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// PEM files written into a folder: a CA to trust, a server certificate signed by it for
// 127.0.0.1 and localhost, and two certificates a client trusting that CA must refuse: one
// signed by another CA, and one signed by the trusted CA for another host name. For a client
// that checks revocation, optionally also certificates for localhost whose CRL distribution
// point is a given address.
class TestCertificate {
  public:
    struct Revocation {
        // When set: revoked.pem, listed in ca.crl (DER), the CA's revocation list, which a
        // server at this address is to serve.
        std::string listUrl;
        // When set: offline-revocation.pem, whose revocation list is to be at this address,
        // where nothing answers.
        std::string unansweredUrl;
    };

    // Makes the keys and certificates and writes them into `folder` (created if missing).
    // Throws PriceServerError.
    explicit TestCertificate(const std::filesystem::path& folder,
                             const Revocation& revocation = {});

    struct Pair {
        std::filesystem::path certificateFile;
        std::filesystem::path keyFile;
    };

    const std::filesystem::path& caFile() const { return caFile_; }  // the CA a client trusts
    const Pair& server() const { return server_; }                   // trusted, for 127.0.0.1
    const Pair& untrusted() const { return untrusted_; }             // signed by an unknown CA
    const Pair& wrongHost() const { return wrongHost_; }             // for "wrong-host.example"

  private:
    std::filesystem::path caFile_;
    Pair server_;
    Pair untrusted_;
    Pair wrongHost_;
};

// Serves routes over HTTPS on 127.0.0.1 from a background thread, holding the same port of ::1 so
// that a client reaching it as localhost finds no other server there. Unknown paths answer 404.
// Routes may be added or replaced while it runs; the destructor stops it.
class PriceServer {
  public:
    // Listens on `port` (0: a free one). Throws PriceServerError when it cannot start.
    PriceServer(const std::filesystem::path& certificateFile, const std::filesystem::path& keyFile,
                std::uint16_t port = 0);
    explicit PriceServer(const TestCertificate& certificate)
        : PriceServer(certificate.server().certificateFile, certificate.server().keyFile) {}
    explicit PriceServer(const TestCertificate::Pair& pair)
        : PriceServer(pair.certificateFile, pair.keyFile) {}
    // The same routes over plain http, for checks that an http address is refused.
    static std::unique_ptr<PriceServer> plainHttp();
    ~PriceServer();
    PriceServer(const PriceServer&) = delete;
    PriceServer& operator=(const PriceServer&) = delete;

    // GET `path` answers 200 with `body`.
    void serve(const std::string& path, std::string body,
               std::string contentType = "application/octet-stream");
    // GET `path` answers `status` with `body`: a status a client must not take for a workbook.
    void serveStatus(const std::string& path, int status, std::string body,
                     std::string contentType = "application/octet-stream");
    // GET `path` announces `announcedLength` bytes, sends `body` (shorter) and closes.
    void serveCutShort(const std::string& path, std::string body, std::size_t announcedLength);
    // GET `path` announces `announcedLength` bytes, sends `body` (shorter) and then nothing more
    // until the client gives up or the server stops.
    void serveStalled(const std::string& path, std::string body, std::size_t announcedLength);
    // GET `path` answers 200 with `body`, announced whole but sent `chunk` bytes at a time with a
    // pause of `pause` before each: a slow or trickling link.
    void serveTrickled(const std::string& path, std::string body, std::size_t chunk,
                       std::chrono::milliseconds pause);
    // GET `path` answers 200 with `body` in chunks, without announcing its length.
    void serveChunked(const std::string& path, std::string body);
    // GET `path` answers `status` (a 3xx) with Location `location`.
    void redirect(const std::string& path, const std::string& location, int status = 302);

    // How many requests arrived for `path` (any method, any route or none).
    int requestCount(const std::string& path) const;
    std::uint16_t port() const { return port_; }
    // "https://127.0.0.1:<port>" ("http://..." for plainHttp()).
    std::string baseUrl() const;
    // Stops listening and joins the thread; the destructor calls it.
    void stop();

  private:
    struct Route;
    PriceServer(std::unique_ptr<httplib::Server> server, bool https, std::uint16_t port);
    void start(std::uint16_t port);
    void bind(std::uint16_t port);
    void releaseIpv6() noexcept;
    void setRoute(const std::string& path, Route route);
    void answer(const std::string& path, httplib::Response& response);
    void answerShort(const std::shared_ptr<const Route>& route, httplib::Response& response);
    void answerTrickled(const std::shared_ptr<const Route>& route, httplib::Response& response);
    void answerChunked(const std::shared_ptr<const Route>& route, httplib::Response& response);
    // Waits `pause`, or less if the server stops; false when it stopped.
    bool pauseUnlessStopping(std::chrono::milliseconds pause) const;

    std::unique_ptr<httplib::Server> server_;
    bool https_;
    std::uint16_t port_ = 0;
    int heldIpv6_ = -1;  // [::1]:port_, bound and not listening, while the server runs
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const Route>> routes_;
    std::map<std::string, int> counts_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> listenEnded_{false};
};
