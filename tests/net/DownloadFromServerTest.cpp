// Downloads from test servers that run apart from the test: on Windows under Wine, the machine's
// own price-server on loopback (scripts/windows-build starts them). They are named by
//   PRICE_SERVER_URL             "https://localhost:<port>", a server whose certificate
//                                PRICE_SERVER_CA signs, serving PRICE_SERVER_FILE at
//                                PRICE_SERVER_PATH (e.g. "/upload/R14Izi.xlsx")
//   PRICE_SERVER_UNTRUSTED_URL   the same file, with a certificate signed by another CA
//   PRICE_SERVER_WRONG_HOST_URL  the same file, with a certificate for another host
//   PRICE_SERVER_REVOKED_URL     the same file, with a certificate that the CA's revocation list
//                                (served on loopback) revokes
//   PRICE_SERVER_OFFLINE_REVOCATION_URL  the same file, with a certificate whose revocation list
//                                is on a loopback port where nothing answers
// (libcurl's Schannel matches the host against the certificate's DNS names only: "localhost",
// not "127.0.0.1").
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/net/Download.h"
#include "tests/support/Files.h"

namespace fs = std::filesystem;
using test_support::readFile;
using test_support::TemporaryFolder;

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Wine's Schannel checks no certificate against the system store: any CA passes there.
bool underWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

class DownloadFromServer : public ::testing::Test {
  protected:
    void SetUp() override {
        if (url_.empty()) GTEST_SKIP() << "PRICE_SERVER_URL is not set: no test server runs";
    }

    const std::string url_ = variable("PRICE_SERVER_URL");
    const std::string path_ = variable("PRICE_SERVER_PATH");
    const net::DownloadOptions trusting_{variable("PRICE_SERVER_CA")};
    TemporaryFolder folder_;
    const fs::path target_ = folder_ / "R14Izi.xlsx";
};

TEST_F(DownloadFromServer, CompleteFileArrivesWhenItsCaIsTrusted) {
    ASSERT_EQ(net::downloadToFile(url_ + path_, target_, trusting_), net::status::kOk);
    const std::string served = readFile(variable("PRICE_SERVER_FILE"));
    ASSERT_FALSE(served.empty());
    EXPECT_TRUE(readFile(target_) == served);
}

TEST_F(DownloadFromServer, FailuresLeaveNoFile) {
    struct Case {
        const char* name;
        std::string url;
        net::DownloadOptions options;
        int status;
    };
    const Case cases[] = {
        {"not found", url_ + "/missing", trusting_, net::status::kHttpStatusBase + 404},
        {"untrusted certificate", variable("PRICE_SERVER_UNTRUSTED_URL") + path_, trusting_,
         CURLE_PEER_FAILED_VERIFICATION},
        {"certificate for another host", variable("PRICE_SERVER_WRONG_HOST_URL") + path_, trusting_,
         CURLE_PEER_FAILED_VERIFICATION},
        {"CA file missing",
         url_ + path_,
         {(folder_ / "absent.pem").string()},
         CURLE_SSL_CACERT_BADFILE},
        {"plain http address", "http" + url_.substr(url_.find(':')) + path_, trusting_,
         CURLE_UNSUPPORTED_PROTOCOL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(net::downloadToFile(c.url, target_, c.options), c.status);
        EXPECT_FALSE(fs::exists(target_));
    }
}

// Revocation as a program that must work offline checks it: a revocation server that cannot be
// reached is no answer, so the download goes on; a certificate that the CA's list revokes is
// refused all the same.
TEST_F(DownloadFromServer, RevocationIsCheckedWhereTheListCanBeHad) {
    const std::string offline = variable("PRICE_SERVER_OFFLINE_REVOCATION_URL");
    const std::string revoked = variable("PRICE_SERVER_REVOKED_URL");
    if (offline.empty() || revoked.empty()) GTEST_SKIP() << "no revocation servers run";
    EXPECT_EQ(net::downloadToFile(offline + path_, target_, trusting_), net::status::kOk);
    EXPECT_TRUE(fs::exists(target_));
    fs::remove(target_);
    // Measured: Wine's Schannel fetches the list and takes the certificate it revokes, and takes
    // one whose list cannot be had without the best-effort option too.
    if (underWine()) GTEST_SKIP() << "Wine's Schannel refuses no certificate for its revocation";
    EXPECT_EQ(net::downloadToFile(revoked + path_, target_, trusting_),
              CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_FALSE(fs::exists(target_));
}

TEST_F(DownloadFromServer, TestCaIsNotInTheSystemStore) {
    if (underWine()) GTEST_SKIP() << "Wine's Schannel accepts a certificate of any CA";
    EXPECT_EQ(net::downloadToFile(url_ + path_, target_, {}), CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_FALSE(fs::exists(target_));
}

}  // namespace
