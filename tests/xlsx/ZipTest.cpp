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

// Bytes that deflate compresses little, as a large part's would be.
std::string noise(std::size_t size) {
    std::string bytes(size, ' ');
    std::uint32_t state = 12345;
    for (char& c : bytes) c = static_cast<char>('a' + (state = state * 1103515245 + 12345) % 26);
    return bytes;
}

// A part of a megabyte or more is inflated ahead on a thread of its own, a smaller one in place;
// either way its chunks come in order, and a sink that stops part-way ends the inflation.
TEST(ZipArchive, PartsByNameWithoutRegardToCaseWholeOrInChunks) {
    for (const std::size_t size : {300000u, 5u << 20}) {
        const std::string big = noise(size);
        std::string bytes = testing::zipBytes({{"xl/Workbook.xml", "<w/>"}, {"xl/big.bin", big}});
        ZipArchive archive = ZipArchive::openBytes(bytes);
        EXPECT_TRUE(archive.contains("XL/WORKBOOK.XML"));
        EXPECT_FALSE(archive.contains("xl/other.xml"));
        EXPECT_EQ(archive.readPart("xl/workbook.xml"), "<w/>");
        std::string joined;
        int chunks = 0;
        archive.streamPart("xl/big.bin", 8 << 20, [&](std::string_view chunk) {
            joined.append(chunk);
            ++chunks;
        });
        EXPECT_EQ(joined, big) << size;
        EXPECT_GT(chunks, 1) << size;
        EXPECT_THROW(archive.readPart("xl/other.xml"), WorkbookError);
        int taken = 0;
        EXPECT_THROW(archive.streamPart("xl/big.bin", 8 << 20,
                                        [&](std::string_view) {
                                            if (++taken == 2) throw std::runtime_error("enough");
                                        }),
                     std::runtime_error);
        EXPECT_EQ(taken, 2) << size;
        EXPECT_EQ(archive.readPart("xl/workbook.xml"), "<w/>") << "after a stop, " << size;
    }
}

// The compressed size of entry `name`, as both headers announce it.
std::string withAnnouncedCompressedSize(std::string zip, const std::string& name,
                                        std::uint32_t size) {
    auto patch = [&](std::size_t at) {
        for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    };
    for (std::size_t at = 0; (at = zip.find("PK", at)) != std::string::npos; at += 2) {
        const bool local = zip.compare(at, 4, "PK\x03\x04") == 0;
        const bool central = zip.compare(at, 4, "PK\x01\x02") == 0;
        const std::size_t nameAt = at + (local ? 30 : 46);
        if ((local || central) && zip.compare(nameAt, name.size(), name) == 0)
            patch(at + (local ? 18 : 20));
    }
    return zip;
}

// Parts that claim more compressed bytes than they have are held to what the file holds: two
// bombs that each claim the whole file inflate more than the file's size allows.
TEST(ZipArchive, TheRatioCountsBytesInflatedAgainstTheFileNotItsClaims) {
    std::string noise(20000, ' ');
    for (auto& c : noise) c = static_cast<char>(std::rand() % 256);
    const std::string spaces(2 << 20, ' ');
    std::string zip = testing::zipBytes({{"p1", spaces}, {"p2", spaces}, {"pad", noise}});
    zip = withAnnouncedCompressedSize(zip, "p1", 20000);
    zip = withAnnouncedCompressedSize(zip, "p2", 20000);
    ZipArchive archive = ZipArchive::openBytes(zip, {.maxRatio = 120});
    EXPECT_NO_THROW(archive.readPart("p1"));
    try {
        archive.readPart("p2");
        ADD_FAILURE() << "no error";
    } catch (const WorkbookError& error) {
        EXPECT_STREQ(error.what(),
                     "p2: the workbook inflates beyond the ratio limit (a zip bomb?)");
    }
}

