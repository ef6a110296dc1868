// Names of parameterised test cases made from the text a case is about.
#pragma once

#include <string>
#include <string_view>

namespace test_support {

// `text` as a test name: runs of ASCII letters and digits as they are, every other byte as a
// word ("space", "dot", "minus", "tab", "xC2", ...), joined by '_'; "empty" for no text. A long
// name is cut after 40 characters and ends in "_etc".
std::string testNameOf(std::string_view text);

}  // namespace test_support
