/*
 * Gives the arguments after the program's name as UTF-8. Windows hands argv over in the ANSI code
 * page, so there the wide command line is split and converted; elsewhere the bytes of argv are
 * taken as they are.
 */
#include "cli/Utf8Arguments.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

namespace cli {

#ifdef _WIN32
namespace {

std::string utf8Of(const wchar_t* wide) {
    // Length -1 makes the size include the NUL: 0 is a failure, 1 an empty text.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
    text.pop_back();  // the terminating NUL
    return text;
}

}  // namespace

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return {argv + (argc > 0 ? 1 : 0), argv + argc};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(utf8Of(wide[i]));
    ::LocalFree(wide);
    return arguments;
}
#else
std::vector<std::string> utf8Arguments(int argc, char** argv) {
    // An argc of 0 has no name to skip.
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}
#endif

}  // namespace cli
