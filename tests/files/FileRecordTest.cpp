// A recorded file is read only while it is the file recorded and holds the bytes it held.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/files/FileRecord.h"
#include "tests/support/Files.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using test_support::readFile;
using test_support::writeFile;

namespace {

// The record of `file` as the download takes it: identity from an open descriptor, then digest.
files::FileRecord recordOf(const fs::path& file) {
    files::FileRecord record;
#ifdef _WIN32
    const int fd = ::_wopen(file.c_str(), _O_RDONLY | _O_BINARY);
#else
    const int fd = ::open(file.c_str(), O_RDONLY);
#endif
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(files::identifyOpenFile(fd, record.identity));
#ifdef _WIN32
    ::_close(fd);
#else
    ::close(fd);
#endif
    record.digest = files::digestFile(file);
    return record;
}

enum class Outcome { Read, Replaced, Unreadable };

TEST(FileRecordTest, ReadsTheRecordedBytesOrNone) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& file, const fs::path& other)> change;
        Outcome outcome;
    };
    const Case cases[] = {
        {.name = "untouched",
         .change = [](const fs::path&, const fs::path&) {},
         .outcome = Outcome::Read},
        {.name = "renamed away and back",
         .change =
             [](const fs::path& file, const fs::path& other) {
                 fs::rename(file, other.parent_path() / "aside");
                 fs::rename(other.parent_path() / "aside", file);
             },
         .outcome = Outcome::Read},
        {.name = "another file renamed into its place",
         .change = [](const fs::path& file, const fs::path& other) { fs::rename(other, file); },
         .outcome = Outcome::Replaced},
        {.name = "a copy of its own bytes in its place",
         .change =
             [](const fs::path& file, const fs::path& other) {
                 writeFile(other, readFile(file));
                 fs::rename(other, file);
             },
         .outcome = Outcome::Replaced},
        {.name = "the same size, other bytes",
         .change = [](const fs::path& file,
                      const fs::path&) { writeFile(file, "PK\3\4 other prices!!"); },
         .outcome = Outcome::Replaced},
        {.name = "bytes added",
         .change = [](const fs::path& file,
                      const fs::path&) { writeFile(file, "PK\3\4 today's prices and more"); },
         .outcome = Outcome::Replaced},
        {.name = "cut short",
         .change = [](const fs::path& file, const fs::path&) { writeFile(file, "PK\3\4"); },
         .outcome = Outcome::Replaced},
        {.name = "gone",
         .change = [](const fs::path& file, const fs::path&) { fs::remove(file); },
         .outcome = Outcome::Unreadable},
#ifndef _WIN32
        {.name = "a link to the file itself",
         .change =
             [](const fs::path& file, const fs::path& other) {
                 fs::remove(other);
                 fs::rename(file, other);
                 fs::create_symlink(other, file);
             },
         .outcome = Outcome::Replaced},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TemporaryFolder folder;
        const fs::path file = folder / "R14Izi.xlsx";
        const fs::path other = folder / "other.xlsx";
        writeFile(file, "PK\3\4 today's prices");
        writeFile(other, "PK\3\4 another's prices");
        const files::FileRecord record = recordOf(file);
        c.change(file, other);
        switch (c.outcome) {
            case Outcome::Read:
                EXPECT_EQ(files::readRecordedFile(file, record), "PK\3\4 today's prices");
                break;
            case Outcome::Replaced:
                EXPECT_THROW(files::readRecordedFile(file, record), files::FileReplacedError);
                break;
            case Outcome::Unreadable:
                try {
                    files::readRecordedFile(file, record);
                    ADD_FAILURE() << "read";
                } catch (const files::FileReplacedError& error) {
                    ADD_FAILURE() << error.what();
                } catch (const std::runtime_error& error) {
                    EXPECT_EQ(std::string(error.what()).rfind(file.string() + ": ", 0), 0u);
                }
                break;
        }
    }
}

}  // namespace
