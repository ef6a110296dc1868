// What the user is told of each step's end, and the diagnostic line support reads of it.
#pragma once

#include <exception>
#include <string_view>

#include "app/Jobs.h"

namespace app {

// The message for a connection that failed (none when it opened), its line written.
const char* connectOutcome(const std::exception_ptr& failure, std::string_view connectionText);

// The message for a download that failed (none when the workbook is there), its line written.
const char* downloadOutcome(const DownloadResult& result);

// The message for the end of a run, and the line of a run that did not complete.
const char* runOutcome(const UpdateResult& result, std::string_view connectionText);

}  // namespace app
