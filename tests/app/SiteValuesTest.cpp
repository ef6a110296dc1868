// Where the workbook is kept when the build fixes no local path: a private folder of the user's.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/SiteValues.h"
#include "tests/support/Files.h"

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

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
        ScopedVariable cacheVariable("XDG_CACHE_HOME", testCase.cacheHome.value_or(""));
        if (!testCase.cacheHome) ::unsetenv("XDG_CACHE_HOME");

        const fs::path workbook = defaultLocalWorkbook();
        EXPECT_EQ(workbook, testCase.expectedFolder / "R14Izi.xlsx");
        EXPECT_TRUE(fs::is_directory(testCase.expectedFolder));
        EXPECT_EQ(modeOf(testCase.expectedFolder), 0700u);
        EXPECT_FALSE(fs::exists(workbook));
    }
}

}  // namespace
