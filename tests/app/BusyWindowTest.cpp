// The window while its worker is busy, on real drivers and a real HTTPS server: the event loop
// turns, the window repaints, the progress bar shows only during a run, and a close takes effect
// as the step in hand allows.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/Jobs.h"
#include "app/MainWindow.h"
#include "app/Texts.h"
#include "tests/app/AppTest.h"
#include "tests/app/BusyFixtures.h"
#include "tests/app/CapturedStandardError.h"
#include "tests/support/Files.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Workbook.h"
#include "tools/price-server/PriceServer.h"
#include "update/PriceUpdate.h"

namespace fs = std::filesystem;
using test_support::Backend;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using namespace busy_test;

namespace {

class BusyWindowTest : public ::testing::TestWithParam<Backend> {};

TEST_P(BusyWindowTest, TheWindowTurnsAndShowsProgressWhileARunWaitsOnAHeldLock) {
    Pharmacy pharmacy(GetParam());
    app_test::Recorder recorder;
    app::MainWindow form(pharmacy.site, recorder.services());
    form.show();
    ASSERT_TRUE(app_test::waitForWorker(form));
    ASSERT_TRUE(form.updateButton->isEnabled());
    EXPECT_FALSE(form.updateProgress->isVisible()) << "no bar at rest";

    std::optional<test_support::HeldLock> lock;
    lock.emplace(pharmacy.database, lockingStatement);
    LoopWatch watch(*form.updateButton);
    form.updateButton->click();
    EXPECT_TRUE(form.isBusy());
    EXPECT_TRUE(form.updateProgress->isVisible());
    EXPECT_FALSE(form.updateButton->isEnabled());
    EXPECT_EQ(form.cursor().shape(), Qt::WaitCursor);
    EXPECT_TRUE(waitsOnTheLock(form, pharmacy)) << form.updateProgress->value();
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.ticks >= 20 && watch.paints >= 10; }, 10000))
        << watch.ticks << " turns, " << watch.paints << " repaints";
    EXPECT_TRUE(form.isBusy()) << "the run waits on the lock";

    ASSERT_TRUE(app_test::waitForWorker(form));
    lock.reset();
    EXPECT_THAT(recorder.events, ElementsAre(message(app::texts::stoppedPartWay)));
    EXPECT_FALSE(form.updateProgress->isVisible());
    EXPECT_TRUE(form.updateButton->isEnabled());
    EXPECT_EQ(form.focusWidget(), form.updateButton);
    EXPECT_EQ(form.cursor().shape(), Qt::ArrowCursor);
    // SQLite locks the whole database, PostgreSQL the one row: the rows above it stay written.
    EXPECT_EQ(pharmacy.updatedRows(), GetParam() == Backend::SQLite3 ? 0 : 9);
}

// The close box asks the run to stop after the batch being sent; a statement that does not
// return (a row lock held far longer than the patience of the close) is cancelled, not waited out
// to its time-out; the run has stopped as asked, the partial message follows, and then the end.
// The window says meanwhile that it will close.
TEST_P(BusyWindowTest, TheCloseBoxStopsARunThatHangsThenTellsAndEnds) {
    Pharmacy pharmacy(GetParam());
    pharmacy.site.commandTimeout = std::chrono::seconds(60);
    app_test::Recorder recorder;
    app::MainWindow form(pharmacy.site, recorder.services());
    form.show();
    ASSERT_TRUE(app_test::waitForWorker(form));
    std::vector<bool> fileAtMessage;
    recorder.onMessage = [&] { fileAtMessage.push_back(fs::exists(pharmacy.site.localWorkbook)); };
    test_support::HeldLock lock(pharmacy.database, lockingStatement);
    form.updateButton->click();
    ASSERT_TRUE(waitsOnTheLock(form, pharmacy)) << form.updateProgress->value();

    CapturedStandardError diagnostic;
    form.close();
    EXPECT_TRUE(form.isBusy());
    EXPECT_TRUE(form.closingNote->isVisible());
    EXPECT_EQ(form.closingNote->text().toStdString(), app::texts::closingAfterRun);
    EXPECT_FALSE(form.updateProgress->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.events.size() == 2; }, 30000));
    EXPECT_THAT(recorder.events, ElementsAre(message(app::texts::stoppedPartWay), "quit"));
    EXPECT_THAT(fileAtMessage, ElementsAre(true)) << "the clean-up runs after the message";
    EXPECT_FALSE(fs::exists(pharmacy.site.localWorkbook));
    EXPECT_THAT(form.workerParts().connection.timeOuts(), IsEmpty())
        << "a statement waited out its time-out";
    // SQLite's driver does not leave its busy handler for a cancel: there the run is given up
    // after the cancel's grace, with nothing written.
    if (GetParam() == Backend::PostgreSQL)
        expectStoppedAsAsked(pharmacy, diagnostic.text());
    else
        EXPECT_EQ(pharmacy.updatedRows(), 0);
}

