// `price-updater --help` and `--version` as a process, without a display: the answer on standard
// output, status 0, no window opened and nothing connected; every other argument is ignored.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/support/Files.h"

namespace {

struct Answer {
    int status = -1;
    std::string out;
    std::string err;
};

Answer run(const std::string& arguments) {
    test_support::TemporaryFolder folder;
    const auto out = folder / "out.txt", err = folder / "err.txt";
    // No display and no platform plugin asked for: a window could not open.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                                std::string(PRICE_UPDATER_PATH) + "' " + arguments + " >'" +
                                out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test_support::readFile(out),
            test_support::readFile(err)};
}

TEST(CommandLine, HelpAndVersionAnswerWithoutADisplay) {
    const std::string version = "price-updater " VERSION "\n";
    const struct {
        const char* arguments;
        std::string start;  // of standard output
    } cases[] = {
        {.arguments = "--help", .start = "Usage: price-updater [--help | --version]\n"},
        {.arguments = "--version", .start = version},
        {.arguments = "--help --version", .start = "Usage: price-updater"},
        {.arguments = "--ignored 'C:\\a b' --version --help", .start = version},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Answer answer = run(c.arguments);
        EXPECT_EQ(answer.status, 0);
        EXPECT_EQ(answer.out.substr(0, c.start.size()), c.start);
        EXPECT_EQ(answer.err, "");
    }
    EXPECT_EQ(run("--version").out, version);
    // The help names what the program reads, and fits a terminal of 80 columns.
    const std::string help = run("--help").out;
    EXPECT_NE(help.find("no other argument is read"), std::string::npos) << help;
    for (std::size_t start = 0, end; (end = help.find('\n', start)) != std::string::npos;
         start = end + 1) {
        EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
    }
}

}  // namespace
