#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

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

// A zip package's first bytes, then every byte value, and more than one write callback's worth.
std::string workbookBytes(std::size_t size = 300'000) {
    std::string bytes = "PK\3\4";
    for (std::size_t i = bytes.size(); i < size; ++i)
        bytes.push_back(static_cast<char>((i * 7 + i / 256) % 256));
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
        trusted.serveChunked("/chunked", body);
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
        std::string failureText;
        files::FileRecord written;
        ASSERT_EQ(net::downloadToFile(servers().trusted.baseUrl() + c.path, target_, trusting(),
                                      failureText, &written),
                  net::status::kOk);
        EXPECT_TRUE(readFile(target_) == workbookBytes());
        // The record names the file at the path and its bytes.
        EXPECT_EQ(written.digest.sha256, files::digestFile(target_).sha256);
        EXPECT_EQ(written.digest.size, static_cast<std::int64_t>(workbookBytes().size()));
        EXPECT_TRUE(files::readRecordedFile(target_, written) == workbookBytes());
        EXPECT_EQ(fs::status(target_).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_THAT(namesIn(folder_.path()), ElementsAre("R14Izi.xlsx"));
        fs::remove(target_);
    }
}

// Only a final 200 whose body starts as a zip package is a workbook; every other answer fails
// the download, the file from before kept.
TEST_F(DownloadTest, OnlyAWorkbookAnswerIsAWorkbook) {
    const std::string zip = workbookBytes(1000);
    const std::string emptyZip = std::string("PK\5\6") + std::string(18, '\0');
    struct Case {
        const char* name;
        int status;
        std::string body;
        int result;
        std::string failureText = "";
    };
    const Case cases[] = {
        {.name = "200 with a zip package", .status = 200, .body = zip, .result = net::status::kOk},
        {.name = "201", .status = 201, .body = zip, .result = net::status::kHttpStatusBase + 201},
        {.name = "203", .status = 203, .body = zip, .result = net::status::kHttpStatusBase + 203},
        {.name = "204", .status = 204, .body = "", .result = net::status::kHttpStatusBase + 204},
        {.name = "206", .status = 206, .body = zip, .result = net::status::kHttpStatusBase + 206},
        {.name = "500", .status = 500, .body = zip, .result = net::status::kHttpStatusBase + 500},
        {.name = "200 with an HTML page",
         .status = 200,
         .body = "<!DOCTYPE html><html><body>Sign in</body></html>",
         .result = net::status::kNotWorkbook,
         .failureText = "an HTML or XML page"},
        {.name = "200 with an HTML page after a BOM",
         .status = 200,
         .body = "\xEF\xBB\xBF\r\n<html></html>",
         .result = net::status::kNotWorkbook,
         .failureText = "an HTML or XML page"},
        {.name = "200, empty",
         .status = 200,
         .body = "",
         .result = net::status::kNotWorkbook,
         .failureText = "an empty body"},
        {.name = "200 with an empty zip package",
         .status = 200,
         .body = emptyZip,
         .result = net::status::kNotWorkbook,
         .failureText = "an empty zip package"},
        {.name = "200 with three bytes of a zip header",
         .status = 200,
         .body = "PK\3",
         .result = net::status::kNotWorkbook,
         .failureText = "a body that is no zip package"},
        {.name = "200 with an old-format workbook",
         .status = 200,
         .body = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1",
         .result = net::status::kNotWorkbook,
         .failureText = "a body that is no zip package"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/answer-" + std::to_string(&c - cases);
        servers().trusted.serveStatus(path, c.status, c.body);
        writeFile(target_, "yesterday's prices");
        std::string failureText = "from before";
        EXPECT_EQ(net::downloadToFile(servers().trusted.baseUrl() + path, target_, trusting(),
                                      failureText),
                  c.result);
        EXPECT_EQ(failureText, c.failureText);
        EXPECT_EQ(readFile(target_), c.result == net::status::kOk ? c.body : "yesterday's prices");
        EXPECT_THAT(namesIn(folder_.path()), ElementsAre("R14Izi.xlsx"));
    }
    EXPECT_EQ(net::describeStatus(net::status::kNotWorkbook), "the body is not a workbook");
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
             return net::DownloadOptions{.caBundle = s.certificate.caFile().string(),
                                         .slowWindow = std::chrono::seconds(1)};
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
            std::string failureText = "from before";
            EXPECT_EQ(net::downloadToFile(c.url(servers()), target_, options, failureText),
                      c.status);
            // libcurl's own words for its failures; nothing for an HTTP status.
            EXPECT_EQ(failureText.empty(), c.status >= net::status::kHttpStatusBase) << failureText;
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

// The limits shortened to seconds: a trickle and a transfer past the deadline end there with
// nothing left behind, a slow transfer above the minimum speed still completes. (The slow window
// counts the handshake too, which takes longer than a second on a loaded machine.)
TEST_F(DownloadTest, SlowTransfersEndAtTheirLimits) {
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    struct Case {
        const char* name;
        std::size_t size;
        std::size_t chunk;
        milliseconds pause;
        seconds deadline;
        seconds slowWindow;
        int status;
    };
    const Case cases[] = {
        {.name = "2 bytes a second",
         .size = 300'000,
         .chunk = 2,
         .pause = milliseconds(1000),
         .deadline = seconds(60),
         .slowWindow = seconds(1),
         .status = CURLE_OPERATION_TIMEDOUT},
        {.name = "steady, but past the deadline",
         .size = 2'000'000,
         .chunk = 16'000,
         .pause = milliseconds(50),
         .deadline = seconds(1),
         .slowWindow = seconds(60),
         .status = CURLE_OPERATION_TIMEDOUT},
        {.name = "slow, above the minimum speed",
         .size = 60'000,
         .chunk = 4'000,
         .pause = milliseconds(100),
         .deadline = seconds(60),
         .slowWindow = seconds(5),
         .status = net::status::kOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = workbookBytes(c.size);
        servers().trusted.serveTrickled("/trickle", body, c.chunk, c.pause);
        net::DownloadOptions options = trusting();
        options.deadline = c.deadline;
        options.slowWindow = c.slowWindow;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(net::downloadToFile(servers().trusted.baseUrl() + "/trickle", target_, options),
                  c.status);
        EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(20));
        if (c.status == net::status::kOk) {
            EXPECT_TRUE(readFile(target_) == body);
            fs::remove(target_);
        }
        EXPECT_THAT(namesIn(folder_.path()), IsEmpty());
    }
}

// A stop asked from another thread ends a stalled transfer at once, the old file kept.
TEST_F(DownloadTest, AStopFromAnotherThreadEndsTheTransfer) {
    writeFile(target_, "yesterday's prices");
    std::atomic<bool> stop{false};
    net::DownloadOptions options = trusting();
    options.stop = &stop;
    std::thread asker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(net::downloadToFile(servers().trusted.baseUrl() + "/stalled", target_, options),
              CURLE_ABORTED_BY_CALLBACK);
    asker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(readFile(target_) == "yesterday's prices");
    EXPECT_THAT(namesIn(folder_.path()), ElementsAre("R14Izi.xlsx"));
}

// A body past the size cap ends the download, whether its length is announced or not; one at the
// cap arrives.
TEST_F(DownloadTest, ABodyPastTheSizeCapIsRefused) {
    const std::int64_t size = static_cast<std::int64_t>(workbookBytes().size());
    struct Case {
        const char* path;
        std::int64_t cap;
        int status;
    };
    const Case cases[] = {
        {.path = "/upload/R14Izi.xlsx", .cap = size - 1, .status = net::status::kTooLarge},
        {.path = "/chunked", .cap = size - 1, .status = net::status::kTooLarge},
        {.path = "/chunked", .cap = 20'000, .status = net::status::kTooLarge},
        {.path = "/upload/R14Izi.xlsx", .cap = size, .status = net::status::kOk},
        {.path = "/chunked", .cap = size, .status = net::status::kOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " cap " + std::to_string(c.cap));
        writeFile(target_, "yesterday's prices");
        net::DownloadOptions options = trusting();
        options.maximumSize = c.cap;
        std::string failureText;
        EXPECT_EQ(net::downloadToFile(servers().trusted.baseUrl() + c.path, target_, options,
                                      failureText),
                  c.status)
            << failureText;
        EXPECT_EQ(readFile(target_) == workbookBytes(), c.status == net::status::kOk);
        EXPECT_THAT(namesIn(folder_.path()), ElementsAre("R14Izi.xlsx"));
    }
    EXPECT_EQ(net::describeStatus(net::status::kTooLarge),
              "the body is larger than the download's size cap");
}

TEST_F(DownloadTest, LocalFailuresAreReportedAndCleanedUp) {
    const std::string url = servers().trusted.baseUrl() + "/upload/R14Izi.xlsx";

    EXPECT_EQ(net::downloadToFile(url, folder_.path() / "absent" / "R14Izi.xlsx", trusting()),
              net::status::kTemporaryFile);
    // No path at all: where the workbook folder was refused.
    EXPECT_EQ(net::downloadToFile(url, fs::path(), trusting()), net::status::kTemporaryFile);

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
    server.serve("/counted", "PK\3\4");
    const int before = server.requestCount("/moved");
    ASSERT_EQ(net::downloadToFile(server.baseUrl() + "/moved", target_, trusting()), 0);
    ASSERT_EQ(net::downloadToFile(server.baseUrl() + "/counted", target_, trusting()), 0);
    ASSERT_EQ(net::downloadToFile(server.baseUrl() + "/counted", target_, trusting()), 0);
    EXPECT_EQ(server.requestCount("/moved"), before + 1);
    EXPECT_EQ(server.requestCount("/counted"), 2);
    EXPECT_EQ(server.requestCount("/never"), 0);
}

// The Windows tests reach the servers as localhost, which may resolve to ::1 first: no other
// program may listen on a server's port there, and a download by that name reaches the server.
TEST_F(DownloadTest, AServerReachedAsLocalhostHoldsItsPortOfIpv6Loopback) {
    PriceServer& server = servers().trusted;
    const int socket = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(socket, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    address.sin6_port = htons(server.port());
    const int bound = ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int error = bound == 0 ? 0 : errno;
    ::close(socket);
    if (error == EADDRNOTAVAIL || error == EAFNOSUPPORT) GTEST_SKIP() << "no ::1 on this machine";
    EXPECT_EQ(error, EADDRINUSE) << "port " << server.port() << " of ::1 was free";

    const std::string url =
        "https://localhost:" + std::to_string(server.port()) + "/upload/R14Izi.xlsx";
    EXPECT_EQ(net::downloadToFile(url, target_, trusting()), 0);
    EXPECT_EQ(readFile(target_), workbookBytes());
}

}  // namespace

namespace {

// The temporary files a download killed part-way leaves behind go at start; a running download's
// file, the workbook and everything else stay.
TEST_F(DownloadTest, StaleTemporaryFilesGoAtStart) {
    const fs::path folder = folder_.path();
    writeFile(target_, "yesterday's prices");
    for (const char* name : {".R14Izi.xlsx.AbC123", ".R14Izi.xlsx.zz9900"})
        writeFile(folder / name, "part of a workbook");
    std::set<std::string> kept = {"R14Izi.xlsx", ".R14Izi.xlsx.Folder", ".R14Izi.xlsx.Link12"};
    for (const char* name : {".R14Izi.xlsx.ab12", ".R14Izi.xlsx.AbC12-", ".R14Izi.xlsx.AbC1234",
                             ".other.xlsx.AbC123", "R14Izi.xlsx.AbC123"}) {
        writeFile(folder / name, "someone else's");
        kept.insert(name);
    }
    fs::create_directory(folder / ".R14Izi.xlsx.Folder");
    fs::create_symlink(folder / ".other.xlsx.AbC123", folder / ".R14Izi.xlsx.Link12");

    net::removeStaleTemporaryFiles(target_);

    EXPECT_EQ(namesIn(folder), kept);
    EXPECT_EQ(readFile(target_), "yesterday's prices");
}

TEST_F(DownloadTest, ARunningDownloadKeepsItsTemporaryFile) {
    const std::string body = workbookBytes(40'000);
    servers().trusted.serveTrickled("/running", body, 4'000, std::chrono::milliseconds(100));
    std::atomic<int> status = -1;
    std::thread download([&] {
        status = net::downloadToFile(servers().trusted.baseUrl() + "/running", target_, trusting());
    });
    // Bytes in the file show that the download holds it: it writes only once its lock is taken
    // (a clean-up before that may take the new file for a stale one, and another is made).
    const auto written = [&] {
        std::error_code gone;  // the clean-up of a file not yet locked may take it meanwhile
        for (const auto& entry : fs::directory_iterator(folder_.path()))
            if (entry.file_size(gone) > 0 && !gone) return true;
        return false;
    };
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!written() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(namesIn(folder_.path()).size(), 1u);

    net::removeStaleTemporaryFiles(target_);
    EXPECT_EQ(namesIn(folder_.path()).size(), 1u);
    download.join();

    EXPECT_EQ(status, net::status::kOk);
    EXPECT_TRUE(readFile(target_) == body);
}

// The close-time clean-up takes the file or the link at the path, never a folder.
TEST(RemoveDownloadedFileTest, TakesAFileOrALinkNeverAFolder) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& at, const fs::path& elsewhere)> make;
        bool removed;
    };
    const Case cases[] = {
        {.name = "nothing", .make = [](const fs::path&, const fs::path&) {}, .removed = true},
        {.name = "a file",
         .make = [](const fs::path& at, const fs::path&) { writeFile(at, "prices"); },
         .removed = true},
        {.name = "a link to a file",
         .make = [](const fs::path& at,
                    const fs::path& elsewhere) { fs::create_symlink(elsewhere / "file", at); },
         .removed = true},
        {.name = "a link to a folder",
         .make = [](const fs::path& at,
                    const fs::path& elsewhere) { fs::create_symlink(elsewhere / "folder", at); },
         .removed = true},
        {.name = "a dangling link",
         .make = [](const fs::path& at,
                    const fs::path& elsewhere) { fs::create_symlink(elsewhere / "absent", at); },
         .removed = true},
        {.name = "an empty folder",
         .make = [](const fs::path& at, const fs::path&) { fs::create_directory(at); },
         .removed = false},
        {.name = "a folder with a file",
         .make =
             [](const fs::path& at, const fs::path&) {
                 fs::create_directory(at);
                 writeFile(at / "inside", "kept");
             },
         .removed = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const fs::path at = folder / "R14Izi.xlsx";
        const fs::path elsewhere = folder / "elsewhere";
        fs::create_directories(elsewhere / "folder");
        writeFile(elsewhere / "file", "not ours");
        c.make(at, elsewhere);

        net::removeDownloadedFile(at);

        EXPECT_EQ(fs::exists(fs::symlink_status(at)), !c.removed);
        EXPECT_THAT(namesIn(elsewhere), ElementsAre("file", "folder"));
        EXPECT_EQ(readFile(elsewhere / "file"), "not ours");
    }
}

}  // namespace
