// One running copy: a later start brings the running copy to the front and ends with 0 before it
// connects, downloads or deletes anything; a copy that was killed does not block the next start.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <chrono>
#include <exception>
#include <optional>
#include <string>

#include "app/LocalWorkbook.h"
#include "app/SingleInstance.h"
#include "tests/app/AppTest.h"
#ifndef _WIN32
#include "tests/support/Environment.h"
#endif
#include "tests/support/Files.h"

using test_support::TemporaryFolder;
using ::testing::HasSubstr;

namespace {

TEST(SingleInstanceTest, ALaterClaimAsksTheFirstToComeToTheFront) {
    TemporaryFolder folder;
    app::SingleInstance first(folder / "R14Izi.xlsx");
    int broughtToFront = 0;
    first.onAnotherStart([&] { ++broughtToFront; });
    ASSERT_EQ(first.claim(), app::SingleInstance::Claim::Run);

    app::SingleInstance second(folder / "R14Izi.xlsx");
    EXPECT_EQ(second.claim(), app::SingleInstance::Claim::AnotherCopy);
    EXPECT_TRUE(QTest::qWaitFor([&] { return broughtToFront == 1; }, 5000));

    app::SingleInstance elsewhere(folder / "other.xlsx");
    EXPECT_EQ(elsewhere.claim(), app::SingleInstance::Claim::Run)
        << "a copy with another workbook runs beside it";
}

TEST(SingleInstanceTest, TheLockGoesWithTheCopyThatHeldIt) {
    TemporaryFolder folder;
    {
        app::SingleInstance first(folder / "R14Izi.xlsx");
        ASSERT_EQ(first.claim(), app::SingleInstance::Claim::Run);
    }
    app::SingleInstance next(folder / "R14Izi.xlsx");
    EXPECT_EQ(next.claim(), app::SingleInstance::Claim::Run);
    EXPECT_FALSE(std::filesystem::exists(folder / ".R14Izi.xlsx-running.lock"))
        << "a lock beside the workbook";
}

// The real program, started with the site values of a test.
class Copy {
  public:
    Copy(const std::string& connection, const std::string& url,
         const std::filesystem::path& workbook) {
        process_.start(PROGRAM_UNDER_TEST,
                       {QString::fromStdString(connection), QString::fromStdString(url),
                        QString::fromStdString(workbook.string()), QString(), QStringLiteral("5")});
    }
    ~Copy() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    QProcess& process() { return process_; }
    // Waits for `text` on the copy's standard error.
    bool says(const char* text) {
        return QTest::qWaitFor(
            [&] {
                error_ += process_.readAllStandardError();
                return error_.contains(text);
            },
            20000);
    }

  private:
    QProcess process_;
    QByteArray error_;
};

// Waits until `copy` holds the lock for `workbook`, which names the process that holds it.
// (Trying the lock from here instead would make a copy starting meanwhile take itself for a
// second one.)
bool holdsTheLock(Copy& copy, const std::filesystem::path& workbook) {
    const std::filesystem::path lock = app::SingleInstance(workbook).lockFile();
    const std::string pid = std::to_string(copy.process().processId()) + "\n";
    return QTest::qWaitFor([&] { return test_support::readFile(lock).rfind(pid, 0) == 0; }, 20000);
}

TEST(SingleInstanceTest, ASecondStartEndsWithZeroAndTouchesNothing) {
    TemporaryFolder folder;
    const std::filesystem::path workbook = folder / "R14Izi.xlsx";
    Copy running(app_test::unreachableDatabase(), "https://127.0.0.1:1/none", workbook);
    ASSERT_TRUE(holdsTheLock(running, workbook));
    ASSERT_TRUE(running.says("connect:")) << "its start-up, stale files cleared, is over";

    // Both the second copy's database and its site are this listener: any attempt shows.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    const std::string port = std::to_string(listener.serverPort());
    test_support::writeFile(workbook, "a workbook");
    test_support::writeFile(folder / ".R14Izi.xlsx.a1b2c3", "a download in progress");

    Copy second("Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" + port +
                    ";Database=pharmacy;Uid=nobody;Pwd=none;",
                "https://127.0.0.1:" + port + "/upload/R14Izi-14-2-2021.xlsx", workbook);
    ASSERT_TRUE(second.process().waitForFinished(20000));
    EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process().exitCode(), 0);
    QApplication::processEvents();
    EXPECT_FALSE(listener.hasPendingConnections()) << "it connected or downloaded";
    EXPECT_EQ(test_support::readFile(workbook), "a workbook");
    EXPECT_EQ(test_support::readFile(folder / ".R14Izi.xlsx.a1b2c3"), "a download in progress");
    EXPECT_EQ(running.process().state(), QProcess::Running);
}

