// The window's ends, on the real window: each state it can be in (connecting, downloading,
// idle, running, a message open, a run given up) crossed with each way it is asked to end (the
// close box, a signal, the end of the session) gives one outcome: what the user is told, that
// the program ends, and that nothing of ours is left beside the workbook. A lost display, which
// ends the process from inside Qt, is tested on the real program in BusyWindowTest.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/EndRequests.h"
#include "app/MainWindow.h"
#include "app/Texts.h"
#include "tests/app/AppTest.h"
#include "tests/app/BusyFixtures.h"

using namespace busy_test;
using ::testing::ElementsAreArray;

namespace {

enum class State { Connecting, Downloading, Idle, Running, MessageOpen, GivenUp };
enum class End { CloseBox, Signal, SessionEnd };

struct Cell {
    State state;
    End end;
    std::vector<std::string> events;  // what the window asked of the program, in order
};

// The window that a signal ends: the program's own route, installed once for this process.
app::MainWindow* signalled = nullptr;

void ask(End end, app::MainWindow& form) {
    switch (end) {
        case End::CloseBox:
            form.close();
            break;
        case End::Signal:
            static const bool caught = [] {
                app::onEndRequest(*qApp, [] {
                    if (signalled != nullptr) signalled->endProgram();
                });
                return true;
            }();
            (void)caught;
            signalled = &form;
            std::raise(SIGTERM);
            break;
        case End::SessionEnd:
            form.endProgram();  // what the session manager's commit request calls
            break;
    }
}

// Everything a cell needs, brought to its state; `end` is asked there.
class EndingTest : public ::testing::TestWithParam<Cell> {
  protected:
    void TearDown() override { signalled = nullptr; }

    void reach(State state, const std::function<void()>& end) {
        pharmacy_.emplace(state == State::GivenUp ? Backend::PostgreSQL : Backend::SQLite3);
        Pharmacy& pharmacy = *pharmacy_;
        pharmacy.site.commandTimeout = std::chrono::seconds(state == State::GivenUp ? 1 : 60);
        if (state == State::Connecting) pharmacy.site.connectionText = silent_.connectionText();
        if (state == State::MessageOpen)
            pharmacy.site.connectionText = app_test::unreachableDatabase();
        if (state == State::Downloading) {
            pharmacy.server.serveStalled("/upload/stalled.xlsx", "PK\3\4 the first bytes", 100'000);
            pharmacy.site.workbookUrl = pharmacy.server.baseUrl() + "/upload/stalled.xlsx";
        }
        if (state == State::MessageOpen) recorder_.onMessage = end;
        form_.emplace(pharmacy.site, recorder_.services());
        form_->show();
        switch (state) {
            case State::Connecting:
                ASSERT_TRUE(silent_.waitForAttempt(std::chrono::seconds(30)));
                break;
            case State::Downloading:
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] { return pharmacy.server.requestCount("/upload/stalled.xlsx") > 0; },
                    10000));
                break;
            case State::MessageOpen:
                return;  // the end is asked while the connection message is open
            default:
                ASSERT_TRUE(app_test::waitForWorker(*form_));
                break;
        }
        if (state == State::Running) {
            lock_.emplace(pharmacy.database, lockingStatement);
            form_->updateButton->click();
            ASSERT_TRUE(waitsOnTheLock(*form_, pharmacy));
        }
        if (state == State::GivenUp) giveUpARun();
        ASSERT_TRUE(form_->isBusy() == (state == State::Connecting || state == State::Downloading ||
                                        state == State::Running));
        end();
    }

    // The server process of the session stops; the run's deadline gives the run up.
    void giveUpARun() {
        stopped_.emplace(windowSession(pharmacy_->database));
        form_->updateButton->click();
        ASSERT_TRUE(app_test::waitForWorker(*form_, std::chrono::seconds(30)));
    }

    SilentServer silent_;
    std::optional<Pharmacy> pharmacy_;
    app_test::Recorder recorder_;
    std::optional<app::MainWindow> form_;
    std::optional<test_support::HeldLock> lock_;
    std::optional<StoppedProcess> stopped_;
};

TEST_P(EndingTest, TellsEndsAndLeavesNothing) {
    const Cell& cell = GetParam();
    reach(cell.state, [&] { ask(cell.end, *form_); });
    if (HasFatalFailure()) return;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !recorder_.events.empty() && recorder_.events.back() == "quit"; }, 20000))
        << "the program did not end";
    // What was posted to the window by then arrives now: nothing may follow the end.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_THAT(recorder_.events, ElementsAreArray(cell.events));
    EXPECT_THAT(pharmacy_->filesBesideWorkbook(), ::testing::IsEmpty());
    EXPECT_FALSE(form_->isBusy()) << "a step is still in hand after the end";
    if (cell.state == State::Running) EXPECT_EQ(pharmacy_->updatedRows(), 0);
}

const std::string partial = message(app::texts::stoppedPartWay);
const std::string noConnection = message(app::texts::connectionProblem);

const Cell cells[] = {
    {State::Connecting, End::CloseBox, {"quit"}},
    {State::Connecting, End::Signal, {"quit"}},
    {State::Connecting, End::SessionEnd, {"quit"}},
    {State::Downloading, End::CloseBox, {"quit"}},
    {State::Downloading, End::Signal, {"quit"}},
    {State::Downloading, End::SessionEnd, {"quit"}},
    {State::Idle, End::CloseBox, {"quit"}},
    {State::Idle, End::Signal, {"quit"}},
    {State::Idle, End::SessionEnd, {"quit"}},
    // The close box lets the run stop after the batch being sent, and tells how it ended.
    {State::Running, End::CloseBox, {partial, "quit"}},
    {State::Running, End::Signal, {"quit"}},
    {State::Running, End::SessionEnd, {"quit"}},
    // The close box waits for the open message; an end from outside does not.
    {State::MessageOpen, End::CloseBox, {noConnection, "quit"}},
    {State::MessageOpen, End::Signal, {noConnection, "quit"}},
    {State::MessageOpen, End::SessionEnd, {noConnection, "quit"}},
    {State::GivenUp, End::CloseBox, {partial, "quit"}},
    {State::GivenUp, End::Signal, {partial, "quit"}},
    {State::GivenUp, End::SessionEnd, {partial, "quit"}},
};

std::string cellName(const ::testing::TestParamInfo<Cell>& info) {
    static const char* const states[] = {"Connecting", "Downloading", "Idle",
                                         "Running",    "MessageOpen", "GivenUp"};
    static const char* const ends[] = {"CloseBox", "Signal", "SessionEnd"};
    return std::string(states[static_cast<int>(info.param.state)]) + "_" +
           ends[static_cast<int>(info.param.end)];
}

INSTANTIATE_TEST_SUITE_P(States, EndingTest, ::testing::ValuesIn(cells), cellName);

}  // namespace
