// The zip layer: parts found without regard to case, handed up whole or in chunks, within caps.
#include <gtest/gtest.h>

#include "platform/xlsx/Workbook.h"
#include "platform/xlsx/Zip.h"
#include "tests/xlsx/Fixtures.h"

namespace xlsx::detail {
namespace {

// Rewrites the inflated size that the local header and the central directory announce for the
// only entry of a one-part archive.
std::string withAnnouncedSize(std::string zip, std::uint32_t size) {
    auto patch = [&](std::size_t at) {
        for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    };
    auto local = zip.find(std::string("PK\x03\x04", 4));
    auto central = zip.find(std::string("PK\x01\x02", 4));
    patch(local + 22);
    patch(central + 24);
    return zip;
}

TEST(ZipArchive, PartsByNameWithoutRegardToCaseWholeOrInChunks) {
    std::string big(300000, 'x');
    for (std::size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
    std::string bytes = testing::zipBytes({{"xl/Workbook.xml", "<w/>"}, {"xl/big.bin", big}});
    ZipArchive archive = ZipArchive::openBytes(bytes);
    EXPECT_TRUE(archive.contains("XL/WORKBOOK.XML"));
    EXPECT_FALSE(archive.contains("xl/other.xml"));
    EXPECT_EQ(archive.readPart("xl/workbook.xml"), "<w/>");
    std::string joined;
    int chunks = 0;
    archive.streamPart("xl/big.bin", [&](std::string_view chunk) {
        joined.append(chunk);
        ++chunks;
    });
    EXPECT_EQ(joined, big);
    EXPECT_GT(chunks, 1);
    EXPECT_THROW(archive.readPart("xl/other.xml"), WorkbookError);
}

TEST(ZipArchive, CapsOnSizeRatioAndWhatTheArchiveAnnounces) {
    const std::string spaces(2 << 20, ' ');
    const std::string bomb = testing::zipBytes({{"p", spaces}});
    const std::string modest = testing::zipBytes({{"p", std::string(4000, 'y')}});
    struct Case {
        const char* name;
        std::string bytes;
        ZipLimits limits;
        const char* message;
    } cases[] = {
        {"beyond the size cap", modest, {1 << 20, 1000, 250, 1 << 20}, "size limit"},
        {"beyond the ratio cap", bomb, {}, "ratio limit"},
        {"ratio cap only above its floor", modest, {1 << 20, 1 << 20, 1.5, 1 << 20}, nullptr},
        {"announced too small", withAnnouncedSize(modest, 100), {}, ""},
        {"announced too large", withAnnouncedSize(modest, 9000), {}, ""},
        {"encrypted", testing::zipBytes({{"p", "secret"}}, "password"), {}, "encrypted"},
    };
    for (const auto& c : cases) {
        ZipArchive archive = ZipArchive::openBytes(c.bytes, c.limits);
        if (c.limits.maxHeldPartSize < 4000) {  // a streamed part is held to its own cap
            EXPECT_NO_THROW(archive.streamPart("p", [](std::string_view) {})) << c.name;
        }
        if (c.message == nullptr) {
            EXPECT_NO_THROW(archive.readPart("p")) << c.name;
            continue;
        }
        try {
            archive.readPart("p");
            ADD_FAILURE() << c.name << ": no error";
        } catch (const WorkbookError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << c.name << ": " << error.what();
        }
    }
}

}  // namespace
}  // namespace xlsx::detail
