// The user's own folders, where the programs keep their files.
#pragma once

#include <filesystem>

namespace files {

// The folder for files a program may lose: $XDG_CACHE_HOME or ~/.cache on Linux, the local
// application data folder on Windows. Empty when the platform cannot say.
std::filesystem::path userCacheFolder();
// The folder for files a program keeps: $XDG_DATA_HOME or ~/.local/share on Linux, the local
// application data folder on Windows. Empty when the platform cannot say.
std::filesystem::path userDataFolder();

// Makes `folder` (and what is missing above it) private to this user: on Linux mode 0700, an
// existing folder of this user's set back to it; on Windows a folder in the user's own profile
// takes its access rights. False when `folder` is not a folder of this user's, or cannot be made.
bool makePrivateFolder(const std::filesystem::path& folder);

// True when users other than this one (and the administrator) may create, rename or remove files
// in `folder`: on Linux a folder with write permission for its group or others, or of another
// owner; on Windows one whose access list lets Everyone, Users, Authenticated Users or
// Interactive add or delete files in it (as C:\Users\Public's does).
bool othersCanWrite(const std::filesystem::path& folder);

}  // namespace files
