#include "tools/price-server/PriceServer.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

constexpr const char* kHost = "127.0.0.1";
constexpr auto kPoll = std::chrono::milliseconds(20);
// A stalled answer gives up on its own after this long, in case nobody stops the server.
constexpr auto kLongestStall = std::chrono::minutes(5);

// A socket bound to [::1]:`port` without listening, or -1 when that port of ::1 is taken or the
// machine has no ::1. Held while the server runs, it keeps a client that reaches the server as
// localhost, and tries ::1 first, from another program that listens on the same port of ::1: the
// client is refused there at once and goes on to 127.0.0.1.
int holdIpv6Loopback(std::uint16_t port) {
    const int socket = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return -1;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    address.sin6_port = htons(port);
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

std::uint16_t heldPort(int socket) {
    sockaddr_in6 address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin6_port);
}

}  // namespace

struct PriceServer::Route {
    enum class Kind { kServe, kCutShort, kStalled, kTrickled, kChunked, kRedirect };
    Kind kind = Kind::kServe;
    std::string body;
    std::string contentType = "application/octet-stream";
    std::size_t announcedLength = 0;
    std::string location;
    int status = 200;
    std::size_t chunk = 0;  // kTrickled: bytes per write, each after `pause`
    std::chrono::milliseconds pause{0};

    // A body that announces more bytes than it holds (kCutShort or kStalled).
    static Route shortBody(Kind kind, std::string body, std::size_t announcedLength) {
        Route route;
        route.kind = kind;
        route.body = std::move(body);
        route.announcedLength = announcedLength;
        return route;
    }
};

PriceServer::PriceServer(const std::filesystem::path& certificateFile,
                         const std::filesystem::path& keyFile, std::uint16_t port)
    : server_(std::make_unique<httplib::SSLServer>(certificateFile.c_str(), keyFile.c_str())),
      https_(true) {
    if (!server_->is_valid())
        throw PriceServerError("price server: cannot use certificate " + certificateFile.string() +
                               " with key " + keyFile.string());
    start(port);
}

PriceServer::PriceServer(std::unique_ptr<httplib::Server> server, bool https, std::uint16_t port)
    : server_(std::move(server)), https_(https) {
    start(port);
}

std::unique_ptr<PriceServer> PriceServer::plainHttp() {
    return std::unique_ptr<PriceServer>(
        new PriceServer(std::make_unique<httplib::Server>(), false, 0));
}

PriceServer::~PriceServer() {
    stop();
    releaseIpv6();
}

void PriceServer::start(std::uint16_t port) {
    // Short keep-alive, so that stopping never waits long on an idle client connection.
    server_->set_keep_alive_timeout(1);
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        std::lock_guard lock(mutex_);
        ++counts_[request.path];
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        answer(request.path, response);
    });
    bind(port);
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        listenEnded_ = true;
    });
    // stop() only takes effect once the accept loop runs, so wait for it here.
    while (!server_->is_running() && !listenEnded_)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (listenEnded_) {
        thread_.join();
        releaseIpv6();
        throw PriceServerError("price server: cannot listen on port " + std::to_string(port_));
    }
}

// A free port is one that is free on ::1 too, and held there (see holdIpv6Loopback); where the
// machine has no ::1, any free port of 127.0.0.1.
void PriceServer::bind(std::uint16_t port) {
    for (int attempt = 0; port == 0 && attempt < 20; ++attempt) {
        heldIpv6_ = holdIpv6Loopback(0);
        if (heldIpv6_ < 0) break;
        if (server_->bind_to_port(kHost, heldPort(heldIpv6_))) {
            port_ = heldPort(heldIpv6_);
            return;
        }
        releaseIpv6();
    }
    if (port == 0) {
        const int bound = server_->bind_to_any_port(kHost);
        if (bound <= 0) throw PriceServerError("price server: cannot bind to a free port");
        port_ = static_cast<std::uint16_t>(bound);
        return;
    }
    if (!server_->bind_to_port(kHost, port))
        throw PriceServerError("price server: cannot bind to port " + std::to_string(port));
    port_ = port;
    heldIpv6_ = holdIpv6Loopback(port);  // a port that a caller chose: held where it can be
}

void PriceServer::releaseIpv6() noexcept {
    if (heldIpv6_ >= 0) ::close(heldIpv6_);
    heldIpv6_ = -1;
}

void PriceServer::stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    server_->stop();
    thread_.join();
    releaseIpv6();
}

std::string PriceServer::baseUrl() const {
    return std::string(https_ ? "https://" : "http://") + kHost + ":" + std::to_string(port_);
}

