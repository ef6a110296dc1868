// The real program in a process of its own, on a fault at each stage (the program under test
// presses the button as soon as it can): what it writes on standard error, what it leaves beside
// the workbook path, and that it still ends normally when told to (its message box would
// otherwise wait for the user).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Workbook.h"
#include "tools/price-server/PriceServer.h"

namespace fs = std::filesystem;
using test_support::Backend;
using test_support::ScratchDatabase;
using test_support::TemporaryFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

constexpr char kPassword[] = "pricetest-secret";  // the test server's, see scripts/lib/postgres.sh

struct Site {
    TemporaryFolder folder;
    TestCertificate certificate{folder / "certificates"};
    mutable PriceServer server{certificate};
    fs::path workbookFolder = folder / "cache";
    fs::path workbook = workbookFolder / "R14Izi.xlsx";

    Site() {
        fs::create_directory(workbookFolder);
        server.serve("/upload/not-a-workbook.xlsx", "PK\3\4 and then nothing a reader can use");
        test_support::writeWorkbook(folder / "prices.xlsx", test_support::generatedSheet(3));
        server.serve("/upload/R14Izi.xlsx", test_support::readFile(folder / "prices.xlsx"));
    }
    std::set<std::string> namesBesideWorkbook() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(workbookFolder))
            names.insert(entry.path().filename());
        return names;
    }
};

// The program's own diagnostic lines: those that start with its name.
std::vector<std::string> diagnosticLines(const QByteArray& standardError) {
    std::vector<std::string> lines;
    for (const QByteArray& line : standardError.split('\n'))
        if (line.startsWith("price-updater: ")) lines.push_back(line.toStdString());
    return lines;
}

// The site values of the program under test.
QStringList arguments(const std::string& connection, const std::string& url, const Site& site) {
    return {QString::fromStdString(connection), QString::fromStdString(url),
            QString::fromStdString(site.workbook.string()),
            QString::fromStdString(site.certificate.caFile().string()), QStringLiteral("10")};
}

// Runs the program until it has written a diagnostic line and opened its message, then ends it
// with SIGTERM; returns its standard error.
QByteArray runUntilDiagnostic(const std::string& connection, const std::string& url,
                              const Site& site) {
    QProcess program;
    program.start(
        PROGRAM_UNDER_TEST,
        {QString::fromStdString(connection), QString::fromStdString(url),
         QString::fromStdString(site.workbook.string()),
         QString::fromStdString(site.certificate.caFile().string()), QStringLiteral("10")});
    EXPECT_TRUE(program.waitForStarted());
    QByteArray standardError;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            standardError += program.readAllStandardError();
            return !diagnosticLines(standardError).empty();
        },
        30000))
        << "no diagnostic line";
    QByteArray standardOutput;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (standardOutput += program.readAllStandardOutput()).contains("message"); },
        30000))
        << "no message";
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    EXPECT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    return standardError + program.readAllStandardError();
}

std::string badConnection(const ScratchDatabase& database, const std::string& what) {
    for (const auto& bad : database.badConnections())
        if (bad.what == what) return bad.connectionText;
    ADD_FAILURE() << "no bad connection " << what;
    return {};
}

TEST(ProgramFaultsTest, EachFailureWritesOneLineAndLeavesNothingOfOursBehind) {
    ScratchDatabase sqlite(Backend::SQLite3);
    ScratchDatabase postgres(Backend::PostgreSQL);
    struct Case {
        const char* name;
        std::string connection;
        std::string urlPath;
        std::function<void(const Site&)> before;
        std::string line;
        std::set<std::string> leftBeside;
    };
    const auto staleFiles = [](const Site& site) {
        test_support::writeFile(site.workbookFolder / ".R14Izi.xlsx.Ab12Cd", "killed mid-way");
        test_support::writeFile(site.workbookFolder / ".R14Izi.xlsx.000000", "killed mid-way");
    };
    // A run killed with SIGKILL in the middle of a slow download leaves its temporary file.
    const auto killedMidDownload = [&sqlite](const Site& site) {
        site.server.serveTrickled("/upload/slow.xlsx", std::string(1'000'000, 'x'), 100,
                                  std::chrono::milliseconds(100));
        QProcess program;
        program.start(
            PROGRAM_UNDER_TEST,
            arguments(sqlite.connectionText(), site.server.baseUrl() + "/upload/slow.xlsx", site));
        ASSERT_TRUE(program.waitForStarted());
        const auto temporaryFileThere = [&] {
            for (const std::string& name : site.namesBesideWorkbook())
                if (name.starts_with(".R14Izi.xlsx.")) return true;
            return false;
        };
        ASSERT_TRUE(QTest::qWaitFor(temporaryFileThere, 30000));
        program.kill();
        ASSERT_TRUE(program.waitForFinished(10000));
        ASSERT_TRUE(temporaryFileThere());
    };
    const Case cases[] = {
        {.name = "database absent",
         .connection = badConnection(postgres, "absent database"),
         .urlPath = "/upload/R14Izi.xlsx",
         .before = staleFiles,
         .line = "price-updater: connect: driver PostgreSQL Unicode, server 127.0.0.1, port ",
         .leftBeside = {}},
        {.name = "workbook not found, after a run killed mid-download",
         .connection = sqlite.connectionText(),
         .urlPath = "/upload/missing.xlsx",
         .before = killedMidDownload,
         .line = "price-updater: download: HTTP status 404",
         .leftBeside = {}},
        {.name = "a folder at the workbook path",
         .connection = sqlite.connectionText(),
         .urlPath = "/upload/R14Izi.xlsx",
         .before = [](const Site& site) { fs::create_directory(site.workbook); },
         .line = "price-updater: download: the complete file could not replace the workbook",
         .leftBeside = {"R14Izi.xlsx"}},
        {.name = "not a workbook",
         .connection = sqlite.connectionText(),
         .urlPath = "/upload/not-a-workbook.xlsx",
         .before = [](const Site&) {},
         .line = "price-updater: load: ",
         .leftBeside = {}},
        {.name = "no mat00 table",
         .connection = sqlite.connectionText(),
         .urlPath = "/upload/R14Izi.xlsx",
         .before = [](const Site&) {},
         .line = "price-updater: update: sheet row 2, material \"M00001\": ",
         .leftBeside = {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Site site;
        c.before(site);

        const QByteArray standardError =
            runUntilDiagnostic(c.connection, site.server.baseUrl() + c.urlPath, site);

        const std::vector<std::string> lines = diagnosticLines(standardError);
        ASSERT_EQ(lines.size(), 1u) << standardError.toStdString();
        EXPECT_THAT(lines[0], StartsWith(c.line));
        EXPECT_THAT(standardError.toStdString(), Not(HasSubstr(kPassword)));
        EXPECT_EQ(site.namesBesideWorkbook(), c.leftBeside);
    }
}

}  // namespace
