// Replays the fuzz target's seed corpus through the reader, without libFuzzer.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/xlsx/Parts.h"
#include "tests/xlsx/Fixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

TEST(FuzzSeeds, EverySeedReadsOrFailsWithAWorkbookError) {
    std::size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(XLSX_FUZZ_SEEDS)) {
        const std::string bytes = xlsx::testing::readFile(entry.path());
        const std::string name = entry.path().filename().string();
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        if (name.starts_with("valid-")) {
            EXPECT_NO_THROW(xlsx::detail::readFirstWorksheetFromBytes(bytes)) << name;
        }
        ++seeds;
    }
    EXPECT_GT(seeds, 0u) << "no seeds in " << XLSX_FUZZ_SEEDS;
}

}  // namespace