int PriceServer::requestCount(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto found = counts_.find(path);
    return found == counts_.end() ? 0 : found->second;
}

void PriceServer::setRoute(const std::string& path, Route route) {
    auto shared = std::make_shared<const Route>(std::move(route));
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(shared);
}

void PriceServer::serve(const std::string& path, std::string body, std::string contentType) {
    Route route;
    route.body = std::move(body);
    route.contentType = std::move(contentType);
    setRoute(path, std::move(route));
}

void PriceServer::serveStatus(const std::string& path, int status, std::string body,
                              std::string contentType) {
    Route route;
    route.body = std::move(body);
    route.contentType = std::move(contentType);
    route.status = status;
    setRoute(path, std::move(route));
}

void PriceServer::serveCutShort(const std::string& path, std::string body,
                                std::size_t announcedLength) {
    setRoute(path, Route::shortBody(Route::Kind::kCutShort, std::move(body), announcedLength));
}

void PriceServer::serveStalled(const std::string& path, std::string body,
                               std::size_t announcedLength) {
    setRoute(path, Route::shortBody(Route::Kind::kStalled, std::move(body), announcedLength));
}

void PriceServer::serveTrickled(const std::string& path, std::string body, std::size_t chunk,
                                std::chrono::milliseconds pause) {
    Route route;
    route.kind = Route::Kind::kTrickled;
    route.body = std::move(body);
    route.chunk = chunk == 0 ? 1 : chunk;
    route.pause = pause;
    setRoute(path, std::move(route));
}

void PriceServer::serveChunked(const std::string& path, std::string body) {
    Route route;
    route.kind = Route::Kind::kChunked;
    route.body = std::move(body);
    setRoute(path, std::move(route));
}

void PriceServer::redirect(const std::string& path, const std::string& location, int status) {
    Route route;
    route.kind = Route::Kind::kRedirect;
    route.location = location;
    route.status = status;
    setRoute(path, std::move(route));
}

void PriceServer::answer(const std::string& path, httplib::Response& response) {
    std::shared_ptr<const Route> route;
    {
        std::lock_guard lock(mutex_);
        if (const auto found = routes_.find(path); found != routes_.end()) route = found->second;
    }
    if (!route) {
        response.status = 404;
        response.set_content("not found", "text/plain");
        return;
    }
    switch (route->kind) {
        case Route::Kind::kServe:
            response.status = route->status;
            response.set_content(route->body, route->contentType);
            return;
        case Route::Kind::kRedirect:
            response.set_redirect(route->location, route->status);
            return;
        case Route::Kind::kTrickled:
            answerTrickled(route, response);
            return;
        case Route::Kind::kChunked:
            answerChunked(route, response);
            return;
        case Route::Kind::kCutShort:
        case Route::Kind::kStalled:
            answerShort(route, response);
            return;
    }
}

void PriceServer::answerShort(const std::shared_ptr<const Route>& route,
                              httplib::Response& response) {
    // The headers announce the full length; the provider sends the part it has, and then either
    // fails at once (the connection is closed) or waits without sending anything.
    const bool stall = route->kind == Route::Kind::kStalled;
    response.set_content_provider(
        route->announcedLength, route->contentType,
        [this, route, stall](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset < route->body.size()) {
                return sink.write(route->body.data() + offset, route->body.size() - offset);
            }
            const auto giveUp = std::chrono::steady_clock::now() + kLongestStall;
            while (stall && !stopping_ && sink.is_writable() &&
                   std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(kPoll);
            return false;
        });
}

void PriceServer::answerTrickled(const std::shared_ptr<const Route>& route,
                                 httplib::Response& response) {
    response.set_content_provider(
        route->body.size(), route->contentType,
        [this, route](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (!pauseUnlessStopping(route->pause)) return false;
            return sink.write(route->body.data() + offset, std::min(route->chunk, length));
        });
}

void PriceServer::answerChunked(const std::shared_ptr<const Route>& route,
                                httplib::Response& response) {
    response.set_chunked_content_provider(
        route->contentType, [this, route](std::size_t offset, httplib::DataSink& sink) {
            if (stopping_) return false;
            if (offset >= route->body.size()) {
                sink.done();
                return true;
            }
            constexpr std::size_t chunk = 16 * 1024;
            return sink.write(route->body.data() + offset,
                              std::min(chunk, route->body.size() - offset));
        });
}

bool PriceServer::pauseUnlessStopping(std::chrono::milliseconds pause) const {
    const auto until = std::chrono::steady_clock::now() + pause;
    while (!stopping_ && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            kPoll, until - std::chrono::steady_clock::now()));
    return !stopping_;
}
