// Workbook fixtures made by code: a temporary folder and packages zipped from literal parts.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/Files.h"

namespace xlsx::testing {

using Parts = std::vector<std::pair<std::string, std::string>>;  // part name, bytes

using TempDir = test_support::TemporaryFolder;
using test_support::readFile;
using test_support::writeFile;

// Zips `parts` into `file`: deflated, or stored as they are with `store`; AES-encrypted with a
// non-empty `password`.
void writeZip(const std::filesystem::path& file, const Parts& parts,
              const std::string& password = {}, bool store = false);
std::string zipBytes(const Parts& parts, const std::string& password = {});

// The parts of a one-sheet workbook around a sheet's <sheetData> content, in the transitional
// namespace with no prefix. Empty shared strings or styles leave that part out.
Parts onePackage(const std::string& sheetData, const std::string& sharedStrings = {},
                 const std::string& styles = {}, const std::string& workbookPr = {});

// Wrappers of the usual parts' XML.
std::string sheetXml(const std::string& sheetData);
std::string sharedStringsXml(const std::vector<std::string>& items);  // each item's inner XML

}  // namespace xlsx::testing
