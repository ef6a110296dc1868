// The diagnostic line of each stage, made from real failures: a driver refusing a connection, a
// download the server refuses (on Windows, from the servers that run apart from the test), a file
// the reader cannot read, a statement the database refuses.
#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/FailureLines.h"
#include "platform/db/Database.h"
#include "platform/net/Download.h"
#include "sheet/PriceSheet.h"
#include "tests/app/CapturedStandardError.h"
#include "tests/support/Files.h"
#include "tests/support/TestDatabase.h"
#ifndef _WIN32
#include "tools/price-server/PriceServer.h"
#endif

using test_support::Backend;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// One line, ending in its line break.
void expectOneLine(const std::string& text) {
    EXPECT_THAT(text, EndsWith("\n"));
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
}

class ConnectDiagnosticTest : public ::testing::TestWithParam<Backend> {};

TEST_P(ConnectDiagnosticTest, NamesWhereAndTheCauseButNoPassword) {
    test_support::ScratchDatabase database(GetParam());
    for (const auto& bad : database.badConnections()) {
        SCOPED_TRACE(bad.what);
        db::Connection connection;
        connection.loginTimeout = std::chrono::seconds(5);
        CapturedStandardError standardError;
        std::string sqlState;
        try {
            connection.open(bad.connectionText);
            ADD_FAILURE() << "opened";
        } catch (const db::DbError& error) {
            sqlState = error.sqlState();
            app::failure_lines::connectFailed(bad.connectionText, std::current_exception());
        }
        const std::string line = standardError.text();
        expectOneLine(line);
        EXPECT_THAT(line, StartsWith("price-updater: connect: " +
                                     db::connectionSummary(bad.connectionText) + ": SQLSTATE " +
                                     sqlState + ": "));
        EXPECT_THAT(line, Not(HasSubstr(bad.connectionText)));
        for (const char* password : {"pricetest-secret", "not-the-password"})
            EXPECT_THAT(line, Not(HasSubstr(password)));
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ConnectDiagnosticTest,
                         ::testing::ValuesIn(test_support::allBackends()),
                         test_support::BackendName());

TEST(DiagnosticsTest, ConnectLineBlanksAPasswordTheDriverRepeatsAndItsLineBreaks) {
    struct Case {
        std::string connection;
        std::string driverText;
        std::string line;
    };
    const Case cases[] = {
        {.connection = "Driver={PostgreSQL Unicode};Server=db.example;Uid=u;Pwd={s;cr}}t}",
         .driverText = "login with Uid=u;Pwd=s;cr}t refused\n\tby the server\n",
         .line = "price-updater: connect: driver PostgreSQL Unicode, server db.example: "
                 "SQLSTATE 28P01: login with Uid=u;Pwd=*** refused by the server\n"},
        {.connection = "Driver=FreeTDS;Server=db.example; password = hunter2 ;Database=pharmacy",
         .driverText = "hunter2 is wrong, and hunter2 again",
         .line = "price-updater: connect: driver FreeTDS, server db.example, database pharmacy: "
                 "SQLSTATE 28P01: *** is wrong, and *** again\n"},
    };
    for (const Case& c : cases) {
        CapturedStandardError standardError;
        app::failure_lines::connectFailed(c.connection, "28P01", c.driverText);
        EXPECT_EQ(standardError.text(), c.line);
    }
}

// The servers of the download line: in the test's process, or on Windows the machine's own
// price-server that scripts/windows-build starts, named by PRICE_SERVER_URL and its siblings.
struct DownloadServers {
#ifdef _WIN32
    static std::string variable(const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr ? value : "";
    }
    std::string trustedUrl = variable("PRICE_SERVER_URL");
    std::string untrustedUrl = variable("PRICE_SERVER_UNTRUSTED_URL");
    std::string caFile = variable("PRICE_SERVER_CA");
    // Schannel's own words for the refused certificate follow libcurl's.
    std::string untrustedCause;
#else
    test_support::TemporaryFolder folder;
    TestCertificate certificate{folder / "certificates"};
    PriceServer trusted{certificate};
    PriceServer untrusted{certificate.untrusted()};
    std::string trustedUrl = trusted.baseUrl();
    std::string untrustedUrl = untrusted.baseUrl();
    std::string caFile = certificate.caFile().string();
    std::string untrustedCause =
        "SSL certificate problem: unable to get local issuer certificate\n";
#endif
};

TEST(DiagnosticsTest, DownloadLineGivesLibcurlsTextOrTheHttpStatus) {
    const DownloadServers servers;
    if (servers.trustedUrl.empty())
        GTEST_SKIP() << "PRICE_SERVER_URL is not set: no test server runs";
    test_support::TemporaryFolder folder;
    const net::DownloadOptions options{servers.caFile};
    struct Case {
        std::string url;
        std::string line;  // the whole line, or where it ends in the platform's words its start
    };
    const Case cases[] = {
        {.url = servers.trustedUrl + "/missing",
         .line = "price-updater: download: HTTP status 404\n"},
        {.url = servers.untrustedUrl + "/missing",
         .line = "price-updater: download: libcurl 60: " +
                 std::string(curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION)) + ": " +
                 servers.untrustedCause},
    };
    for (const Case& c : cases) {
        CapturedStandardError standardError;
        std::string failureText;
        const int status = net::downloadToFile(c.url, folder / "R14Izi.xlsx", options, failureText);
        app::failure_lines::downloadFailed(status, failureText);
        if (c.line.ends_with('\n')) {
            EXPECT_EQ(standardError.text(), c.line);
        } else {
            EXPECT_THAT(standardError.text(), StartsWith(c.line));
            expectOneLine(standardError.text());
        }
    }
}

