// price-server: serves one file at one path over HTTPS on 127.0.0.1 until SIGTERM or SIGINT.
//
//   price-server --certificate FILE --key FILE --serve URL-PATH FILE [--port N]
//   price-server --make-certificate FOLDER [--revocation-list URL] [--unanswered-revocation-list
//   URL]
//
// The first form prints "listening <port>" once it accepts connections. The second writes a test
// CA (ca.pem) and a server certificate for 127.0.0.1 and localhost (server.pem, server-key.pem);
// with --revocation-list also revoked.pem, whose CRL distribution point is URL, and the CA's
// revocation list ca.crl that lists it; with --unanswered-revocation-list also
// offline-revocation.pem, whose CRL distribution point is URL.
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "tools/price-server/PriceServer.h"

namespace {

constexpr const char* kUsage =
    "usage: price-server --certificate FILE --key FILE --serve URL-PATH FILE [--port N]\n"
    "       price-server --make-certificate FOLDER [--revocation-list URL]\n"
    "                                              [--unanswered-revocation-list URL]\n";

struct Arguments {
    std::map<std::string, std::string> options;
    std::string servedFile;
};

bool parse(int argc, char** argv, Arguments& arguments) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name != "--certificate" && name != "--key" && name != "--serve" && name != "--port" &&
            name != "--make-certificate" && name != "--revocation-list" &&
            name != "--unanswered-revocation-list")
            return false;
        if (i + 1 >= argc) return false;
        arguments.options[name] = argv[++i];
        if (name == "--serve") {
            if (i + 1 >= argc) return false;
            arguments.servedFile = argv[++i];
        }
    }
    return true;
}

bool readFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    bytes = std::move(text).str();
    return !in.bad();
}

bool parsePort(const std::string& text, std::uint16_t& port) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    return error == std::errc() && end == text.data() + text.size();
}

std::string contentTypeOf(const std::string& path) {
    const auto endsWith = [&](const std::string& suffix) {
        return path.size() >= suffix.size() &&
               path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (endsWith(".xlsx"))
        return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    return "application/octet-stream";
}

int serve(const Arguments& arguments) {
    const auto& options = arguments.options;
    if (!options.count("--certificate") || !options.count("--key") || !options.count("--serve")) {
        std::cerr << kUsage;
        return 2;
    }
    std::uint16_t port = 0;
    if (options.count("--port") && !parsePort(options.at("--port"), port)) {
        std::cerr << "price-server: bad port " << options.at("--port") << "\n";
        return 2;
    }
    std::string body;
    if (!readFile(arguments.servedFile, body)) {
        std::cerr << "price-server: cannot read " << arguments.servedFile << "\n";
        return 1;
    }
    // Blocked before the server's threads start, so that only sigwait below receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    PriceServer server(options.at("--certificate"), options.at("--key"), port);
    const std::string& path = options.at("--serve");
    server.serve(path, std::move(body), contentTypeOf(path));
    std::cout << "listening " << server.port() << std::endl;
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    if (!parse(argc, argv, arguments) || arguments.options.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    try {
        if (const auto folder = arguments.options.find("--make-certificate");
            folder != arguments.options.end()) {
            const auto url = [&](const char* name) {
                const auto found = arguments.options.find(name);
                return found != arguments.options.end() ? found->second : std::string();
            };
            const TestCertificate certificate(
                folder->second, {url("--revocation-list"), url("--unanswered-revocation-list")});
            std::cout << certificate.caFile().string() << "\n";
            return 0;
        }
        return serve(arguments);
    } catch (const std::exception& error) {
        std::cerr << "price-server: " << error.what() << "\n";
        return 1;
    }
}
