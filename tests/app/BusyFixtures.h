// What the tests of the busy window share: a pharmacy with a served workbook, a watch on the
// event loop, a held row lock, the PostgreSQL backends to stop, and a server that never answers.
#pragma once

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QEvent>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "tests/support/Files.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Workbook.h"
#include "tools/price-server/PriceServer.h"

namespace busy_test {

namespace fs = std::filesystem;
using test_support::Backend;

inline constexpr int kMaterials = 20;
// A second connection's statement that holds the row of material M00010 locked.
inline const std::string lockingStatement = "update mat00 set name = name where matnum = 'M00010'";

inline std::string message(const char* text) {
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
    explicit Pharmacy(Backend backend, int materials = kMaterials) : database(backend) {
        database.run(
            "create table mat00 (matnum varchar(40) primary key, name varchar(60), "
            "salp numeric, price1 numeric)");
        const auto sheet = test_support::generatedSheet(materials);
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
    app::SiteValues site;
};

// The PostgreSQL backends of the pharmacy database other than the fixture's own, waiting on a
// lock when `waiting`.
inline std::vector<pid_t> backends(test_support::ScratchDatabase& database, bool waiting) {
    std::vector<pid_t> pids;
    for (const auto& row : database.rows(
             "select pid from pg_stat_activity where datname = current_database() and pid <> "
             "pg_backend_pid()" +
             std::string(waiting ? " and wait_event_type = 'Lock'" : ""))) {
        pids.push_back(std::stoi(row[0]));
    }
    return pids;
}

// Whether the run comes to wait on the held lock: the bar shows every row to write and none
// done, as the first batch holds the locked row, and on PostgreSQL the window's session waits
// on the lock. SQLite's driver waits inside its own busy handler, which nothing outside can
// see: there the bar alone tells that the statements have begun (the first batch is sent right
// after the run reports that, before the window's next look at the run shows it), and SQLite
// locks the whole database, so that a stop before that batch or during it writes nothing alike.
inline bool waitsOnTheLock(const app::MainWindow& form, Pharmacy& pharmacy,
                           int materials = kMaterials) {
    const bool begun = QTest::qWaitFor(
        [&] {
            return form.updateProgress->maximum() == materials && form.updateProgress->value() == 0;
        },
        10000);
    const bool waiting =
        pharmacy.database.backend() != Backend::PostgreSQL ||
        QTest::qWaitFor([&] { return !backends(pharmacy.database, true).empty(); }, 10000);
    return begun && waiting && form.isBusy() && form.updateProgress->value() == 0;
}

// The rows the run wrote are the first materials of the sheet, up to the one it stopped at, and
// its line names that material as the place of a stop asked for: the stop's cancel may reach
// the batch, or a row it is written again by, as the window's patience runs out. A cancel that
// comes between two statements of those rows finds none to cancel: the next one then waits on
// the lock until the window gives the run up, which the line says instead.
inline void expectStoppedAsAsked(Pharmacy& pharmacy, const std::string& diagnostic,
                                 int materials = kMaterials) {
    const int written = pharmacy.updatedRows();
    const auto sheet = test_support::generatedSheet(materials);
    ASSERT_LT(written, materials);
    const std::string stoppedAt = std::get<std::string>(sheet[written + 1][0]);
    EXPECT_EQ(pharmacy.database.rows("select count(*) from mat00 where salp > 0 and matnum < '" +
                                     stoppedAt + "'")[0][0],
              std::to_string(written))
        << "the rows written are the first ones";
    EXPECT_THAT(
        diagnostic,
        ::testing::AnyOf(
            ::testing::HasSubstr("update: sheet row " + std::to_string(written + 2) +
                                 ", material \"" + stoppedAt + "\": stop requested"),
            ::testing::HasSubstr("no answer from the database after " + std::to_string(written) +
                                 " rows written, nor after a cancel")));
}

// The window's one session on the database: the PostgreSQL backend that serves it (0 if none).
inline pid_t windowSession(test_support::ScratchDatabase& database) {
    const std::vector<pid_t> sessions = backends(database, false);
    EXPECT_EQ(sessions.size(), 1u) << "the window's sessions";
    return sessions.empty() ? 0 : sessions[0];
}

// Ends that session as a restart of the server does; true once it is gone.
inline bool endWindowSession(test_support::ScratchDatabase& database) {
    database.run("select pg_terminate_backend(" + std::to_string(windowSession(database)) + ")");
    return QTest::qWaitFor([&] { return backends(database, false).empty(); }, 5000);
}

// Stops a process as SIGSTOP does and lets it go on when it goes.
struct StoppedProcess {
    // A pid of 0 or less (no such session) stops nothing: kill() would take it for a group.
    explicit StoppedProcess(pid_t pid) : pid(pid) {
        if (pid > 0) ::kill(pid, SIGSTOP);
    }
    ~StoppedProcess() {
        if (pid > 0) ::kill(pid, SIGCONT);
    }
    pid_t pid;
};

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

}  // namespace busy_test
