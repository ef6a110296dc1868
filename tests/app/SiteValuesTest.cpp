// Where the workbook is kept when the build fixes no local path: a private folder of the user's.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/SiteValues.h"
#include "tests/app/CapturedStandardError.h"
#include "tests/support/Environment.h"
#include "tests/support/Files.h"

namespace fs = std::filesystem;

namespace {

using test_support::ScopedVariable;

mode_t modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 0777;
}

TEST(SiteValuesTest, TheDefaultWorkbookLivesInAPrivateFolderOfTheUsersCache) {
    test_support::TemporaryFolder home;
    struct Case {
        const char* name;
        std::optional<std::string> cacheHome;
        fs::path expectedFolder;
    };
    const Case cases[] = {
        {"XDG_CACHE_HOME set", (home.path() / "xdg" / "cache").string(),
         home.path() / "xdg" / "cache" / "price-updater"},
        {"only HOME", std::nullopt, home.path() / ".cache" / "price-updater"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ScopedVariable homeVariable("HOME", home.path().string());
        ScopedVariable cacheVariable("XDG_CACHE_HOME", testCase.cacheHome);

        const fs::path workbook = app::defaultLocalWorkbook();
        EXPECT_EQ(workbook, testCase.expectedFolder / "R14Izi.xlsx");
        EXPECT_TRUE(fs::is_directory(testCase.expectedFolder));
        EXPECT_EQ(modeOf(testCase.expectedFolder), 0700u);
        EXPECT_FALSE(fs::exists(workbook));
    }
}

// A folder of ours that is already there is made private again; one that is not ours, or not a
// folder, is refused: no workbook path, so that the download fails with its message.
TEST(SiteValuesTest, AnExistingWorkbookFolderIsMadePrivateOrRefused) {
    test_support::TemporaryFolder home;
    const fs::path folder = home.path() / "price-updater";
    struct Case {
        const char* name;
        std::function<void()> make;
        bool accepted;
        mode_t modeAfter;
    };
    const Case cases[] = {
        {.name = "ours, open to all",
         .make = [&] { fs::create_directory(folder), ::chmod(folder.c_str(), 0777); },
         .accepted = true,
         .modeAfter = 0700},
        {.name = "ours, readable by the group",
         .make = [&] { fs::create_directory(folder), ::chmod(folder.c_str(), 0750); },
         .accepted = true,
         .modeAfter = 0700},
        {.name = "a link to a folder of ours",
         .make =
             [&] {
                 fs::create_directory(home.path() / "elsewhere");
                 ::chmod((home.path() / "elsewhere").c_str(), 0755);
                 fs::create_directory_symlink(home.path() / "elsewhere", folder);
             },
         .accepted = true,
         .modeAfter = 0700},
        {.name = "a file in its place",
         .make = [&] { test_support::writeFile(folder, "not a folder"); },
         .accepted = false,
         .modeAfter = 0600},
    };
    ScopedVariable cacheVariable("XDG_CACHE_HOME", home.path().string());
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        testCase.make();
        if (fs::is_regular_file(folder)) ::chmod(folder.c_str(), 0600);

        CapturedStandardError standardError;
        const fs::path workbook = app::defaultLocalWorkbook();

        EXPECT_EQ(workbook, testCase.accepted ? folder / "R14Izi.xlsx" : fs::path());
        EXPECT_EQ(standardError.text(),
                  testCase.accepted
                      ? ""
                      : "price-updater: download: the workbook folder " + folder.string() +
                            " is not a private folder of this user; nothing is "
                            "downloaded there\n");
        EXPECT_EQ(modeOf(folder), testCase.modeAfter);
        fs::remove_all(folder);
        fs::remove_all(home.path() / "elsewhere");
    }
}

TEST(SiteValuesTest, AWorkbookFolderOfAnotherUserIsRefusedAndLeftAsItIs) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    test_support::TemporaryFolder home;
    const fs::path folder = home.path() / "price-updater";
    fs::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    ScopedVariable cacheVariable("XDG_CACHE_HOME", home.path().string());

    CapturedStandardError standardError;
    EXPECT_EQ(app::defaultLocalWorkbook(), fs::path());
    EXPECT_EQ(modeOf(folder), 0755u);
    EXPECT_NE(standardError.text().find("the workbook folder " + folder.string() + " is not"),
              std::string::npos);
}

}  // namespace
