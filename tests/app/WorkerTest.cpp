// The worker beside the window: jobs in order on a thread of their own, reports back on the
// window's thread, and a worker left to a job that does not return.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "app/Worker.h"

using ::testing::ElementsAre;

namespace {

TEST(WorkerTest, RunsJobsInOrderOffTheWindowThreadAndReportsOnIt) {
    QObject window;
    std::vector<int> reported;
    std::atomic<bool> offThread{true};
    {
        app::Worker worker(&window);
        for (int job = 1; job <= 3; ++job) {
            worker.post([&, job](const app::Reporter& report) {
                offThread = offThread && QThread::currentThread() != window.thread();
                report([&, job] {
                    EXPECT_EQ(QThread::currentThread(), window.thread());
                    reported.push_back(job);
                });
            });
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return reported.size() == 3; }, 5000));
    }
    EXPECT_THAT(reported, ElementsAre(1, 2, 3));
    EXPECT_TRUE(offThread);
}

// The job keeps what it uses by its captures; once abandoned, nothing it reports arrives, and
// it may end after the worker and the window are gone.
TEST(WorkerTest, AnAbandonedJobOutlivesItsWorkerAndItsReportsAreDropped) {
    auto started = std::make_shared<std::atomic<bool>>(false);
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto kept = std::make_shared<int>(7);
    bool reported = false;
    {
        QObject window;
        app::Worker worker(&window);
        worker.post([started, release, ended, kept, &reported](const app::Reporter& report) {
            *started = true;
            while (!*release) QThread::msleep(5);
            report([&reported] { reported = true; });
            *ended = *kept == 7;
        });
        worker.post([&reported](const app::Reporter&) { reported = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return started->load(); }, 5000));
        worker.abandon();
    }
    *release = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended->load(); }, 5000));
    // The job reported before it ended: a report that were to arrive is posted by now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(reported) << "neither the report nor the queued job";
}

}  // namespace
