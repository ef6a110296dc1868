/*
 * Finds the user's data folder, makes a private folder in it and returns the journal's path there;
 * either step failing throws JournalError, and the database file itself is not created here.
 */
#include "journal/JournalFile.h"

#include "journal/Sqlite.h"
#include "platform/files/UserFolders.h"

namespace journal {

std::filesystem::path userJournalFile() {
    const std::filesystem::path data = files::userDataFolder();
    if (data.empty()) throw JournalError("the journal: the user's data folder is not known");
    const std::filesystem::path folder = data / "price-updater";
    if (!files::makePrivateFolder(folder)) {
        throw JournalError("the journal folder " + utf8Name(folder) +
                           " is not a private folder of this user, or cannot be made");
    }
    return folder / "history.sqlite";
}

}  // namespace journal
