// The failure line that both programs write to standard error for support: one line per failure,
// naming the program and the stage, with the cause in words. Secrets are blanked out of it and
// control characters escaped, so that it is safe to paste and always one line.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace db {
class DbError;
}

namespace diagnostics {

// `text` with each password of `connectionText` blanked to "***" where it stands as a whole
// value: the value of a `Pwd=` or `Password=` attribute that the text repeats, and, for passwords
// of four characters or more, every occurrence that is a whole token (bounded by blanks, quotes,
// brackets or the separators of a connection string). No other part of a word is altered.
std::string blankPasswords(std::string_view text, std::string_view connectionText);

// `address` with the credentials of its authority ("https://user:password@host/...") blanked to
// "***" ("https://***@host/..."): the workbook's address as the journal keeps it and as
// price-history prints it. Any other text is returned as it is.
std::string blankAddressCredentials(std::string_view address);

// "<summary of the connection text>: SQLSTATE <state>: <driver's text>", for a database
// failure; the caller blanks the passwords with the rest of its line.
std::string databaseCause(std::string_view connectionText, const db::DbError& error);

// "<program>: <stage>: <detail>" and a line end. A run of line breaks in `detail` becomes one
// blank, other controls escaped as text::escapeControls does; the passwords of `connectionText` are
// blanked.
std::string failureLine(std::string_view program, std::string_view stage, std::string_view detail,
                        std::string_view connectionText = {});

// Writes `line` to `out` in one piece and flushes. Never throws: a failing stream drops it.
void writeLine(std::ostream& out, std::string_view line) noexcept;

}  // namespace diagnostics
