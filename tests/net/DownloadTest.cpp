#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/net/Download.h"
#include "tests/support/Files.h"
#include "tools/price-server/PriceServer.h"

namespace fs = std::filesystem;
using test_support::readFile;
using test_support::TemporaryFolder;
using test_support::writeFile;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// Every byte value, and more than one write callback's worth.
std::string workbookBytes() {
    std::string bytes;
    for (int i = 0; i < 300'000; ++i) bytes.push_back(static_cast<char>((i * 7 + i / 256) % 256));
    return bytes;
}

// The servers every case talks to: trusted, untrusted, for another host, and plain http.
struct Servers {
    TemporaryFolder certificates;
    TestCertificate certificate{certificates.path()};
    PriceServer trusted{certificate};
    PriceServer untrusted{certificate.untrusted()};
    PriceServer wrongHost{certificate.wrongHost()};
    std::unique_ptr<PriceServer> plain = PriceServer::plainHttp();
    std::uint16_t closedPort = 0;

    Servers() {
        const std::string body = workbookBytes();
        for (PriceServer* server : {&trusted, &untrusted, &wrongHost, plain.get()})
            server->serve("/upload/R14Izi.xlsx", body);
        trusted.serveCutShort("/short", body.substr(0, 1000), body.size());
        trusted.serveCutShort("/headers-only", "", 500);
        trusted.serveStalled("/stalled", "", body.size());
        trusted.redirect("/moved", trusted.baseUrl() + "/upload/R14Izi.xlsx");
        trusted.redirect("/moved-relative", "/upload/R14Izi.xlsx", 301);
        trusted.redirect("/moved-twice", trusted.baseUrl() + "/moved", 307);
        trusted.redirect("/to-http", plain->baseUrl() + "/upload/R14Izi.xlsx");
        trusted.redirect("/loop", trusted.baseUrl() + "/loop");
        PriceServer gone(certificate);
        closedPort = gone.port();
    }
};

class DownloadTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { servers_ = new Servers; }
    static void TearDownTestSuite() {
        delete servers_;
        servers_ = nullptr;
    }

    Servers& servers() { return *servers_; }
    net::DownloadOptions trusting() const { return {servers_->certificate.caFile().string()}; }

    TemporaryFolder folder_;
    fs::path target_ = folder_.path() / "R14Izi.xlsx";

  private:
    static Servers* servers_;
};
Servers* DownloadTest::servers_ = nullptr;

