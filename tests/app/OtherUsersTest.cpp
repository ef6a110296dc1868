// What another user of the same machine can do to a user's program, with two Unix users of the
// test's own: put another workbook where the program downloaded one, make the single-copy lock
// and socket first where they could, leave a lock or socket of theirs in the user's folder. None
// of it changes a price or is trusted; what is refused is said. Skipped unless run as root.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>

#include "app/MessageBox.h"
#include "app/Program.h"
#include "app/SingleInstance.h"
#include "app/SiteValues.h"
#include "app/Texts.h"
#include "platform/db/Database.h"
#include "tests/app/AppTest.h"
#include "tests/support/Environment.h"
#include "tests/support/Files.h"
#include "tests/support/TestUsers.h"
#include "tests/support/Workbook.h"
#include "tools/price-server/PriceServer.h"

namespace fs = std::filesystem;
using test_support::TemporaryFolder;
using test_support::TestUser;
using test_support::TestUsers;
using ::testing::HasSubstr;

namespace {

class OtherUsersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string whyNot;
        users_ = TestUsers::make(whyNot);
        if (!users_) GTEST_SKIP() << whyNot;
        fs::permissions(root_.path(), fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
        for (const fs::path& home : {home(user()), home(other())}) fs::create_directory(home);
        test_support::giveTo(home(user()), user());
        test_support::giveTo(home(other()), other());
    }

    const TestUser& user() const { return users_->user(); }
    const TestUser& other() const { return users_->other(); }
    fs::path home(const TestUser& who) const { return root_ / who.name; }
    // A folder every user may write, as /tmp is without its sticky bit or a shared data folder.
    fs::path sharedFolder(const char* name) const {
        const fs::path folder = root_ / name;
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::all);
        return folder;
    }

    // The user's environment: their own home, cache, data and, when given, runtime folder.
    QProcessEnvironment environmentOf(const TestUser& who, const fs::path& runtime = {}) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString folder = QString::fromStdString(home(who).string());
        environment.insert("HOME", folder);
        environment.insert("XDG_CACHE_HOME", folder + "/.cache");
        environment.insert("XDG_DATA_HOME", folder + "/.local/share");
        if (runtime.empty()) {
            environment.remove("XDG_RUNTIME_DIR");
        } else {
            environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
        }
        return environment;
    }

    // The real program as `who`, with the site values given.
    std::unique_ptr<QProcess> startAs(const TestUser& who, const QProcessEnvironment& environment,
                                      const std::string& connection, const std::string& url,
                                      const fs::path& workbook, const fs::path& caFile = {}) {
        auto program = std::make_unique<QProcess>();
        program->setProcessEnvironment(environment);
        program->setChildProcessModifier([who] {
            if (!test_support::become(who)) ::_exit(125);
        });
        program->start(PROGRAM_UNDER_TEST,
                       {QString::fromStdString(connection), QString::fromStdString(url),
                        QString::fromStdString(workbook.string()),
                        QString::fromStdString(caFile.string()), QStringLiteral("5")});
        return program;
    }

    std::unique_ptr<TestUsers> users_;
    TemporaryFolder root_;
};

// Waits until `program` has written `text` to standard error, collecting it in `said`.
bool says(QProcess& program, QByteArray& said, const std::string& text) {
    return QTest::qWaitFor(
        [&] {
            said += program.readAllStandardError();
            return said.contains(text.c_str());
        },
        20000);
}

void end(QProcess& program) {
    if (program.state() == QProcess::NotRunning) return;
    program.kill();
    program.waitForFinished();
}

