// Where the user's journal lives.
#pragma once

#include <filesystem>

namespace journal {

// The user's journal file: price-updater/history.sqlite in the user's data folder
// ($XDG_DATA_HOME or ~/.local/share on Linux, %LOCALAPPDATA% on Windows), whose price-updater
// folder is made private to the user (mode 0700 on Linux). Throws JournalError when that folder
// is not a folder of this user's or cannot be made.
std::filesystem::path userJournalFile();

}  // namespace journal
