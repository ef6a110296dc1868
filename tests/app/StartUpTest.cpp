// Start-ups of the real window against a real database driver and a real HTTPS server: what the
// user is told, in which order, and what the window, the local path and the program are left in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWindow>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Jobs.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "app/Texts.h"
#include "tests/app/AppTest.h"
#include "tests/app/CapturedStandardError.h"
#include "tests/support/Files.h"
#include "tests/support/Workbook.h"
#include "tools/price-server/PriceServer.h"

namespace fs = std::filesystem;
using app_test::Recorder;
using test_support::readFile;
using test_support::TemporaryFolder;
using test_support::writeFile;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

const std::string workbookPath = "/upload/R14Izi-14-2-2021.xlsx";
const std::string workbookBytes = std::string("PK\3\4 a price workbook ") + std::string(5000, 'x');

// One certificate for every case; a trusted and an untrusted server, both on loopback.
struct Servers {
    TemporaryFolder certificates;
    TestCertificate certificate{certificates.path()};
    PriceServer trusted{certificate};
    PriceServer untrusted{certificate.untrusted()};
};

Servers& servers() {
    static Servers* shared = new Servers;
    return *shared;
}

enum class Database { Unreachable, Reachable, MissingFile };
enum class Workbook { Served, Missing, CutShort, UntrustedServer };

// One start-up: what is there beforehand, and what the user is told and what is left after it.
struct StartUp {
    const char* name;
    Database database = Database::Reachable;
    Workbook workbook = Workbook::Served;
    bool staleFileBefore = false;  // a file from an earlier run lies at the local path
    std::vector<std::string> events;
    bool buttonEnabled = false;
    bool buttonHasFocus = false;
    bool serverAsked = false;
    bool fileAfter = false;
};

