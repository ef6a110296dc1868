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
#include <QProcess>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/Texts.h"
#include "app/Unit1.h"
#include "tests/app/AppTest.h"
#include "tests/support/Files.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Workbook.h"
#include "tools/price-server/PriceServer.h"

namespace fs = std::filesystem;
using test_support::Backend;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr int kMaterials = 20;
// A second connection's statement that holds the row of material M00010 locked.
const std::string lockingStatement = "update mat00 set name = name where matnum = 'M00010'";

std::string message(const char* text) {
    return std::string("message ") + text;
}

// Counts the turns of the window thread's event loop (a timer) and the repaints of a control
// (requested by the same timer) while it lives.
class LoopWatch : public QObject {
  public:
    explicit LoopWatch(QWidget& control) : window_(control) {
        window_.installEventFilter(this);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            ++ticks;
            window_.update();
        });
        timer_.start(20);
    }
    ~LoopWatch() override { window_.removeEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }

    int ticks = 0;
    int paints = 0;

  private:
    QWidget& window_;
    QTimer timer_;
};

// A database with mat00 at old prices, a served workbook with new ones, and the window's site.
struct Pharmacy {
    explicit Pharmacy(Backend backend) : database(backend) {
        database.run(
            "create table mat00 (matnum varchar(40) primary key, name varchar(60), "
            "salp numeric, price1 numeric)");
        const auto sheet = test_support::generatedSheet(kMaterials);
        for (std::size_t i = 1; i < sheet.size(); ++i) {
            database.run("insert into mat00 values ('" + std::get<std::string>(sheet[i][0]) +
                         "', 'old', 0, 0)");
        }
        const fs::path made = folder / "made.xlsx";
        test_support::writeWorkbook(made, sheet);
        server.serve("/upload/prices.xlsx", test_support::readFile(made));
        fs::remove(made);
        site = {database.connectionText(), server.baseUrl() + "/upload/prices.xlsx",
                folder / "R14Izi.xlsx", certificate.caFile().string(), std::chrono::seconds(2)};
    }

    // How many materials carry the new prices.
    int updatedRows() {
        return std::stoi(database.rows("select count(*) from mat00 where salp > 0")[0][0]);
    }
    // What lies in the folder of the local workbook.
    std::vector<std::string> filesBesideWorkbook() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            if (entry.path().filename() != "tls" && entry.path().filename() != "pharmacy.db") {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }

    test_support::TemporaryFolder folder;
    test_support::ScratchDatabase database;
    TestCertificate certificate{folder / "tls"};
    PriceServer server{certificate};
    SiteValues site;
};

class BusyWindowTest : public ::testing::TestWithParam<Backend> {};

// Whether the run comes to wait on the held lock: the bar shows every row to write and the rows
// done before the locked one (SQLite locks the whole database, PostgreSQL the one row), and its
// statement has had time to reach the driver.
bool waitsOnTheLock(const TForm1& form, Backend backend) {
    const int rowsBefore = backend == Backend::SQLite3 ? 0 : 9;
    const bool there = QTest::qWaitFor(
        [&] {
            return form.UpdateProgress->maximum() == kMaterials &&
                   form.UpdateProgress->value() == rowsBefore;
        },
        10000);
    QTest::qWait(300);
    return there && form.isBusy() && form.UpdateProgress->value() == rowsBefore;
}

