// Where the workbook is kept on Windows when the build fixes no local path: a folder of the
// user's local application data, which a standard user may write.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/SiteValues.h"
#include "tests/app/CapturedStandardError.h"
#include "tests/support/Files.h"

namespace fs = std::filesystem;

namespace {

fs::path localAppData() {
    const wchar_t* folder = _wgetenv(L"LOCALAPPDATA");
    return folder != nullptr ? fs::path(folder) : fs::path();
}

// One test, as the cases share the user's one folder and ctest runs tests side by side.
TEST(SiteValuesTest, TheDefaultWorkbookLivesInTheUsersLocalApplicationData) {
    ASSERT_FALSE(localAppData().empty()) << "LOCALAPPDATA is not set";
    const fs::path folder = localAppData() / "price-updater";
    std::error_code ignored;
    fs::remove(folder / "R14Izi.xlsx", ignored);
    fs::remove(folder, ignored);  // only when empty
    for (const char* start : {"folder missing", "folder there"}) {
        SCOPED_TRACE(start);
        const fs::path workbook = app::defaultLocalWorkbook();
        EXPECT_TRUE(fs::equivalent(workbook.parent_path(), folder)) << workbook;
        EXPECT_EQ(workbook.filename(), "R14Izi.xlsx");
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_FALSE(fs::exists(workbook));
    }

    fs::remove(folder, ignored);
    if (fs::exists(folder)) GTEST_SKIP() << folder << " holds files of a running copy";
    test_support::writeFile(folder, "not a folder");
    {
        SCOPED_TRACE("a file in place of the folder");
        CapturedStandardError standardError;
        EXPECT_EQ(app::defaultLocalWorkbook(), fs::path());
        EXPECT_NE(standardError.text().find("the workbook folder " + folder.string() + " is not"),
                  std::string::npos);
        EXPECT_TRUE(fs::is_regular_file(folder));
    }
    fs::remove(folder);
}

}  // namespace
