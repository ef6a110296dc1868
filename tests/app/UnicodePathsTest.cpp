// A site's local workbook in a folder of any letters (Arabic, spaces, a long path) is the path
// its text names, on every platform, and the single-copy lock for it is taken.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/SingleInstance.h"
#include "app/SiteValues.h"
#include "platform/files/Utf8Path.h"
#include "tests/support/Files.h"

namespace {

using app::SingleInstance;
using app::SiteValues;

std::string longFolders() {
    std::string folders;
    for (int i = 0; i < 5; ++i) folders += "أسعار الأدوية " + std::to_string(i) + "/";
    return folders;
}

TEST(UnicodePaths, TheLocalWorkbookIsWhereItsTextSaysAndItsLockIsTaken) {
    const test_support::TemporaryFolder temporary;
    const std::string base = files::utf8Text(temporary.path());
    const struct {
        const char* name;
        std::string folders;  // below the temporary folder, UTF-8
    } cases[] = {
        {.name = "Arabic and a space", .folders = "أسعار الأدوية/"},
        {.name = "Latin with spaces", .folders = "Price lists/2025 prices/"},
        {.name = "long", .folders = longFolders()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = base + "/" + c.folders + "R14Izi.xlsx";
        const SiteValues site =
            app::siteValuesOf("Driver={SQLite3};Database=x", "https://h/x.xlsx", text, "");
        EXPECT_EQ(files::utf8Text(site.localWorkbook), text);
        std::filesystem::create_directories(site.localWorkbook.parent_path());
        EXPECT_TRUE(std::filesystem::exists(files::pathFromUtf8(base + "/" + c.folders)));

        SingleInstance instance(site.localWorkbook);
        ASSERT_EQ(instance.claim(), SingleInstance::Claim::Run);
        EXPECT_TRUE(instance.holdsLock());
        EXPECT_TRUE(std::filesystem::exists(instance.lockFile()));
    }
}

}  // namespace