TEST_P(BusyWindowTest, TheWindowTurnsAndShowsProgressWhileARunWaitsOnAHeldLock) {
    Pharmacy pharmacy(GetParam());
    app_test::Recorder recorder;
    TForm1 form(pharmacy.site, recorder.services());
    form.show();
    ASSERT_TRUE(app_test::waitForWorker(form));
    ASSERT_TRUE(form.UploadBut->isEnabled());
    EXPECT_FALSE(form.UpdateProgress->isVisible()) << "no bar at rest";

    std::optional<test_support::HeldLock> lock;
    lock.emplace(pharmacy.database, lockingStatement);
    LoopWatch watch(*form.UploadBut);
    form.UploadBut->click();
    EXPECT_TRUE(form.isBusy());
    EXPECT_TRUE(form.UpdateProgress->isVisible());
    EXPECT_FALSE(form.UploadBut->isEnabled());
    EXPECT_EQ(form.cursor().shape(), Qt::WaitCursor);
    QTest::qWait(1000);
    EXPECT_TRUE(form.isBusy()) << "the run waits on the lock";
    EXPECT_GE(watch.ticks, 20);
    EXPECT_GE(watch.paints, 10);
    EXPECT_TRUE(waitsOnTheLock(form, GetParam())) << form.UpdateProgress->value();

    ASSERT_TRUE(app_test::waitForWorker(form));
    lock.reset();
    EXPECT_THAT(recorder.events, ElementsAre(message(texts::stoppedPartWay)));
    EXPECT_FALSE(form.UpdateProgress->isVisible());
    EXPECT_TRUE(form.UploadBut->isEnabled());
    EXPECT_EQ(form.focusWidget(), form.UploadBut);
    EXPECT_EQ(form.cursor().shape(), Qt::ArrowCursor);
    // SQLite locks the whole database, PostgreSQL the one row: the rows above it stay written.
    EXPECT_EQ(pharmacy.updatedRows(), GetParam() == Backend::SQLite3 ? 0 : 9);
}

TEST_P(BusyWindowTest, ClosingDuringARunLetsItEndAndShowItsOutcomeFirst) {
    Pharmacy pharmacy(GetParam());
    pharmacy.site.commandTimeout = std::chrono::seconds(20);  // the lock goes long before
    app_test::Recorder recorder;
    TForm1 form(pharmacy.site, recorder.services());
    form.show();
    ASSERT_TRUE(app_test::waitForWorker(form));
    std::vector<bool> fileAtMessage;
    recorder.onMessage = [&] { fileAtMessage.push_back(fs::exists(pharmacy.site.localWorkbook)); };

    std::optional<test_support::HeldLock> lock;
    lock.emplace(pharmacy.database, lockingStatement);
    form.UploadBut->click();
    QTest::qWait(300);
    form.close();
    QTest::qWait(300);
    EXPECT_TRUE(form.isBusy()) << "the run goes on";
    EXPECT_THAT(recorder.events, IsEmpty());
    lock.reset();  // the run can now write every row

    ASSERT_TRUE(app_test::waitForWorker(form));
    EXPECT_THAT(recorder.events, ElementsAre(message(texts::updateCompleted), "quit"));
    EXPECT_THAT(fileAtMessage, ElementsAre(true)) << "the clean-up runs after the message";
    EXPECT_FALSE(fs::exists(pharmacy.site.localWorkbook));
    EXPECT_EQ(pharmacy.updatedRows(), kMaterials);
}

// As for SIGTERM: the run stops after the row being sent, and no message is shown.
TEST_P(BusyWindowTest, AnEndFromOutsideStopsTheRunAfterTheRowBeingSent) {
    Pharmacy pharmacy(GetParam());
    app_test::Recorder recorder;
    TForm1 form(pharmacy.site, recorder.services());
    form.show();
    ASSERT_TRUE(app_test::waitForWorker(form));
    std::optional<test_support::HeldLock> lock;
    lock.emplace(pharmacy.database, lockingStatement);
    form.UploadBut->click();
    ASSERT_TRUE(waitsOnTheLock(form, GetParam())) << form.UpdateProgress->value();

    testing::internal::CaptureStderr();
    form.endProgram();
    lock.reset();  // the row being sent goes through
    ASSERT_TRUE(app_test::waitForWorker(form));
    const std::string diagnostic = testing::internal::GetCapturedStderr();
    EXPECT_THAT(recorder.events, ElementsAre("quit"));
    EXPECT_THAT(diagnostic, ::testing::HasSubstr(GetParam() == Backend::SQLite3
                                                     ? "sheet row 3, material \"M00002\": stop"
                                                     : "sheet row 12, material \"M00011\": stop"));
    EXPECT_THAT(pharmacy.filesBesideWorkbook(), IsEmpty());
    EXPECT_EQ(pharmacy.updatedRows(), GetParam() == Backend::SQLite3 ? 1 : 10);
}

