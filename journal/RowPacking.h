// A batch's journal rows as one value: the journal keeps each batch in one row of its own, which
// costs a tenth of a row each.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "journal/Journal.h"

namespace journal {

// The rows' bytes, `written` left out (the batch keeps it).
std::string packRows(const std::vector<JournalRow>& rows);

// Appends the rows of `bytes`, each `written` as given. Throws JournalError when the bytes are
// not what packRows makes (a damaged file), naming the file.
void unpackRows(std::string_view bytes, bool written, const std::string& file,
                std::vector<JournalRow>& rows);

}  // namespace journal