TEST(SingleInstanceTest, ACopyThatWasKilledDoesNotBlockTheNextStart) {
    TemporaryFolder folder;
    const std::filesystem::path workbook = folder / "R14Izi.xlsx";
    {
        Copy killed(app_test::unreachableDatabase(), "https://127.0.0.1:1/none", workbook);
        ASSERT_TRUE(holdsTheLock(killed, workbook));
        killed.process().kill();
        ASSERT_TRUE(killed.process().waitForFinished());
    }
    Copy next(app_test::unreachableDatabase(), "https://127.0.0.1:1/none", workbook);
    EXPECT_TRUE(holdsTheLock(next, workbook));
    EXPECT_EQ(next.process().state(), QProcess::Running)
        << "it did not take itself for a second copy";
}

#ifndef _WIN32  // the folders' permissions and XDG_RUNTIME_DIR are Linux's
// What the guard says at start: a copy without a workbook folder takes no lock; a workbook folder
// that others can write is named as a warning; a runtime folder that is not private is not used.
TEST(LocalWorkbookTest, TheGuardsWarningsAreSaid) {
    TemporaryFolder folder;
    std::filesystem::create_directory(folder / "shared");
    std::filesystem::permissions(folder / "shared", std::filesystem::perms::all);
    struct Case {
        const char* name;
        std::filesystem::path workbook;
        std::optional<std::string> runtimeFolder;
        std::string said;
    };
    const Case cases[] = {
        {.name = "no workbook folder",
         .workbook = {},
         .said = "price-updater: start: no workbook folder"},
        {.name = "a shared workbook folder",
         .workbook = folder / "shared" / "R14Izi.xlsx",
         .said = "price-updater: start: warning: the workbook folder " +
                 (folder / "shared").string() + " can be written by other users"},
        {.name = "a shared runtime folder",
         .workbook = folder / "R14Izi.xlsx",
         .runtimeFolder = (folder / "shared").string(),
         .said = "price-updater: start: XDG_RUNTIME_DIR " + (folder / "shared").string() +
                 " is not a private folder of this user's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test_support::ScopedVariable runtime("XDG_RUNTIME_DIR", c.runtimeFolder);
        testing::internal::CaptureStderr();
        {
            app::LocalWorkbook workbook(c.workbook);
            EXPECT_EQ(workbook.claim(), app::SingleInstance::Claim::Run);
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.rfind(c.said, 0), 0u) << said;
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder / "shared"))
        << "a lock or socket in the shared folder";
}
#endif

// A lock that no running process holds is taken over whatever it names: the pid of a process
// that is gone, of one that runs, or this process's own (a crash, then a restart that gave the new
// copy the old number).
TEST(SingleInstanceTest, ALockNoOneHoldsIsTakenOverWhateverItNames) {
    TemporaryFolder folder;
    const std::filesystem::path workbook = folder / "R14Izi.xlsx";
    for (const std::string& pid :
         {std::to_string(QCoreApplication::applicationPid()), std::string("1"),
          std::string("999999999"), std::string("not a number")}) {
        SCOPED_TRACE(pid);
        app::SingleInstance copy(workbook);
        std::filesystem::create_directories(copy.lockFile().parent_path());
        test_support::writeFile(copy.lockFile(), pid + "\n");
        EXPECT_EQ(copy.claim(), app::SingleInstance::Claim::Run);
        EXPECT_TRUE(copy.holdsLock());
    }
}

// A running process that holds the lock but does not answer: the start ends, said.
TEST(SingleInstanceTest, AHolderThatDoesNotAnswerEndsTheStartWithALine) {
    TemporaryFolder folder;
    const std::filesystem::path workbook = folder / "R14Izi.xlsx";
    app::SingleInstance copy(workbook);
    std::filesystem::create_directories(copy.lockFile().parent_path());
    app::CopyLock holder(copy.lockFile());  // its own opening: as another process's
    ASSERT_EQ(holder.take(), app::CopyLock::State::Held);
    testing::internal::CaptureStderr();
    EXPECT_EQ(copy.claim(), app::SingleInstance::Claim::NoAnswer);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_THAT(said, HasSubstr("price-updater: start: the running copy holding " +
                                copy.lockFile().string() + " did not answer"));
    EXPECT_FALSE(copy.holdsLock());
}

// An error that nothing catches ends the process through std::terminate: the workbook goes too.
TEST(LocalWorkbookDeathTest, AnUncaughtErrorStillDeletesTheWorkbook) {
    // One path for this process and the dying one, which on Windows runs the test body anew.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "price-updater-terminate-test.xlsx";
    test_support::writeFile(path, "a workbook");
    EXPECT_DEATH(
        {
            app::LocalWorkbook workbook(path);
            std::terminate();
        },
        "");
    EXPECT_FALSE(std::filesystem::exists(path));
    std::filesystem::remove(path);
}

}  // namespace