TEST_P(BusyWindowTest, ClosingDuringAStalledDownloadEndsAtOnceAndLeavesNoFile) {
    Pharmacy pharmacy(GetParam());
    pharmacy.server.serveStalled("/upload/stalled.xlsx", "PK\3\4 the first bytes", 100'000);
    pharmacy.site.workbookUrl = pharmacy.server.baseUrl() + "/upload/stalled.xlsx";
    app_test::Recorder recorder;
    TForm1 form(pharmacy.site, recorder.services());
    LoopWatch watch(*form.UploadBut);
    form.show();
    QTest::qWait(1000);
    EXPECT_TRUE(form.isBusy()) << "the download stalls";
    EXPECT_FALSE(form.UploadBut->isEnabled());
    EXPECT_EQ(form.cursor().shape(), Qt::WaitCursor);
    EXPECT_GE(watch.ticks, 20);
    EXPECT_GE(watch.paints, 10);

    const auto closed = std::chrono::steady_clock::now();
    form.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.events.empty(); }, 10000));
    EXPECT_LT(std::chrono::steady_clock::now() - closed, std::chrono::seconds(3));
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
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(PROGRAM_UNDER_TEST,
                  {QString::fromStdString(pharmacy.site.connectionText),
                   QString::fromStdString(pharmacy.site.workbookUrl),
                   QString::fromStdString(pharmacy.site.localWorkbook.string()),
                   QString::fromStdString(pharmacy.site.caBundle), QStringLiteral("60")});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.readAllStandardOutput().contains("pressed"); },
                                30000));
    QTest::qWait(500);  // the run now waits on the lock
    ASSERT_EQ(program.state(), QProcess::Running);
    ASSERT_TRUE(fs::exists(pharmacy.site.localWorkbook));

    const auto signalled = std::chrono::steady_clock::now();
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    const auto took = std::chrono::steady_clock::now() - signalled;
    EXPECT_LT(took, std::chrono::seconds(8));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_THAT(pharmacy.filesBesideWorkbook(), IsEmpty()) << "the workbook is deleted";
    EXPECT_EQ(pharmacy.updatedRows(), GetParam() == Backend::SQLite3 ? 0 : 9);
}

INSTANTIATE_TEST_SUITE_P(Backends, BusyWindowTest, ::testing::ValuesIn(test_support::allBackends()),
                         test_support::BackendName());

// The PostgreSQL backends of the pharmacy database other than the fixture's own, waiting on a
// lock when `waiting`.
std::vector<pid_t> backends(test_support::ScratchDatabase& database, bool waiting) {
    std::vector<pid_t> pids;
    for (const auto& row : database.rows(
             "select pid from pg_stat_activity where datname = current_database() and pid <> "
             "pg_backend_pid()" +
             std::string(waiting ? " and wait_event_type = 'Lock'" : ""))) {
        pids.push_back(std::stoi(row[0]));
    }
    return pids;
}

// Stops a process as SIGSTOP does and lets it go on when it goes.
struct StoppedProcess {
    explicit StoppedProcess(pid_t pid) : pid(pid) { ::kill(pid, SIGSTOP); }
    ~StoppedProcess() { ::kill(pid, SIGCONT); }
    pid_t pid;
};

// The server's process for the session stops answering mid-run, so that the server cannot
// enforce the command time-out: our own deadline cancels the statement, then leaves it and its
// connection; the window turns all along, and the next press opens a new connection.
TEST(UnansweredStatementTest, IsCancelledThenLeftAndTheNextPressConnectsAgain) {
    Pharmacy pharmacy(Backend::PostgreSQL);
    pharmacy.site.commandTimeout = std::chrono::seconds(1);
    app_test::Recorder recorder;
    TForm1 form(pharmacy.site, recorder.services());
    form.show();
    ASSERT_TRUE(app_test::waitForWorker(form));
    std::optional<test_support::HeldLock> lock;
    lock.emplace(pharmacy.database, lockingStatement);
    form.UploadBut->click();
    std::vector<pid_t> waiting;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !(waiting = backends(pharmacy.database, true)).empty(); }, 5000));
    std::optional<StoppedProcess> backend;
    backend.emplace(waiting.front());
    lock.reset();

    LoopWatch watch(*form.UploadBut);
    const auto stopped = std::chrono::steady_clock::now();
    ASSERT_TRUE(app_test::waitForWorker(form, std::chrono::seconds(30)));
    const auto took = std::chrono::steady_clock::now() - stopped;
    EXPECT_GT(took, std::chrono::seconds(5)) << "the grace after the command time-out";
    EXPECT_LT(took, std::chrono::seconds(15));
    EXPECT_GE(watch.ticks, 100) << "the window turns while the statement hangs";
    EXPECT_THAT(recorder.events, ElementsAre(message(texts::stoppedPartWay)));
    EXPECT_TRUE(form.UploadBut->isEnabled());
    EXPECT_FALSE(form.ADOConnection1->isOpen()) << "a fresh connection, opened by the next run";

    backend.reset();  // the left statement ends by its cancel and frees the row
    form.UploadBut->click();
    ASSERT_TRUE(app_test::waitForWorker(form));
    EXPECT_THAT(recorder.events,
                ElementsAre(message(texts::stoppedPartWay), message(texts::updateCompleted)));
    EXPECT_EQ(pharmacy.updatedRows(), kMaterials);
}