// The site fixes a workbook path in a folder other users can write. After the download another
// user moves the workbook away and puts one of their own in its place; the press refuses it.
TEST_F(OtherUsersTest, AWorkbookPutInPlaceOfTheDownloadedOneIsRefused) {
    TemporaryFolder certificates;
    fs::permissions(certificates.path(), fs::perms::all);
    TestCertificate certificate(certificates.path());
    fs::permissions(certificate.caFile(), fs::perms::owner_all | fs::perms::others_read);
    PriceServer server(certificate);
    const fs::path served = root_ / "served.xlsx";
    test_support::writeWorkbook(
        served, {{std::string("matnum"), std::string("price1")}, {std::string("M00001"), 12.5}});
    server.serve("/upload/R14Izi.xlsx", test_support::readFile(served));

    const fs::path database = home(user()) / "pharmacy.db";
    test_support::writeFile(database, "");  // an empty file is an empty database
    {
        db::Connection pharmacy;
        pharmacy.open("Driver=SQLite3;Database=" + database.string() + ";");
        db::Query statement(pharmacy);
        statement.setSql("create table mat00 (matnum text, salp real, price1 real)");
        statement.execute();
        statement.setSql("insert into mat00 values ('M00001', 1, 1)");
        statement.execute();
    }
    test_support::giveTo(database, user());

    const fs::path shared = sharedFolder("shared");
    const fs::path workbook = shared / "R14Izi.xlsx";
    const fs::path theirs = home(other()) / "theirs.xlsx";
    test_support::writeWorkbook(
        theirs, {{std::string("matnum"), std::string("price1")}, {std::string("M00001"), 0.01}});
    test_support::giveTo(theirs, other());
    const fs::path press = root_ / "press";

    QProcessEnvironment environment = environmentOf(user());
    environment.insert("PROGRAM_UNDER_TEST_PRESS_WHEN", QString::fromStdString(press.string()));
    auto program =
        startAs(user(), environment, "Driver=SQLite3;Database=" + database.string() + ";",
                server.baseUrl() + "/upload/R14Izi.xlsx", workbook, certificate.caFile());
    QByteArray said;
    ASSERT_TRUE(says(*program, said,
                     "start: warning: the workbook folder " + shared.string() +
                         " can be written by other users"))
        << said.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(workbook); }, 20000));

    ASSERT_TRUE(test_support::runAs(other(), [&] {
        std::error_code error;
        fs::rename(workbook, shared / "moved-away.xlsx", error);
        if (error) return false;
        fs::copy_file(theirs, shared / "theirs.xlsx", error);
        fs::rename(shared / "theirs.xlsx", workbook, error);
        return !error;
    })) << "the other user could not swap the workbook";
    test_support::writeFile(press, "");

    EXPECT_TRUE(
        says(*program, said, "load: " + workbook.string() + " is not the file that was downloaded"))
        << said.toStdString();
    end(*program);
    db::Connection pharmacy;
    pharmacy.open("Driver=SQLite3;Database=" + database.string() + ";");
    db::Query statement(pharmacy);
    statement.setSql("select price1 * 100 from mat00 where matnum = 'M00001'");
    statement.open();
    ASSERT_TRUE(statement.next());
    EXPECT_EQ(statement.integerField(0), 100) << "the other user's price was written";
}

// Binds a socket at `path` and leaves it there (as a program that has ended would).
bool bindSocket(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    if (fd < 0 || name.size() >= sizeof address.sun_path) return false;
    name.copy(address.sun_path, name.size());
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::listen(fd, 1) == 0;
    ::close(fd);
    return bound;
}

// Another user makes the lock and the socket first wherever they could: beside a workbook in a
// shared folder, and in a runtime folder the user's environment names but that is not the user's
// alone. The user's program uses neither: it takes its own lock in its own folder and runs, and
// a second start of the user's finds that copy.
TEST_F(OtherUsersTest, ALockAndSocketMadeFirstByAnotherUserAreNotUsed) {
    const fs::path shared = sharedFolder("shared");
    const fs::path runtime = sharedFolder("runtime");
    const fs::path workbook = shared / "R14Izi.xlsx";
    app::SingleInstance names(workbook);
    const std::string lockName = names.lockFile().filename().string();
    const std::string socketName = fs::path(names.serverName().toStdString()).filename().string();
    ASSERT_TRUE(test_support::runAs(other(), [&] {
        std::error_code error;
        fs::create_directory(runtime / "price-updater", error);
        fs::permissions(runtime / "price-updater", fs::perms::all, error);
        test_support::writeFile(runtime / "price-updater" / lockName, "1\n");
        test_support::writeFile(shared / ".R14Izi.xlsx-running.lock", "1\n");
        return bindSocket(runtime / "price-updater" / socketName);
    }));

    const QProcessEnvironment environment = environmentOf(user(), runtime);
    auto running = startAs(user(), environment, app_test::unreachableDatabase(),
                           "https://127.0.0.1:1/none", workbook);
    QByteArray said;
    EXPECT_TRUE(says(*running, said,
                     "start: XDG_RUNTIME_DIR " + runtime.string() + " is not a private folder"))
        << said.toStdString();
    ASSERT_TRUE(says(*running, said, "connect:")) << said.toStdString();
    const fs::path ownLock = home(user()) / ".cache" / "price-updater" / lockName;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return test_support::readFile(ownLock) == std::to_string(running->processId()) + "\n";
        },
        20000));
    struct stat status {};
    ASSERT_EQ(::stat(ownLock.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, user().uid);

    auto second = startAs(user(), environment, app_test::unreachableDatabase(),
                          "https://127.0.0.1:1/none", workbook);
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
    EXPECT_EQ(running->state(), QProcess::Running);
    end(*running);
}

