#include "tests/support/TestNames.h"

namespace test_support {
namespace {

bool isLetterOrDigit(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string wordFor(unsigned char c) {
    switch (c) {
        case ' ':
            return "space";
        case '.':
            return "dot";
        case ',':
            return "comma";
        case '-':
            return "minus";
        case '+':
            return "plus";
        case '_':
            return "underscore";
        case '\t':
            return "tab";
        case '\n':
            return "lf";
        case '\r':
            return "cr";
        case '\0':
            return "nul";
        default:
            break;
    }
    const char* const digits = "0123456789ABCDEF";
    return std::string{'x', digits[c >> 4], digits[c & 0xF]};
}

}  // namespace

std::string testNameOf(std::string_view text) {
    constexpr std::size_t kLongest = 40;
    if (text.empty()) return "empty";
    std::string name;
    bool inRun = false;  // the last thing added was a letter or digit
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        if (isLetterOrDigit(c)) {
            if (!name.empty() && !inRun) name += '_';
            name += static_cast<char>(c);
            inRun = true;
        } else {
            if (!name.empty()) name += '_';
            name += wordFor(c);
            inRun = false;
        }
        if (name.size() > kLongest) {
            name.resize(kLongest);
            return name + "_etc";
        }
    }
    return name;
}

}  // namespace test_support
