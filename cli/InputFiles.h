// The files a user names to the programs: what is wrong with one, and the connection text that
// may come from a file or the environment instead of the command line, where every user's `ps`
// would show it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace cli {

// What is wrong with `file` as one to read, in words that follow its name: "no such file", "is a
// folder, not a file", "no permission to read it"; empty when it can be read.
std::string whyUnreadable(const std::filesystem::path& file);

// `file`'s name in UTF-8, for messages.
std::string fileName(const std::filesystem::path& file);

// The environment variable that may hold the connection text.
inline constexpr std::string_view kConnectionVariable = "PRICE_UPDATER_CONNECTION";

// The connection text a program uses: `option` (--connection TEXT) when given, else the first line
// of `file` (--connection-file FILE), else the environment variable when it is set and not empty,
// else `builtIn`. The file must be the user's own and private to the user (on Linux: owned by
// the user, no access for group or others), as it holds a password. Throws std::runtime_error
// naming the file and what is wrong with it.
std::string connectionText(const std::optional<std::string>& option,
                           const std::optional<std::string>& file, std::string_view builtIn);

}  // namespace cli
