// A failure of loading the price table that is not the workbook reader's: a value that has no text.
#pragma once

#include <stdexcept>

namespace sheet {

class SheetError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace sheet