// A restore from a backup replaces the SQLite file while the window is open: the next run
// opens the database again and writes into the file at the path, not into the moved one.
TEST(ReplacedDatabaseFileTest, TheNextRunWritesIntoTheFileAtThePath) {
    Pharmacy pharmacy(Backend::SQLite3);
    app_test::Recorder recorder;
    app::MainWindow form(pharmacy.site, recorder.services());
    form.show();
    ASSERT_TRUE(app_test::waitForWorker(form));
    for (const bool removeFirst : {false, true}) {
        SCOPED_TRACE(removeFirst ? "rm, then a new file" : "mv");
        pharmacy.database.restoreFile(removeFirst);
        pharmacy.database.run("update mat00 set salp = 0, price1 = 0");
        form.updateButton->click();
        ASSERT_TRUE(app_test::waitForWorker(form));
        EXPECT_EQ(recorder.events.back(), message(app::texts::updateCompleted));
        EXPECT_EQ(pharmacy.updatedRows(), kMaterials);
    }
}

// The connection is lost and opening it again fails (here: the database is gone): the press
// tells the connection message, and the button stays for another try.
TEST(FailedReconnectTest, TellsTheConnectionMessageAndLeavesTheButton) {
    Pharmacy pharmacy(Backend::PostgreSQL);
    app_test::Recorder recorder;
    app::MainWindow form(pharmacy.site, recorder.services());
    form.show();
    ASSERT_TRUE(app_test::waitForWorker(form));
    ASSERT_TRUE(endWindowSession(pharmacy.database));
    form.updateButton->click();  // finds the connection lost
    ASSERT_TRUE(app_test::waitForWorker(form));

    testing::internal::CaptureStderr();
    pharmacy.database.drop();
    form.updateButton->click();
    ASSERT_TRUE(app_test::waitForWorker(form));
    const std::string diagnostic = testing::internal::GetCapturedStderr();
    EXPECT_THAT(recorder.events, ElementsAre(message(app::texts::stoppedPartWay),
                                             message(app::texts::connectionProblem)));
    EXPECT_THAT(diagnostic, ::testing::HasSubstr("price-updater: connect: "));
    EXPECT_TRUE(form.updateButton->isEnabled());
    EXPECT_EQ(form.focusWidget(), form.updateButton);
}