std::string testName(std::string name) {
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

std::string message(const char* text) {
    return std::string("message ") + text;
}

const StartUp startUps[] = {
    {.name = "database unreachable",
     .database = Database::Unreachable,
     .events = {message(app::texts::connectionProblem)}},
    {.name = "sqlite file missing",
     .database = Database::MissingFile,
     .events = {message(app::texts::connectionProblem)}},
    {.name = "download answers 404",
     .workbook = Workbook::Missing,
     .staleFileBefore = true,
     .events = {message(app::texts::downloadProblem), "quit"},
     .serverAsked = true},
    {.name = "download cut short",
     .workbook = Workbook::CutShort,
     .events = {message(app::texts::downloadProblem), "quit"},
     .serverAsked = true},
    {.name = "untrusted certificate",
     .workbook = Workbook::UntrustedServer,
     .events = {message(app::texts::downloadProblem), "quit"}},
    {.name = "both succeed",
     .buttonEnabled = true,
     .buttonHasFocus = true,
     .serverAsked = true,
     .fileAfter = true},
};

void PrintTo(const StartUp& startUp, std::ostream* out) {
    *out << startUp.name;
}

class StartUpTest : public ::testing::TestWithParam<StartUp> {};

TEST_P(StartUpTest, EndsInTheExpectedState) {
    const StartUp& startUp = GetParam();
    TemporaryFolder folder;
    PriceServer& server =
        startUp.workbook == Workbook::UntrustedServer ? servers().untrusted : servers().trusted;
    const std::string path = workbookPath + "/" + testName(startUp.name);
    switch (startUp.workbook) {
        case Workbook::Served:
        case Workbook::UntrustedServer:
            server.serve(path, workbookBytes);
            break;
        case Workbook::Missing:
            break;
        case Workbook::CutShort:
            server.serveCutShort(path, workbookBytes.substr(0, 100), workbookBytes.size());
            break;
    }
    const int requestsBefore = server.requestCount(path);

    app::SiteValues site;
    switch (startUp.database) {
        case Database::Unreachable:
            site.connectionText = app_test::unreachableDatabase();
            break;
        case Database::Reachable:
            site.connectionText = app_test::sqliteDatabase(folder.path());
            break;
        case Database::MissingFile:
            site.connectionText = "Driver=SQLite3;Database=" + (folder / "absent.db").string();
            break;
    }
    site.workbookUrl = server.baseUrl() + path;
    site.localWorkbook = folder.path() / "R14Izi.xlsx";
    site.caBundle = servers().certificate.caFile().string();
    if (startUp.staleFileBefore) writeFile(site.localWorkbook, "an old workbook");

    Recorder recorder;
    app::MainWindow form(site, recorder.services());
    // While a message is open the window is not yet usable; on a failed download the close
    // handler runs after the message and before the button is disabled.
    std::vector<std::string> momentsOfQuit;
    recorder.onQuit = [&] {
        momentsOfQuit.push_back(
            std::string(form.updateButton->isEnabled() ? "enabled" : "disabled") +
            (fs::exists(site.localWorkbook) ? ", file" : ", no file"));
    };
    bool offScreenDuringMessage = false;
    recorder.onMessage = [&] {
        offScreenDuringMessage |=
            form.windowHandle() == nullptr || !form.windowHandle()->isVisible();
    };
    form.show();
    EXPECT_TRUE(form.windowHandle() != nullptr && form.windowHandle()->isVisible())
        << "the window is on screen at once";
    EXPECT_TRUE(form.isBusy());
    EXPECT_FALSE(form.updateButton->isEnabled()) << "the button cannot be pressed while preparing";
    EXPECT_EQ(form.cursor().shape(), Qt::WaitCursor);
    ASSERT_TRUE(app_test::waitForWorker(form));

    EXPECT_THAT(recorder.events, ElementsAreArray(startUp.events));
    EXPECT_FALSE(offScreenDuringMessage) << "the messages show over the window";
    EXPECT_EQ(form.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(form.updateButton->isEnabled(), startUp.buttonEnabled);
    EXPECT_EQ(form.focusWidget(), startUp.buttonHasFocus ? form.updateButton : nullptr);
    EXPECT_EQ(server.requestCount(path) > requestsBefore, startUp.serverAsked);
    EXPECT_EQ(fs::exists(site.localWorkbook), startUp.fileAfter);
    if (startUp.fileAfter) {
        EXPECT_TRUE(readFile(site.localWorkbook) == workbookBytes);
    }
    if (!momentsOfQuit.empty()) {
        EXPECT_THAT(momentsOfQuit, ElementsAre("disabled, no file"));
    }
    EXPECT_EQ(form.workerParts().connection.isOpen(), startUp.database == Database::Reachable);
    EXPECT_FALSE(fs::exists(folder / "absent.db")) << "connecting made a database file";
}

INSTANTIATE_TEST_SUITE_P(, StartUpTest, ::testing::ValuesIn(startUps),
                         [](const auto& info) { return testName(info.param.name); });

// A site whose database is an SQLite file in `folder` and whose workbook, `bytes`, the trusted
// server serves at `path`.
app::SiteValues servedSite(const TemporaryFolder& folder, const std::string& path,
                           const std::string& bytes) {
    servers().trusted.serve(path, bytes);
    return {app_test::sqliteDatabase(folder.path()), servers().trusted.baseUrl() + path,
            folder.path() / "R14Izi.xlsx", servers().certificate.caFile().string()};
}

// Makes the site database's mat00, with one material, M00001, at 1 and 1.
void makeOneMaterial(db::Query& statement) {
    statement.setSql("create table mat00 (matnum text, salp real, price1 real)");
    statement.execute();
    statement.setSql("insert into mat00 values ('M00001', 1, 1)");
    statement.execute();
}

// A successful start, then the window closes: by its own close() and by the window system.
TEST(CloseTest, ClosingAfterASuccessfulStartLeavesNoFileAndEndsTheProgram) {
    for (const bool bySystem : {false, true}) {
        SCOPED_TRACE(bySystem ? "closed by the window system" : "closed by close()");
        TemporaryFolder folder;
        const std::string path = workbookPath + "/close";
        const app::SiteValues site = servedSite(folder, path, workbookBytes);
        Recorder recorder;
        app::MainWindow form(site, recorder.services());
        form.show();
        ASSERT_TRUE(app_test::waitForWorker(form));
        ASSERT_TRUE(fs::exists(site.localWorkbook));

        if (bySystem) {
            ASSERT_NE(form.windowHandle(), nullptr);
            form.windowHandle()->close();
        } else {
            form.close();
        }
        EXPECT_FALSE(fs::exists(site.localWorkbook));
        EXPECT_THAT(recorder.events, ElementsAre("quit"));
    }
}

TEST(CloseTest, ClosingWithNoFileAtTheLocalPathIsSilent) {
    TemporaryFolder folder;
    app::SiteValues site = app_test::unreachableSite(folder.path());
    Recorder recorder;
    app::MainWindow form(site, recorder.services());
    form.show();
    ASSERT_TRUE(app_test::waitForWorker(form));
    recorder.events.clear();
    form.close();
    EXPECT_THAT(recorder.events, ElementsAre("quit"));
    EXPECT_FALSE(fs::exists(site.localWorkbook));
}

// With the button usable, Space presses it and the update run's outcome is shown: a workbook
// that is not a spreadsheet cannot be loaded.
TEST(UpdateButtonTest, SpaceRunsTheUpdateAndShowsItsOutcome) {
    TemporaryFolder folder;
    const std::string path = workbookPath + "/space";
    const app::SiteValues site = servedSite(folder, path, workbookBytes);
    Recorder recorder;
    app::MainWindow form(site, recorder.services());
    form.show();
    ASSERT_TRUE(app_test::waitForWorker(form));
    ASSERT_TRUE(form.updateButton->isEnabled());

    QTest::keyClick(form.updateButton, Qt::Key_Space);
    ASSERT_TRUE(app_test::waitForWorker(form));
    EXPECT_THAT(recorder.events, ElementsAre(message(app::texts::loadFailed)));
}

}  // namespace

// The whole road of one update: the downloaded workbook is read and its prices written.
TEST(UpdateButtonTest, ClickingWritesTheDownloadedPricesAndReportsSuccess) {
    TemporaryFolder folder;
    const fs::path source = folder.path() / "served.xlsx";
    test_support::writeWorkbook(
        source, {{std::string("matnum"), std::string("price1"), std::string("salp")},
                 {std::string(" M00001 "), 12.5, 20.25}});

    const std::string path = workbookPath + "/click";
    const app::SiteValues site = servedSite(folder, path, readFile(source));
    db::Connection pharmacy;
    pharmacy.open(site.connectionText);
    db::Query statement(pharmacy);
    makeOneMaterial(statement);

    Recorder recorder;
    app::MainWindow form(site, recorder.services());
    form.show();
    ASSERT_TRUE(app_test::waitForWorker(form));
    ASSERT_TRUE(form.updateButton->isEnabled());
    form.updateButton->click();
    ASSERT_TRUE(app_test::waitForWorker(form));

    EXPECT_THAT(recorder.events, ElementsAre(message(app::texts::updateCompleted)));
    statement.setSql("select salp * 100, price1 * 100 from mat00 where matnum = 'M00001'");
    statement.open();
    ASSERT_TRUE(statement.next());
    EXPECT_EQ(statement.integerField(0), 2025);
    EXPECT_EQ(statement.integerField(1), 1250);
}

// The press reads the bytes that were downloaded, never what the path holds by then: a workbook
// put in its place (as another user could where the folder is shared), or bytes changed in the
// file, give the load message and a line naming the path; nothing is written.
TEST(UpdateButtonTest, APressReadsOnlyTheWorkbookThatWasDownloaded) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& workbook, const fs::path& other)> swap;
        std::string said;
    };
    const std::string notDownloaded = " is not the file that was downloaded";
    const Case cases[] = {
        {.name = "another workbook renamed into its place",
         .swap = [](const fs::path& workbook,
                    const fs::path& other) { fs::rename(other, workbook); },
         .said = notDownloaded},
        {.name = "a link to another workbook",
         .swap =
             [](const fs::path& workbook, const fs::path& other) {
                 fs::remove(workbook);
                 fs::create_symlink(other, workbook);
             },
         .said = " is a link now, not the file that was downloaded"},
        {.name = "its bytes changed in place",
         .swap = [](const fs::path& workbook,
                    const fs::path& other) { writeFile(workbook, readFile(other)); },
         .said = " no longer holds the bytes that were downloaded"},
        {.name = "gone",
         .swap = [](const fs::path& workbook, const fs::path&) { fs::remove(workbook); },
         .said = ": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const fs::path served = folder.path() / "served.xlsx";
        const fs::path other = folder.path() / "other.xlsx";
        test_support::writeWorkbook(served, {{std::string("matnum"), std::string("price1")},
                                             {std::string("M00001"), 12.5}});
        test_support::writeWorkbook(
            other, {{std::string("matnum"), std::string("price1")}, {std::string("M00001"), 0.01}});
        const app::SiteValues site =
            servedSite(folder, workbookPath + "/swapped-" + testName(c.name), readFile(served));
        db::Connection pharmacy;
        pharmacy.open(site.connectionText);
        db::Query statement(pharmacy);
        makeOneMaterial(statement);

        Recorder recorder;
        app::MainWindow form(site, recorder.services());
        form.show();
        ASSERT_TRUE(app_test::waitForWorker(form));
        ASSERT_TRUE(form.updateButton->isEnabled());
        c.swap(site.localWorkbook, other);
        CapturedStandardError error;
        form.updateButton->click();
        ASSERT_TRUE(app_test::waitForWorker(form));

        EXPECT_THAT(recorder.events, ElementsAre(message(app::texts::loadFailed)));
        EXPECT_THAT(error.text(),
                    HasSubstr("price-updater: load: " + site.localWorkbook.string() + c.said));
        statement.setSql("select price1 from mat00 where matnum = 'M00001'");
        statement.open();
        ASSERT_TRUE(statement.next());
        EXPECT_EQ(statement.integerField(0), 1) << "a price was written";
    }
}

