// The programs' output code page: UTF-8 for a console while the program runs, the console's own
// again after it; a pipe is left alone.
#include <gtest/gtest.h>

#include "cli/ConsoleOutput.h"

namespace {

TEST(ConsoleOutputTest, AConsoleTakesUtf8WhileTheProgramRunsAndAPipeIsLeftAlone) {
    if (::GetConsoleWindow() == nullptr && !::AllocConsole()) GTEST_SKIP() << "no console here";
    const HANDLE console =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(console, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(::SetConsoleOutputCP(437));
    {
        const cli::Utf8ConsoleOutput utf8(console);
        EXPECT_EQ(::GetConsoleOutputCP(), UINT{CP_UTF8});
    }
    EXPECT_EQ(::GetConsoleOutputCP(), 437u);

    HANDLE read = nullptr, write = nullptr;
    ASSERT_TRUE(::CreatePipe(&read, &write, nullptr, 0));
    {
        const cli::Utf8ConsoleOutput pipe(write);
        EXPECT_EQ(::GetConsoleOutputCP(), 437u);
    }
    ::CloseHandle(read);
    ::CloseHandle(write);
    ::CloseHandle(console);
}

}  // namespace
