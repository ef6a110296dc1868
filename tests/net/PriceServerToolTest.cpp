#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/net/Download.h"
#include "tests/support/Files.h"

namespace fs = std::filesystem;
using test_support::readFile;
using test_support::TemporaryFolder;
using test_support::writeFile;

namespace {

// Runs the program with `arguments`, its standard output readable line by line.
class Child {
  public:
    explicit Child(std::vector<std::string> arguments) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        arguments.insert(arguments.begin(), PRICE_SERVER_PROGRAM);
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int rc =
            posix_spawn(&pid_, PRICE_SERVER_PROGRAM, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        output_ = fdopen(pipeFds[0], "r");
        if (rc != 0) pid_ = -1;
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            finish();
        }
        if (output_ != nullptr) fclose(output_);
    }
    std::string readLine() {
        char line[256];
        return fgets(line, sizeof line, output_) != nullptr ? line : "";
    }
    int stop(int signal) {
        kill(pid_, signal);
        return finish();
    }
    int finish() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

  private:
    pid_t pid_ = -1;
    FILE* output_ = nullptr;
};

TEST(PriceServerTool, ServesOneFileUntilTerminated) {
    TemporaryFolder folder;
    const fs::path certificates = folder.path() / "certificates";
    {
        Child make({"--make-certificate", certificates.string()});
        EXPECT_EQ(make.readLine(), (certificates / "ca.pem").string() + "\n");
        EXPECT_EQ(make.finish(), 0);
    }
    const fs::path workbook = folder.path() / "served.xlsx";
    writeFile(workbook, std::string("PK\x03\x04 price list", 16));

    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        Child server({"--certificate", (certificates / "server.pem").string(), "--key",
                      (certificates / "server-key.pem").string(), "--serve",
                      "/upload/R14Izi-14-2-2021.xlsx", workbook.string()});
        const std::string line = server.readLine();
        ASSERT_EQ(line.rfind("listening ", 0), 0u) << line;
        const std::string url = "https://127.0.0.1:" + line.substr(10, line.size() - 11) +
                                "/upload/R14Izi-14-2-2021.xlsx";
        const fs::path target = folder.path() / "R14Izi.xlsx";
        ASSERT_EQ(net::downloadToFile(url, target, {(certificates / "ca.pem").string()}), 0);
        EXPECT_EQ(readFile(target), readFile(workbook));

        const int status = server.stop(signal);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

TEST(PriceServerTool, RefusesBadArguments) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--serve", "/x"},
        {"--certificate", "c.pem", "--key", "k.pem"},
        {"--certificate", "c.pem", "--key", "k.pem", "--serve", "/x", "f", "--port", "http"},
        {"--unknown", "1"},
    };
    for (const auto& arguments : cases) {
        std::string joined;
        for (const auto& argument : arguments) joined += argument + " ";
        SCOPED_TRACE(joined);
        Child child(arguments);
        const int status = child.finish();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    }
}

}  // namespace