// As for SIGTERM: the run stops after the batch being sent, and no message is shown.
TEST_P(BusyWindowTest, AnEndFromOutsideStopsTheRunAfterTheBatchBeingSent) {
    Pharmacy pharmacy(GetParam(), update::kBatchRows + 5);
    app_test::Recorder recorder;
    app::MainWindow form(pharmacy.site, recorder.services());
    form.show();
    ASSERT_TRUE(app_test::waitForWorker(form));
    std::optional<test_support::HeldLock> lock;
    lock.emplace(pharmacy.database, lockingStatement);
    form.updateButton->click();
    ASSERT_TRUE(waitsOnTheLock(form, pharmacy, update::kBatchRows + 5))
        << form.updateProgress->value();

    testing::internal::CaptureStderr();
    form.endProgram();
    lock.reset();  // the batch being sent goes through
    ASSERT_TRUE(app_test::waitForWorker(form));
    const std::string diagnostic = testing::internal::GetCapturedStderr();
    EXPECT_THAT(recorder.events, ElementsAre("quit"));
    const auto next = std::get<std::string>(
        test_support::generatedSheet(update::kBatchRows + 5)[update::kBatchRows + 1][0]);
    EXPECT_THAT(diagnostic,
                ::testing::HasSubstr("sheet row " + std::to_string(update::kBatchRows + 2) +
                                     ", material \"" + next + "\": stop"));
    EXPECT_THAT(pharmacy.filesBesideWorkbook(), IsEmpty());
    EXPECT_EQ(pharmacy.updatedRows(), update::kBatchRows);
}

TEST_P(BusyWindowTest, ClosingDuringAStalledDownloadEndsAtOnceAndLeavesNoFile) {
    Pharmacy pharmacy(GetParam());
    pharmacy.server.serveStalled("/upload/stalled.xlsx", "PK\3\4 the first bytes", 100'000);
    pharmacy.site.workbookUrl = pharmacy.server.baseUrl() + "/upload/stalled.xlsx";
    app_test::Recorder recorder;
    app::MainWindow form(pharmacy.site, recorder.services());
    LoopWatch watch(*form.updateButton);
    form.show();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pharmacy.server.requestCount("/upload/stalled.xlsx") > 0; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.ticks >= 20 && watch.paints >= 10; }, 10000))
        << watch.ticks << " turns, " << watch.paints << " repaints";
    EXPECT_TRUE(form.isBusy()) << "the download stalls";
    EXPECT_FALSE(form.updateButton->isEnabled());
    EXPECT_EQ(form.cursor().shape(), Qt::WaitCursor);

    // The server sends nothing more until the client gives up; the download's own limit (a
    // minute below 1 kB/s) is far beyond the wait below: only the close ends it in time.
    form.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.events.empty(); }, 10000));
    EXPECT_THAT(recorder.events, ElementsAre("quit")) << "no message for a step the user ended";
    EXPECT_THAT(pharmacy.filesBesideWorkbook(), IsEmpty()) << "no workbook, no temporary file";
}

// The real program in a process of its own, told by SIGTERM to end while its run waits on a
// row lock that outlasts the end's patience: it ends within a few seconds, with the normal exit
// status, no message waited for and the workbook deleted.
TEST_P(BusyWindowTest, SigtermDuringARunEndsTheProgramPromptly) {
    Pharmacy pharmacy(GetParam());
    test_support::HeldLock lock(pharmacy.database, lockingStatement);
    QProcess program;
    program.start(PROGRAM_UNDER_TEST,
                  {QString::fromStdString(pharmacy.site.connectionText),
                   QString::fromStdString(pharmacy.site.workbookUrl),
                   QString::fromStdString(pharmacy.site.localWorkbook.string()),
                   QString::fromStdString(pharmacy.site.caBundle), QStringLiteral("60")});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.readAllStandardOutput().contains("pressed"); },
                                30000));
    // The run now waits on the lock, which PostgreSQL shows; SQLite's driver waits inside its
    // own busy handler, which nothing outside can see, and writes nothing whether the end comes
    // before its first batch or while it waits.
    if (GetParam() == Backend::PostgreSQL) {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !backends(pharmacy.database, true).empty(); }, 30000));
    }
    ASSERT_EQ(program.state(), QProcess::Running);
    ASSERT_TRUE(fs::exists(pharmacy.site.localWorkbook));

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    // Well before the statement's time-out of 60 s: the stop cancels the waiting statement.
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_THAT(pharmacy.filesBesideWorkbook(), IsEmpty()) << "the workbook is deleted";
    if (GetParam() == Backend::PostgreSQL)
        expectStoppedAsAsked(pharmacy, program.readAllStandardError().toStdString());
    else
        EXPECT_EQ(pharmacy.updatedRows(), 0);  // given up, as with the close box
}