TEST(DiagnosticsTest, LoadLineGivesTheReadersError) {
    test_support::TemporaryFolder folder;
    test_support::writeFile(folder / "R14Izi.xlsx", "not a zip archive");
    sheet::PriceTable table(30, 1500);
    CapturedStandardError standardError;
    std::string cause;
    try {
        sheet::loadPriceSheet(table, folder / "R14Izi.xlsx", sheet::userTextConventions());
        ADD_FAILURE() << "loaded";
    } catch (const std::exception& error) {
        cause = error.what();
        app::failure_lines::loadFailed(cause);
    }
    ASSERT_FALSE(cause.empty());
    EXPECT_EQ(standardError.text(), "price-updater: load: " + cause + "\n");
}

TEST(DiagnosticsTest, UpdateLineGivesRowMaterialAndTheDatabasesCause) {
    test_support::ScratchDatabase database(Backend::SQLite3);
    db::Connection connection;
    connection.open(database.connectionText());
    db::Query query(connection);
    std::string cause;
    std::string sqlState;
    try {
        query.setSql("UPDATE mat00 SET salp = 1 WHERE matno = 'A-17'");
        query.execute();
        ADD_FAILURE() << "executed";
    } catch (const db::DbError& error) {
        sqlState = error.sqlState();
        cause = error.what();
    }
    struct Case {
        int row;
        std::string material;
        std::string line;
    };
    const Case cases[] = {
        {.row = 25001,
         .material = "A-17",
         .line = "price-updater: update: sheet row 25001, material \"A-17\": SQLSTATE " + sqlState +
                 ": " + cause + "\n"},
        {.row = 7,
         .material = "A\t17\n",
         .line = "price-updater: update: sheet row 7, material \"A\\x0917\\x0a\": SQLSTATE " +
                 sqlState + ": " + cause + "\n"},
        {.row = 0,
         .material = "",
         .line = "price-updater: update: before the first row: SQLSTATE " + sqlState + ": " +
                 cause + "\n"},
    };
    for (const Case& c : cases) {
        CapturedStandardError standardError;
        app::failure_lines::updateStopped(c.row, c.material, sqlState, cause);
        EXPECT_EQ(standardError.text(), c.line);
    }
}

}  // namespace
