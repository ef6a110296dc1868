// The console programs as processes, given paths of any letters on their command line (Arabic,
// spaces, a long path): the workbook, the database of --connection and the journal of --journal
// are the files those texts name. On Windows the arguments go in as the wide command line that a
// console passes, which the ANSI code page cannot hold.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

#include "journal/Journal.h"
#include "platform/files/Utf8Path.h"
#include "tests/support/Files.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Workbook.h"

namespace {

// How one program ended and what it wrote to standard output, read back from a file once it has
// finished. Standard error is not captured.
struct ProgramRun {
    int status = -1;
    std::string out;
};

#ifdef _WIN32
std::wstring wide(const std::string& utf8) {
    // The first call only measures, the second converts. The length is passed explicitly, so no
    // terminating NUL is counted, and empty text, such as an empty --connection, gives an empty
    // string.
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), size);
    return text;
}

// Through cmd.exe, as a user types it: each argument in double quotes.
ProgramRun run(const char* program, const std::vector<std::string>& arguments,
               const std::filesystem::path& out) {
    // cmd.exe strips the outermost pair of quotes, so the whole command gets one more: ""prog" "a"
    // >"out"" is run as "prog" "a" >"out".
    std::wstring command = L"\"\"" + std::filesystem::path(program).wstring() + L"\"";
    for (const std::string& argument : arguments) command += L" \"" + wide(argument) + L"\"";
    command += L" >\"" + out.wstring() + L"\"\"";
    const int status = _wsystem(command.c_str());
    return {status, test_support::readFile(out)};
}
#else
// Single quotes keep the shell from interpreting anything inside them. A quote in the text closes
// the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. Empty text becomes
// '' and so still counts as an argument.
std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

ProgramRun run(const char* program, const std::vector<std::string>& arguments,
               const std::filesystem::path& out) {
    std::string command = quoted(program);
    for (const std::string& argument : arguments) command += " " + quoted(argument);
    command += " >" + quoted(out.string());
    // The shell truncates the output file on each run, so one file can serve several runs in turn.
    const int status = std::system(command.c_str());
    // On POSIX, system returns a wait status that has to be decoded; -1 marks a shell that did not
    // exit normally.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test_support::readFile(out)};
}
#endif

// Five nested folders of 17 characters each with their slash, 85 in all, added to the temporary
// folder's own path.
std::string longFolders() {
    std::string folders;
    for (int i = 0; i < 5; ++i) folders += "أسعار الموردين " + std::to_string(i) + "/";
    return folders;
}

TEST(UnicodeArguments, EveryPathOnTheCommandLineIsTheFileItNames) {
    const test_support::TemporaryFolder temporary;
    const struct {
        const char* name;
        std::string folders;  // below the temporary folder, UTF-8
    } cases[] = {
        {.name = "Arabic and a space", .folders = "صيدلية الشفاء/"},
        {.name = "Latin with spaces", .folders = "Price lists/2025 prices/"},
        {.name = "long", .folders = longFolders()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder names are UTF-8 and are converted explicitly, because on Windows a path built
        // from a plain string goes through the ANSI code page.
        const std::filesystem::path folder = temporary.path() / files::pathFromUtf8(c.folders);
        std::filesystem::create_directories(folder);
        // Made under plain names, then moved: the files are the programs' to find.
        test_support::writeWorkbook(temporary / "made.xlsx", test_support::generatedSheet(3));
        std::filesystem::rename(temporary / "made.xlsx", folder / "R14Izi.xlsx");
        test_support::writeFile(folder / "pharmacy.sqlite", "");
        {
            // The enclosing block destroys the journal before price history opens the same file as
            // another process.
            journal::Journal journal(folder / "history.sqlite");
            const std::int64_t id =
                journal.beginRun({.workbook = "https://prices.example/R14Izi.xlsx"});
            journal.endRun(id, {.outcome = journal::RunOutcome::Completed});
        }
        const std::string workbook = files::utf8Text(folder / "R14Izi.xlsx");
        const auto out = temporary / "out.txt";

        // The empty connection text makes this run test the workbook's path alone; the three rows
        // read are the three generated above.
        ProgramRun check = run(PRICE_CHECK_PATH, {"--connection", "", workbook}, out);
        EXPECT_EQ(check.status, 0) << check.out;
        EXPECT_NE(check.out.find("rows read: 3"), std::string::npos) << check.out;

        const std::string connection =
            "Driver={SQLite3};Database=" + test_support::driverPath(folder / "pharmacy.sqlite");
        // The table is created only in the database at this path. A check that opened some other
        // file would find no mat00 there to compare with.
        db::Connection setup;
        setup.open(connection);
        db::Query create(setup);
        create.setSql(
            "create table mat00 (matnum varchar(40), price1 double precision, "
            "salp double precision)");
        create.execute();
        // Closed before the check opens the same database from its own process.
        setup.close();
        check = run(PRICE_CHECK_PATH, {"--connection", connection, workbook}, out);
        EXPECT_EQ(check.status, 0) << check.out;
        EXPECT_NE(check.out.find("rows read: 3"), std::string::npos) << check.out;
        // Reading the rows also succeeds without a database, so only the absence of this text
        // shows that the named one was used.
        EXPECT_EQ(check.out.find("not compared"), std::string::npos) << check.out;

        const std::string journalFile = files::utf8Text(folder / "history.sqlite");
        const ProgramRun history = run(PRICE_HISTORY_PATH, {"list", "--journal", journalFile}, out);
        EXPECT_EQ(history.status, 0) << history.out;
        // The host name comes from the run recorded above, so finding it shows that the listing
        // read this very journal.
        EXPECT_NE(history.out.find("prices.example"), std::string::npos) << history.out;
    }
}

}  // namespace
