// The demo's pharmacy: a material table at old prices and the vendor's price list with new ones.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace demo {

// Prices are held in hundredths so that the demo data is exact and the same on every run.
struct Material {
    std::string matnum;
    std::string name;
    std::string company;
    int price1Cents = 0;
    int salpCents = 0;
};

// One row of the vendor's worksheet. A row with an empty material number (a company heading, a
// blank line, the closing note) is one that the update run skips.
struct PriceRow {
    std::string matnumCell;  // as the vendor typed it, blanks included
    std::string name;
    std::string company;
    std::string pack;
    int price1Cents = 0;
    int salpCents = 0;
    bool hasPrices = false;
};

struct DemoData {
    std::vector<Material> materials;  // the database before the update run
    std::vector<PriceRow> priceList;  // the worksheet below its header row
};

class DemoDataError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The same data on every call with the same count; the demo's pharmacy has 300 materials.
DemoData makeDemoData(int materialCount = 300);

// Writes `mat00` into a new SQLite database at `path` (an existing file is replaced).
void writeDatabase(const std::vector<Material>& materials, const std::filesystem::path& path);

// Writes the price list as the vendor publishes it: a header row, then the rows.
void writeWorkbook(const std::vector<PriceRow>& priceList, const std::filesystem::path& path);

// Writes `matnum,price1,salp` for every row with a material number, the number trimmed.
void writeExpectedPrices(const std::vector<PriceRow>& priceList, const std::filesystem::path& path);

std::string centsText(int cents);

}  // namespace demo