// The server ends the session between two presses (as a restart does): that press fails with
// the partial message, and the next one opens the connection again before its first statement.
TEST(LostConnectionTest, IsOpenedAgainOnTheNextPress) {
    Pharmacy pharmacy(Backend::PostgreSQL);
    app_test::Recorder recorder;
    TForm1 form(pharmacy.site, recorder.services());
    form.show();
    ASSERT_TRUE(app_test::waitForWorker(form));
    const std::vector<pid_t> sessions = backends(pharmacy.database, false);
    ASSERT_EQ(sessions.size(), 1u);
    pharmacy.database.run("select pg_terminate_backend(" + std::to_string(sessions[0]) + ")");
    ASSERT_TRUE(QTest::qWaitFor([&] { return backends(pharmacy.database, false).empty(); }, 5000));

    testing::internal::CaptureStderr();
    form.UploadBut->click();
    ASSERT_TRUE(app_test::waitForWorker(form));
    const std::string diagnostic = testing::internal::GetCapturedStderr();
    EXPECT_THAT(diagnostic, ::testing::HasSubstr("update: sheet row 2, material \"M00001\""));
    EXPECT_EQ(pharmacy.updatedRows(), 0);

    form.UploadBut->click();
    ASSERT_TRUE(app_test::waitForWorker(form));
    EXPECT_THAT(recorder.events,
                ElementsAre(message(texts::stoppedPartWay), message(texts::updateCompleted)));
    EXPECT_EQ(pharmacy.updatedRows(), kMaterials);
}

// A PostgreSQL address that takes the connection and never answers: the attempt waits out the
// login time-out. Its sockets stay open until the process ends, so that an abandoned attempt
// still waits then; an attempt that failed at the close would run on in the driver and the
// loader while the process ends, and the leak check would catch it half-way.
class SilentServer {
  public:
    SilentServer() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(socket_, 8);
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    std::string connectionText() const {
        return "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" + std::to_string(port_) +
               ";Database=pharmacy;Uid=nobody;Pwd=none;";
    }
    // True once a client has connected and sent its first bytes: from then on it waits for the
    // answer. The window's events go on meanwhile.
    bool waitForAttempt(std::chrono::seconds bound) {
        const auto giveUp = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < giveUp) {
            if (client_ < 0) client_ = ::accept4(socket_, nullptr, nullptr, SOCK_NONBLOCK);
            char byte = 0;
            if (client_ >= 0 && ::recv(client_, &byte, 1, MSG_PEEK) == 1) return true;
            QTest::qWait(20);
        }
        return false;
    }

  private:
    int socket_;
    int client_ = -1;
    int port_ = 0;
};

TEST(ClosingWhileConnectingTest, EndsAtOnceAndLeavesTheAttemptBehind) {
    test_support::TemporaryFolder folder;
    SilentServer database;
    app_test::Recorder recorder;
    TForm1 form({database.connectionText(), "https://127.0.0.1:1/none", folder / "R14Izi.xlsx", ""},
                recorder.services());
    form.show();
    ASSERT_TRUE(database.waitForAttempt(std::chrono::seconds(30)));
    ASSERT_TRUE(form.isBusy()) << "the connection attempt waits";

    const auto closed = std::chrono::steady_clock::now();
    form.close();
    EXPECT_LT(std::chrono::steady_clock::now() - closed, std::chrono::seconds(1));
    EXPECT_THAT(recorder.events, ElementsAre("quit"));
    EXPECT_FALSE(fs::exists(folder / "R14Izi.xlsx"));
}

}  // namespace