// Sees whether anything asked the application to quit.
struct QuitWatch : QObject {
    bool asked = false;
    QuitWatch() { qApp->installEventFilter(this); }
    ~QuitWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::Quit) {
            asked = true;
            return true;
        }
        return false;
    }
};

// The real box is dismissed; that is no reason to end.
TEST(UnreachableDatabaseTest, TheProgramGoesOnAfterTheRealMessageIsDismissed) {
    TemporaryFolder folder;
    app::SiteValues site = app_test::unreachableSite(folder.path());
    bool quitRequested = false;
    app::MainWindow form(site,
                         app::WindowServices{app::showMessageBox, [&] { quitRequested = true; }});
    QuitWatch watch;
    app_test::whenModalOpens([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
    form.show();
    ASSERT_TRUE(app_test::waitForWorker(form));
    for (int i = 0; i < 5; ++i) QApplication::processEvents();

    EXPECT_FALSE(watch.asked);
    EXPECT_FALSE(quitRequested);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.updateButton->isEnabled());
}

// An end from outside while a real message box is open closes it and ends without waiting.
TEST(UnreachableDatabaseTest, AnEndFromOutsideClosesTheOpenMessage) {
    TemporaryFolder folder;
    app::SiteValues site = app_test::unreachableSite(folder.path());
    writeFile(site.localWorkbook, "a workbook left from before");
    bool quitRequested = false;
    app::MainWindow form(site,
                         app::WindowServices{app::showMessageBox, [&] { quitRequested = true; }});
    bool boxOpened = false;
    app_test::whenModalOpens([&](QWidget*) {
        boxOpened = true;
        form.endProgram();
    });
    form.show();
    ASSERT_TRUE(app_test::waitForWorker(form));
    ASSERT_TRUE(QTest::qWaitFor([&] { return quitRequested; }, 5000));
    EXPECT_TRUE(boxOpened);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(fs::exists(site.localWorkbook)) << "the close-time clean-up ran";
}
