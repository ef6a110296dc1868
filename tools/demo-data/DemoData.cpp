#include "tools/demo-data/DemoData.h"

#include <sqlite3.h>
#include <xlsxwriter.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>

#include "sheet/ValueText.h"

namespace demo {
namespace {

constexpr std::array<const char*, 30> kDrugs = {
    "باراسيتامول", "أموكسيسيلين",    "إيبوبروفين",     "ميتفورمين",    "أملوديبين",
    "أوميبرازول",  "أزيثروميسين",    "سيبروفلوكساسين", "ديكلوفيناك",   "لوراتادين",
    "سيتريزين",    "أتورفاستاتين",   "لوسارتان",       "بيسوبرولول",   "فيتامين سي",
    "فيتامين د",   "كلاريثرومايسين", "دومبيريدون",     "فاموتيدين",    "سالبوتامول",
    "بانتوبرازول", "ميترونيدازول",   "فلوكونازول",     "ليفوثيروكسين", "جليكلازيد",
    "إنالابريل",   "فوروسيميد",      "كاربامازيبين",   "سيتالوبرام",   "مونتيلوكاست"};
constexpr std::array<const char*, 6> kForms = {"أقراص", "كبسولات", "شراب", "حقن", "مرهم", "قطرة"};
constexpr std::array<const char*, 6> kPacks = {"علبة 20",   "علبة 30",    "زجاجة 100 مل",
                                               "5 أمبولات", "أنبوب 15 غ", "زجاجة 10 مل"};
constexpr std::array<const char*, 8> kStrengths = {"5 ملغ",   "10 ملغ",  "20 ملغ",  "50 ملغ",
                                                   "100 ملغ", "250 ملغ", "500 ملغ", "1 غ"};
constexpr std::array<const char*, 6> kCompanies = {
    "الحكمة للأدوية",  "دار الدواء",  "الجزيرة للصناعات الدوائية",
    "المتحدة للأدوية", "فارما الشرق", "ابن سينا فارما"};

// A fixed mixing function: the same index gives the same number everywhere.
std::uint32_t mix(std::uint32_t value) {
    value ^= value >> 16;
    value *= 0x7feb352dU;
    value ^= value >> 15;
    value *= 0x846ca68bU;
    value ^= value >> 16;
    return value;
}

int roundTo(int cents, int step) {
    return (cents + step / 2) / step * step;
}

Material makeMaterial(int index) {
    Material material;
    material.matnum = std::to_string(100000 + index * 13);
    const int form = (index / 30) % 6;
    material.name = std::string(kDrugs[index % 30]) + " " + kStrengths[(index / 30 + index) % 8] +
                    " " + kForms[form];
    material.company = kCompanies[index % 6];
    material.price1Cents = (static_cast<int>(mix(index) % 395) + 6) * 25;
    material.salpCents = roundTo(material.price1Cents * 5 / 4, 5);
    return material;
}

// The vendor raises most prices by 5 to 15 percent; every eleventh stays as it was.
PriceRow listedRow(const Material& material, int index) {
    PriceRow row{material.matnum, material.name, material.company, kPacks[(index / 30) % 6]};
    row.hasPrices = true;
    if (index % 11 == 0) {
        row.price1Cents = material.price1Cents;
        row.salpCents = material.salpCents;
    } else {
        const int percent = 105 + static_cast<int>(mix(index + 7919) % 11);
        row.price1Cents = roundTo(material.price1Cents * percent / 100, 25);
        if (row.price1Cents == material.price1Cents) row.price1Cents += 25;
        row.salpCents = roundTo(row.price1Cents * 5 / 4, 5);
    }
    return row;
}

PriceRow headingRow(const std::string& text) {
    PriceRow row;
    row.name = text;
    return row;
}

std::vector<PriceRow> makePriceList(const std::vector<Material>& materials) {
    std::vector<PriceRow> rows;
    for (std::size_t company = 0; company < kCompanies.size(); ++company) {
        rows.push_back(headingRow(kCompanies[company]));
        for (int index = 0; index < static_cast<int>(materials.size()); ++index) {
            if (index % 6 != static_cast<int>(company)) continue;
            if (index % 23 == 22) continue;  // no longer in the vendor's list
            PriceRow row = listedRow(materials[index], index);
            if (index % 97 == 5) row.matnumCell = " " + row.matnumCell + "  ";  // pasted blanks
            rows.push_back(row);
        }
        rows.push_back(PriceRow{});
    }
    PriceRow newProduct{"900001", "أوسيلتاميفير 75 ملغ كبسولات", kCompanies[0], "علبة 10"};
    newProduct.price1Cents = 4575;
    newProduct.salpCents = 5720;
    newProduct.hasPrices = true;
    rows.push_back(newProduct);
    rows.push_back(PriceRow{});
    rows.push_back(headingRow("الأسعار سارية من 14-2-2021 وتلغي كل ما قبلها"));
    return rows;
}

void checkSqlite(int result, sqlite3* database, const char* what) {
    if (result == SQLITE_OK || result == SQLITE_DONE || result == SQLITE_ROW) return;
    throw DemoDataError(std::string(what) + ": " + sqlite3_errmsg(database));
}

struct SqliteCloser {
    void operator()(sqlite3* database) const noexcept { sqlite3_close(database); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};

void checkXlsx(lxw_error result, const char* what) {
    if (result != LXW_NO_ERROR)
        throw DemoDataError(std::string(what) + ": " + lxw_strerror(result));
}

void writeHeader(lxw_worksheet* sheet, lxw_format* bold) {
    constexpr std::array<const char*, 6> kHeader = {"رقم المادة", "السعر",  "سعر البيع",
                                                    "اسم المادة", "الشركة", "العبوة"};
    constexpr std::array<double, 6> kWidths = {12, 10, 10, 34, 26, 14};
    for (lxw_col_t column = 0; column < kHeader.size(); ++column) {
        checkXlsx(worksheet_write_string(sheet, 0, column, kHeader[column], bold), "header");
        checkXlsx(worksheet_set_column(sheet, column, column, kWidths[column], nullptr), "width");
    }
}

void writeRow(lxw_worksheet* sheet, lxw_row_t at, const PriceRow& row, lxw_format* price) {
    if (!row.matnumCell.empty())
        checkXlsx(worksheet_write_string(sheet, at, 0, row.matnumCell.c_str(), nullptr), "cell");
    if (row.hasPrices) {
        checkXlsx(worksheet_write_number(sheet, at, 1, row.price1Cents / 100.0, price), "cell");
        checkXlsx(worksheet_write_number(sheet, at, 2, row.salpCents / 100.0, price), "cell");
    }
    const std::array<const std::string*, 3> texts = {&row.name, &row.company, &row.pack};
    for (lxw_col_t column = 3; column < 6; ++column) {
        const std::string& text = *texts[column - 3];
        if (!text.empty())
            checkXlsx(worksheet_write_string(sheet, at, column, text.c_str(), nullptr), "cell");
    }
}

}  // namespace

std::string centsText(int cents) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%02d", cents / 100, cents % 100);
    return text;
}

DemoData makeDemoData(int materialCount) {
    DemoData data;
    for (int index = 0; index < materialCount; ++index)
        data.materials.push_back(makeMaterial(index));
    data.priceList = makePriceList(data.materials);
    return data;
}

void writeDatabase(const std::vector<Material>& materials, const std::filesystem::path& path) {
    std::filesystem::remove(path);
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open(path.c_str(), &raw);
    std::unique_ptr<sqlite3, SqliteCloser> database(raw);
    checkSqlite(opened, raw, "opening the database");
    checkSqlite(sqlite3_exec(raw,
                             "create table mat00 (matnum text primary key, matname text not null,"
                             " company text, salp real, price1 real);"
                             "begin;",
                             nullptr, nullptr, nullptr),
                raw, "creating mat00");
    sqlite3_stmt* rawStatement = nullptr;
    checkSqlite(sqlite3_prepare_v2(raw,
                                   "insert into mat00 (matnum, matname, company, salp, price1)"
                                   " values (?, ?, ?, ?, ?)",
                                   -1, &rawStatement, nullptr),
                raw, "preparing the insert");
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> insert(rawStatement);
    for (const Material& material : materials) {
        sqlite3_bind_text(rawStatement, 1, material.matnum.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(rawStatement, 2, material.name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(rawStatement, 3, material.company.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(rawStatement, 4, material.salpCents / 100.0);
        sqlite3_bind_double(rawStatement, 5, material.price1Cents / 100.0);
        checkSqlite(sqlite3_step(rawStatement), raw, "inserting a material");
        sqlite3_reset(rawStatement);
    }
    checkSqlite(sqlite3_exec(raw, "commit;", nullptr, nullptr, nullptr), raw, "committing");
}

void writeWorkbook(const std::vector<PriceRow>& priceList, const std::filesystem::path& path) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_FALSE;
    lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
    if (workbook == nullptr) throw DemoDataError("cannot create " + path.string());
    lxw_doc_properties properties{};
    properties.title = const_cast<char*>("قائمة الأسعار");
    properties.author = const_cast<char*>("VORA");
    properties.created = 1613260800;  // 14 Feb 2021: the same bytes on every run
    workbook_set_properties(workbook, &properties);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "الأسعار");
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);
    lxw_format* price = workbook_add_format(workbook);
    format_set_num_format(price, "0.00");
    if (sheet == nullptr || bold == nullptr || price == nullptr) {
        workbook_close(workbook);
        throw DemoDataError("cannot build the worksheet");
    }
    writeHeader(sheet, bold);
    lxw_row_t at = 1;
    for (const PriceRow& row : priceList) writeRow(sheet, at++, row, price);
    checkXlsx(workbook_close(workbook), "writing the workbook");
}

void writeExpectedPrices(const std::vector<PriceRow>& priceList,
                         const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "matnum,price1,salp\n";
    for (const PriceRow& row : priceList) {
        const std::string matnum(sheet::trimControls(row.matnumCell));
        if (matnum.empty()) continue;
        out << matnum << ',' << centsText(row.price1Cents) << ',' << centsText(row.salpCents)
            << '\n';
    }
    if (!out.flush()) throw DemoDataError("cannot write " + path.string());
}

}  // namespace demo
