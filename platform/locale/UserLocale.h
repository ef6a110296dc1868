// The user's number, date and time conventions, as the text of spreadsheet values uses them.
#pragma once

#include <string>

namespace locale_info {

struct UserLocale {
    std::string decimalSeparator = ".";  // may be more than one byte
    std::string shortDateFormat;         // strftime-style
    std::string timeFormat;              // strftime-style
};

// The conventions of the user's locale (LC_ALL/LC_NUMERIC/LC_TIME of the environment), read once.
const UserLocale& userLocale();

}  // namespace locale_info