TEST(ZipArchive, CapsOnSizeRatioAndWhatTheArchiveAnnounces) {
    const std::string spaces(2 << 20, ' ');
    const std::string bomb = testing::zipBytes({{"p", spaces}});
    const std::string modest = testing::zipBytes({{"p", std::string(4000, 'y')}});
    const std::string large = testing::zipBytes({{"p", noise(3 << 20)}});  // inflated ahead
    struct Case {
        const char* name;
        std::string bytes;
        ReadLimits limits;
        const char* message;  // nullptr: the part reads
    } cases[] = {
        {"beyond the size cap", modest, {.maxPartBytes = 1000}, "size limit"},
        {"beyond the ratio cap", bomb, {}, "ratio limit"},
        {"ratio cap only above its floor", modest, {.maxRatio = 1.5}, nullptr},
        {"announced too small", withAnnouncedSize(modest, 100), {}, "announced size"},
        {"announced too large", withAnnouncedSize(modest, 9000), {}, "cut short"},
        {"large, announced too small", withAnnouncedSize(large, 2 << 20), {}, "announced size"},
        {"large, announced too large", withAnnouncedSize(large, 4 << 20), {}, "cut short"},
        {"large, beyond the size cap as inflated",
         withAnnouncedSize(large, 2 << 20),
         {.maxPartBytes = (2 << 20) + 1000},
         "size limit"},
        {"encrypted", testing::zipBytes({{"p", "secret"}}, "password"), {}, "encrypted"},
    };
    for (const auto& c : cases) {
        ZipArchive archive = ZipArchive::openBytes(c.bytes, c.limits);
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

// The writer refuses a name it holds already: the second entry is written under a stand-in of the
// same length, renamed in the headers afterwards.
std::string withTwoEntries(const std::string& first, const std::string& second) {
    const std::string standIn(second.size(), '#');
    std::string zip = testing::zipBytes({{first, "<a/>"}, {standIn, "<b/>"}});
    for (auto at = zip.find(standIn); at != std::string::npos; at = zip.find(standIn, at))
        zip.replace(at, standIn.size(), second);
    return zip;
}

TEST(ZipArchive, RefusesTwoEntriesOfOneNameCaseIgnored) {
    for (const char* second : {"xl/workbook.xml", "XL/Workbook.XML"}) {
        try {
            ZipArchive::openBytes(withTwoEntries("xl/workbook.xml", second));
            ADD_FAILURE() << second << ": opened";
        } catch (const WorkbookError& error) {
            EXPECT_STREQ(error.what(),
                         ("the package holds two entries named " + std::string(second)).c_str());
        }
    }
}

// The zip with `comment` as its comment: its end record is the last 22 bytes of a zip without one.
std::string withComment(std::string zip, const std::string& comment) {
    zip[zip.size() - 2] = static_cast<char>(comment.size() & 0xFF);
    zip[zip.size() - 1] = static_cast<char>(comment.size() >> 8);
    return zip + comment;
}

TEST(ZipArchive, RefusesAmbiguousPackagesFromBytesAndFiles) {
    const std::string zip = testing::zipBytes({{"xl/a.xml", "<a/>"}, {"xl/b.xml", "<b/>"}});
    const std::string endRecord = zip.substr(zip.size() - 22);
    std::string otherLocalName = zip;
    otherLocalName.replace(zip.find("xl/a.xml"), 8, "xl/c.xml");  // the local header comes first
    struct Case {
        const char* name;
        std::string bytes;
        const char* failure;  // the start of the message; nullptr: the package opens
    } cases[] = {
        {.name = "a local header names another part",
         .bytes = otherLocalName,
         .failure = "the package is ambiguous: a local header differs from the central directory"},
        {.name = "a second end record inside the comment",
         .bytes = withComment(zip, endRecord),
         .failure = "the package's comment holds a second end record"},
        {.name = "a second end record amid the comment",
         .bytes = withComment(zip, "made by " + endRecord + " a writer"),
         .failure = "the package's comment holds a second end record"},
        {.name = "a comment alone",
         .bytes = withComment(zip, "made by a writer"),
         .failure = nullptr},
    };
    testing::TempDir dir;
    for (const auto& c : cases) {
        testing::writeFile(dir / "package.zip", c.bytes);
        for (const bool fromFile : {false, true}) {
            try {
                if (fromFile)
                    ZipArchive::openFile(dir / "package.zip");
                else
                    ZipArchive::openBytes(c.bytes);
                EXPECT_EQ(c.failure, nullptr) << c.name << ": opened";
            } catch (const WorkbookError& error) {
                ASSERT_NE(c.failure, nullptr) << c.name << ": " << error.what();
                EXPECT_TRUE(std::string_view(error.what()).starts_with(c.failure))
                    << c.name << ": " << error.what();
            }
        }
    }
}

}  // namespace
}  // namespace xlsx::detail