// A lock or a socket of another user in the user's own single-copy folder (made there by the
// administrator, or left from a time the folder was shared) is never taken over: the start ends
// with its own message and a line.
TEST_F(OtherUsersTest, AnotherUsersLockOrSocketInTheUsersFolderEndsTheStart) {
    const fs::path workbook = home(user()) / "R14Izi.xlsx";
    const test_support::ScopedVariable runtime("XDG_RUNTIME_DIR", std::nullopt);
    const test_support::ScopedVariable cache("XDG_CACHE_HOME", (root_ / "cache").string());
    for (const bool socket : {false, true}) {
        SCOPED_TRACE(socket ? "the socket" : "the lock");
        app::SingleInstance names(workbook);
        fs::create_directories(names.lockFile().parent_path());
        const fs::path made =
            socket ? fs::path(names.serverName().toStdString()) : names.lockFile();
        if (socket) {
            ASSERT_TRUE(bindSocket(made));
        } else {
            test_support::writeFile(made, "1\n");
        }
        test_support::giveTo(made, other());

        QString shown;
        app_test::whenModalOpens([&](QWidget* box) {
            if (auto* dialog = qobject_cast<app::MessageDialog*>(box)) shown = dialog->text();
            box->close();
        });
        testing::internal::CaptureStderr();
        EXPECT_EQ(app::runMainWindow(
                      {app_test::unreachableDatabase(), "https://127.0.0.1:1/none", workbook}),
                  1);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(shown, QString::fromUtf8(app::texts::startOtherUser));
        EXPECT_THAT(said, HasSubstr(socket ? "price-updater: start: the single-copy socket "
                                           : "price-updater: start: the single-copy lock "));
        EXPECT_THAT(said, HasSubstr("it is not taken over, and this copy ends"));
        struct stat status {};
        ASSERT_EQ(::lstat(made.c_str(), &status), 0) << "it was removed";
        EXPECT_EQ(status.st_uid, other().uid);
        fs::remove(made);
    }
}

// The user's cache folder is one that others can write (XDG_CACHE_HOME in a shared place), and
// another user made the program's folder in it first, with a workbook of theirs: the folder is
// refused, so nothing is downloaded into it or read from it, and it is left as it is.
TEST_F(OtherUsersTest, AWorkbookFolderAnotherUserMadeFirstIsRefused) {
    const fs::path shared = sharedFolder("cache");
    ASSERT_TRUE(test_support::runAs(other(), [&] {
        std::error_code error;
        fs::create_directory(shared / "price-updater", error);
        fs::permissions(shared / "price-updater", fs::perms::all, error);
        test_support::writeFile(shared / "price-updater" / "R14Izi.xlsx", "theirs");
        return !error;
    }));
    EXPECT_TRUE(test_support::runAs(user(), [&] {
        ::setenv("XDG_CACHE_HOME", shared.c_str(), 1);
        return app::defaultLocalWorkbook().empty();
    })) << "the other user's folder was taken";
    EXPECT_EQ(fs::status(shared / "price-updater").permissions(), fs::perms::all);
    EXPECT_EQ(test_support::readFile(shared / "price-updater" / "R14Izi.xlsx"), "theirs");
}

}  // namespace