TEST_F(DownloadTest, CompleteFileArrivesPrivateAndAlone) {
    struct Case {
        const char* name;
        std::string path;
        bool fileBefore;
    };
    const Case cases[] = {
        {"direct", "/upload/R14Izi.xlsx", false},
        {"over an existing file", "/upload/R14Izi.xlsx", true},
        {"redirect to https", "/moved", false},
        {"relative redirect", "/moved-relative", true},
        {"two redirects", "/moved-twice", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fileBefore) writeFile(target_, "yesterday's prices");
        ASSERT_EQ(net::downloadToFile(servers().trusted.baseUrl() + c.path, target_, trusting()),
                  net::status::kOk);
        EXPECT_TRUE(readFile(target_) == workbookBytes());
        EXPECT_EQ(fs::status(target_).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_THAT(namesIn(folder_.path()), ElementsAre("R14Izi.xlsx"));
        fs::remove(target_);
    }
}

TEST_F(DownloadTest, EmptyBodyGivesEmptyFile) {
    servers().trusted.serve("/empty", "");
    writeFile(target_, "yesterday's prices");
    EXPECT_EQ(net::downloadToFile(servers().trusted.baseUrl() + "/empty", target_, trusting()),
              net::status::kOk);
    EXPECT_EQ(fs::file_size(target_), 0u);
}

TEST_F(DownloadTest, FailureLeavesNothingPartialBehind) {
    struct Case {
        const char* name;
        std::function<std::string(Servers&)> url;
        int status;
        std::function<net::DownloadOptions(Servers&)> options = nullptr;
    };
    const auto trusted = [](const char* path) {
        return [path](Servers& s) { return s.trusted.baseUrl() + path; };
    };
    const Case cases[] = {
        {"not found", trusted("/missing"), net::status::kHttpStatusBase + 404},
        {"body cut short", trusted("/short"), CURLE_PARTIAL_FILE},
        {"headers only, then closed", trusted("/headers-only"), CURLE_PARTIAL_FILE},
        {"stalled transfer", trusted("/stalled"), CURLE_OPERATION_TIMEDOUT,
         [](Servers& s) {
             return net::DownloadOptions{s.certificate.caFile().string(), std::chrono::seconds(60),
                                         std::chrono::seconds(1)};
         }},
        {"untrusted certificate",
         [](Servers& s) { return s.untrusted.baseUrl() + "/upload/R14Izi.xlsx"; },
         CURLE_PEER_FAILED_VERIFICATION},
        {"certificate for another host",
         [](Servers& s) { return s.wrongHost.baseUrl() + "/upload/R14Izi.xlsx"; },
         CURLE_PEER_FAILED_VERIFICATION},
        {"test CA not in the system store", trusted("/upload/R14Izi.xlsx"),
         CURLE_PEER_FAILED_VERIFICATION, [](Servers&) { return net::DownloadOptions{}; }},
        {"CA file missing", trusted("/upload/R14Izi.xlsx"), CURLE_SSL_CACERT_BADFILE,
         [](Servers&) { return net::DownloadOptions{"/nonexistent/ca.pem"}; }},
        {"plain http address",
         [](Servers& s) { return s.plain->baseUrl() + "/upload/R14Izi.xlsx"; },
         CURLE_UNSUPPORTED_PROTOCOL},
        {"redirect to http", trusted("/to-http"), CURLE_UNSUPPORTED_PROTOCOL},
        {"endless redirects", trusted("/loop"), CURLE_TOO_MANY_REDIRECTS},
        {"nobody listening",
         [](Servers& s) {
             return "https://127.0.0.1:" + std::to_string(s.closedPort) + "/upload/R14Izi.xlsx";
         },
         CURLE_COULDNT_CONNECT},
    };
    for (const Case& c : cases) {
        for (const bool fileBefore : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (fileBefore ? ", file there before" : ""));
            if (fileBefore) writeFile(target_, "yesterday's prices");
            const net::DownloadOptions options = c.options ? c.options(servers()) : trusting();
            EXPECT_EQ(net::downloadToFile(c.url(servers()), target_, options), c.status);
            if (fileBefore) {
                EXPECT_EQ(readFile(target_), "yesterday's prices");
                EXPECT_THAT(namesIn(folder_.path()), ElementsAre("R14Izi.xlsx"));
                fs::remove(target_);
            } else {
                EXPECT_THAT(namesIn(folder_.path()), IsEmpty());
            }
        }
    }
    // An http address is refused before anything is sent, also at the end of a redirect.
    EXPECT_EQ(servers().plain->requestCount("/upload/R14Izi.xlsx"), 0);
}

TEST_F(DownloadTest, LocalFailuresAreReportedAndCleanedUp) {
    const std::string url = servers().trusted.baseUrl() + "/upload/R14Izi.xlsx";

    EXPECT_EQ(net::downloadToFile(url, folder_.path() / "absent" / "R14Izi.xlsx", trusting()),
              net::status::kTemporaryFile);

    // A folder in the way of the target cannot be replaced; it stays as it was.
    fs::create_directory(target_);
    writeFile(target_ / "inside", "kept");
    EXPECT_EQ(net::downloadToFile(url, target_, trusting()), net::status::kRename);
    EXPECT_EQ(readFile(target_ / "inside"), "kept");
    EXPECT_THAT(namesIn(folder_.path()), ElementsAre("R14Izi.xlsx"));
}

TEST_F(DownloadTest, DiskFullMidTransferLeavesOldFile) {
    const fs::path target = folder_.path() / "prices.xlsx";
    writeFile(target, "yesterday's prices");
    // The process may write no file beyond 100 kB: the temporary file fills up part-way.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    limited.rlim_cur = 100'000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const int status = net::downloadToFile(servers().trusted.baseUrl() + "/upload/R14Izi.xlsx",
                                           target, trusting());
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(status, CURLE_WRITE_ERROR);
    EXPECT_EQ(readFile(target), "yesterday's prices");
    EXPECT_THAT(namesIn(folder_.path()), ElementsAre("prices.xlsx"));
}

TEST_F(DownloadTest, ServerCountsRequestsPerPath) {
    PriceServer& server = servers().trusted;
    server.serve("/counted", "x");
    const int before = server.requestCount("/moved");
    ASSERT_EQ(net::downloadToFile(server.baseUrl() + "/moved", target_, trusting()), 0);
    ASSERT_EQ(net::downloadToFile(server.baseUrl() + "/counted", target_, trusting()), 0);
    ASSERT_EQ(net::downloadToFile(server.baseUrl() + "/counted", target_, trusting()), 0);
    EXPECT_EQ(server.requestCount("/moved"), before + 1);
    EXPECT_EQ(server.requestCount("/counted"), 2);
    EXPECT_EQ(server.requestCount("/never"), 0);
}

}  // namespace