// The X server goes away under the real program (on its own display), at rest or during a run:
// Qt ends the process with status 1, and the workbook goes with it.
TEST_P(BusyWindowTest, ALostDisplayEndsTheProgramAndDeletesTheWorkbook) {
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "during a run" : "at rest");
        Pharmacy pharmacy(GetParam());
        std::optional<test_support::HeldLock> lock;
        if (running) lock.emplace(pharmacy.database, lockingStatement);
        QProcess display;
        display.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        ASSERT_TRUE(display.waitForReadyRead(20000)) << "Xvfb did not start";
        const QString number = QString::fromLatin1(display.readAllStandardOutput()).trimmed();
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + number);
        program.setProcessEnvironment(environment);
        // At rest: a workbook that cannot be read, so that the one press ends at once.
        if (!running) pharmacy.server.serve("/upload/prices.xlsx", "PK\3\4 not a workbook");
        program.start(PROGRAM_UNDER_TEST,
                      {QString::fromStdString(pharmacy.site.connectionText),
                       QString::fromStdString(pharmacy.site.workbookUrl),
                       QString::fromStdString(pharmacy.site.localWorkbook.string()),
                       QString::fromStdString(pharmacy.site.caBundle), QStringLiteral("60")});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return program.readAllStandardOutput().contains("pressed"); }, 30000));
        // At rest once the press has failed (its line comes right before its message); during
        // the run once it waits on the lock, where the backend shows it (see the SIGTERM test).
        QByteArray standardError;
        if (!running) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return (standardError += program.readAllStandardError()).contains("load:"); },
                30000));
        } else if (GetParam() == Backend::PostgreSQL) {
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return !backends(pharmacy.database, true).empty(); }, 30000));
        }
        ASSERT_EQ(program.state(), QProcess::Running);
        ASSERT_TRUE(fs::exists(pharmacy.site.localWorkbook));

        display.kill();
        display.waitForFinished();
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitCode(), 1);
        EXPECT_THAT(pharmacy.filesBesideWorkbook(), IsEmpty()) << "the workbook is deleted";
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, BusyWindowTest, ::testing::ValuesIn(test_support::allBackends()),
                         test_support::BackendName());

// The server's process for the session stops answering mid-run, so that the server cannot
// enforce the command time-out: our own deadline cancels the statement, then leaves it and its
// connection; the window turns all along, and the next press opens a new connection.
TEST(UnansweredStatementTest, IsCancelledThenLeftAndTheNextPressConnectsAgain) {
    Pharmacy pharmacy(Backend::PostgreSQL);
    pharmacy.site.commandTimeout = std::chrono::seconds(1);
    app_test::Recorder recorder;
    app::MainWindow form(pharmacy.site, recorder.services());
    form.show();
    ASSERT_TRUE(app_test::waitForWorker(form));
    std::optional<test_support::HeldLock> lock;
    lock.emplace(pharmacy.database, lockingStatement);
    form.updateButton->click();
    std::vector<pid_t> waiting;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !(waiting = backends(pharmacy.database, true)).empty(); }, 5000));
    std::optional<StoppedProcess> backend;
    backend.emplace(waiting.front());
    lock.reset();

    LoopWatch watch(*form.updateButton);
    CapturedStandardError diagnostic;
    ASSERT_TRUE(app_test::waitForWorker(form, std::chrono::seconds(30)));
    EXPECT_THAT(diagnostic.text(),
                ::testing::HasSubstr("no answer from the database after 0 rows written, nor after "
                                     "a cancel; the run is stopped and its connection closed"));
    EXPECT_GE(watch.ticks, 100) << "the window turns while the statement hangs";
    EXPECT_THAT(recorder.events, ElementsAre(message(app::texts::stoppedPartWay)));
    EXPECT_TRUE(form.updateButton->isEnabled());
    EXPECT_FALSE(form.workerParts().connection.isOpen())
        << "a fresh connection, opened by the next run";

    backend.reset();  // the left statement ends by its cancel and frees the row
    form.updateButton->click();
    ASSERT_TRUE(app_test::waitForWorker(form));
    EXPECT_THAT(recorder.events, ElementsAre(message(app::texts::stoppedPartWay),
                                             message(app::texts::updateCompleted)));
    EXPECT_EQ(pharmacy.updatedRows(), kMaterials);
}

