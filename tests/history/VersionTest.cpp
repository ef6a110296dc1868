// `PROGRAM --version` of every program: its name and version on standard output, status 0, and
// nothing else done (the window's program opens no display and connects nowhere).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/Files.h"

namespace {

TEST(ProgramVersion, EveryProgramAnswersWithItsNameAndVersionAlone) {
    test_support::TemporaryFolder folder;
    for (const std::string program : {PRICE_UPDATER_PATH, PRICE_CHECK_PATH, PRICE_HISTORY_PATH}) {
        SCOPED_TRACE(program);
        const std::string name = std::filesystem::path(program).filename().string();
        const auto out = folder / "out.txt", err = folder / "err.txt";
        // No display and no platform plugin asked for: a window could not open.
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                                    program + "' --version >'" + out.string() + "' 2>'" +
                                    err.string() + "'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(test_support::readFile(out), name + " " + VERSION + "\n");
        EXPECT_EQ(test_support::readFile(err), "");
    }
}

}  // namespace