// The session's server process stops before the press: the first statement waits unread, and
// the cancel finds no statement running. When the process wakes, the run given up meanwhile
// commits nothing, not even the batch it had sent, and its connection is closed.
TEST(GivenUpRunTest, WritesNothingMoreWhenTheServerWakes) {
    Pharmacy pharmacy(Backend::PostgreSQL);
    pharmacy.site.commandTimeout = std::chrono::seconds(1);
    app_test::Recorder recorder;
    app::MainWindow form(pharmacy.site, recorder.services());
    form.show();
    ASSERT_TRUE(app_test::waitForWorker(form));
    std::optional<StoppedProcess> backend;
    backend.emplace(windowSession(pharmacy.database));
    form.updateButton->click();
    ASSERT_TRUE(app_test::waitForWorker(form, std::chrono::seconds(30)));
    EXPECT_THAT(recorder.events, ElementsAre(message(app::texts::stoppedPartWay)));

    backend.reset();
    // Once its connection is closed, the abandoned run can write nothing more.
    EXPECT_TRUE(QTest::qWaitFor([&] { return backends(pharmacy.database, false).empty(); }, 10000))
        << "the abandoned run's connection is still open";
    EXPECT_EQ(pharmacy.updatedRows(), 0) << "the abandoned run wrote on";
}

// The server ends the session between two presses (as a restart does): that press fails with
// the partial message, and the next one opens the connection again before its first statement.
TEST(LostConnectionTest, IsOpenedAgainOnTheNextPress) {
    Pharmacy pharmacy(Backend::PostgreSQL);
    app_test::Recorder recorder;
    app::MainWindow form(pharmacy.site, recorder.services());
    form.show();
    ASSERT_TRUE(app_test::waitForWorker(form));
    ASSERT_TRUE(endWindowSession(pharmacy.database));

    testing::internal::CaptureStderr();
    form.updateButton->click();
    ASSERT_TRUE(app_test::waitForWorker(form));
    const std::string diagnostic = testing::internal::GetCapturedStderr();
    EXPECT_THAT(diagnostic, ::testing::HasSubstr("update: sheet row 2, material \"M00001\""));
    EXPECT_EQ(pharmacy.updatedRows(), 0);

    form.updateButton->click();
    ASSERT_TRUE(app_test::waitForWorker(form));
    EXPECT_THAT(recorder.events, ElementsAre(message(app::texts::stoppedPartWay),
                                             message(app::texts::updateCompleted)));
    EXPECT_EQ(pharmacy.updatedRows(), kMaterials);
}

TEST(ClosingWhileConnectingTest, EndsAtOnceAndLeavesTheAttemptBehind) {
    test_support::TemporaryFolder folder;
    SilentServer database;
    app_test::Recorder recorder;
    app::MainWindow form(
        {database.connectionText(), "https://127.0.0.1:1/none", folder / "R14Izi.xlsx", ""},
        recorder.services());
    form.show();
    ASSERT_TRUE(database.waitForAttempt(std::chrono::seconds(30)));
    ASSERT_TRUE(form.isBusy()) << "the connection attempt waits";

    form.close();  // the end is asked before close() returns: the attempt is not waited for
    EXPECT_THAT(recorder.events, ElementsAre("quit"));
    EXPECT_FALSE(fs::exists(folder / "R14Izi.xlsx"));
}

}  // namespace
