// The update run's cases: workbooks against known mat00 contents, with the messages a press of
// the button shows and what mat00 holds afterwards. Shared by the run's tests and the price
// check's, which must foresee the same ends.
#pragma once

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/Database.h"
#include "platform/locale/UserLocale.h"
#include "tests/support/TestDatabase.h"
#include "tests/update/PriceWorkbook.h"

namespace run_cases {

using price_workbook::Row;

inline const std::string kCompleted = "تمت عملية التحديث بنجاح";
inline const std::string kLoadFailed = "حدث خطأ بتحميل الاسعار من الموقع";
inline const std::string kStoppedPartWay =
    "لم يتم تحديث جميع الاسعار بطريقة صحيحة ..يرجى اعادة التحديث";

struct Material {
    std::string matnum;
    double salp;
    double price1;
    std::string name;
    bool operator==(const Material&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Material& m) {
    return out << "{" << m.matnum << ", salp " << m.salp << ", price1 " << m.price1 << ", "
               << m.name << "}";
}

struct RunCase {
    std::string name;
    std::vector<Row> sheet;
    std::optional<std::string> notAWorkbook;  // bytes served instead of a workbook
    std::vector<Material> before;
    std::vector<std::string> messages;  // one per press of the button
    std::vector<Material> after;
    std::string lockedKey;  // a second connection holds this material's row locked
};

inline std::ostream& operator<<(std::ostream& out, const RunCase& c) {
    return out << c.name;
}

// The texts of the user's locale, so that the cases read the same wherever they run.
inline std::string sep() {
    return locale_info::userLocale().decimalSeparator;
}
inline std::string price(const std::string& whole, const std::string& fraction) {
    return whole + sep() + fraction;
}

inline const Row kHeader{std::string("matnum"), std::string("price1"), std::string("salp"),
                         std::string("name")};
inline const std::string kUnicodeKey = "\xD8\xAF-5";  // an Arabic letter, a hyphen and a digit

inline std::vector<Material> stock() {
    return {{"M1", 1, 1, "Aspirin"},
            {"M2", 2, 2, "Bandage"},
            {"M3", 3, 3, "Cough syrup"},
            {"M4", 4, 4, "Drops"},
            {kUnicodeKey, 5, 5, "\xD8\xAF\xD9\x88\xD8\xA7\xD8\xA1"}};
}

inline std::vector<Material> with(
    std::vector<Material> materials,
    const std::vector<std::pair<std::string, std::pair<double, double>>>&
        changes) {  // matnum -> {salp, price1}
    for (const auto& [key, prices] : changes) {
        auto it = std::find_if(materials.begin(), materials.end(),
                               [&](const Material& m) { return m.matnum == key; });
        it->salp = prices.first;
        it->price1 = prices.second;
    }
    return materials;
}

// Row k (the third of the sheet) holds `badPrice`: the run writes the two rows above it only.
inline RunCase stopsAtBadPrice(std::string name, const std::string& badPrice) {
    return {name,
            {kHeader,
             {std::string("M1"), 11.5, 12.5},
             {std::string("M2"), 21.0, 22.0},
             {std::string("M3"), badPrice, 32.0},
             {std::string("M4"), 41.0, 42.0}},
            std::nullopt,
            stock(),
            {kStoppedPartWay},
            with(stock(), {{"M1", {12.5, 11.5}}, {"M2", {22.0, 21.0}}}),
            ""};
}

inline std::vector<Material> generatedStock(int count, double salp, double price1) {
    std::vector<Material> materials;
    const std::vector<Row> sheet = price_workbook::generatedSheet(count);
    for (std::size_t i = 1; i < sheet.size(); ++i) {
        const auto& row = sheet[i];
        materials.push_back({std::get<std::string>(row[0]),
                             salp < 0 ? std::get<double>(row[2]) : salp,
                             price1 < 0 ? std::get<double>(row[1]) : price1, "old"});
    }
    return materials;
}

inline std::vector<RunCase> runCases() {
    std::vector<RunCase> cases;
    cases.push_back({"AllRowsGood",
                     {kHeader,
                      {std::string("M1"), 12.5, 15.25, std::string("new name is ignored")},
                      {std::string("M2"), price("7", "75"), std::string("8")},
                      {std::string("M3"), -0.5, 1e6},
                      {kUnicodeKey, 55.0, 66.0}},
                     std::nullopt,
                     stock(),
                     {kCompleted},
                     with(stock(), {{"M1", {15.25, 12.5}},
                                    {"M2", {8.0, 7.75}},
                                    {"M3", {1e6, -0.5}},
                                    {kUnicodeKey, {66.0, 55.0}}}),
                     ""});
    cases.push_back({"HeaderRowOnly", {kHeader}, std::nullopt, stock(), {kCompleted}, stock(), ""});
    cases.push_back({"KeyOfBlanksIsSkipped",
                     {kHeader, {std::string("   "), 9.0, 9.0}, {std::string("M2"), 6.0, 7.0}},
                     std::nullopt,
                     stock(),
                     {kCompleted},
                     with(stock(), {{"M2", {7.0, 6.0}}}),
                     ""});
    cases.push_back(
        {"KeyIsTrimmed",
         {kHeader, {std::string(" \tM2\n "), 6.5, 7.5}, {std::string("\x01M3  "), 8.5, 9.5}},
         std::nullopt,
         stock(),
         {kCompleted},
         with(stock(), {{"M2", {7.5, 6.5}}, {"M3", {9.5, 8.5}}}),
         ""});
    cases.push_back({"EmptyPriceWritesZero",
                     {kHeader,
                      {std::string("M1"), std::monostate{}, 3.5},
                      {std::string("M2"), 4.5, std::monostate{}},
                      {std::string("M3")}},
                     std::nullopt,
                     stock(),
                     {kCompleted},
                     with(stock(), {{"M1", {3.5, 0.0}}, {"M2", {0.0, 4.5}}, {"M3", {0.0, 0.0}}}),
                     ""});
    cases.push_back({"SeparatorAloneIsZero",
                     {kHeader, {std::string("M1"), sep(), sep()}},
                     std::nullopt,
                     stock(),
                     {kCompleted},
                     with(stock(), {{"M1", {0.0, 0.0}}}),
                     ""});
    cases.push_back({"BlanksAroundPrice",
                     {kHeader, {std::string("M1"), "  " + price("12", "5") + "  ", " 3"}},
                     std::nullopt,
                     stock(),
                     {kCompleted},
                     with(stock(), {{"M1", {3.0, 12.5}}}),
                     ""});
    const std::string thousands = sep() == "," ? "." : ",";
    cases.push_back(stopsAtBadPrice("ThousandsSeparator", "1" + thousands + price("234", "5")));
    cases.push_back(stopsAtBadPrice("BlanksOnlyPrice", "   "));
    cases.push_back(stopsAtBadPrice("TabInPrice", "31\t"));
    cases.push_back(stopsAtBadPrice("NoBreakSpaceInPrice",
                                    "\xC2\xA0"
                                    "31"));
    cases.push_back({"UnknownMaterial",
                     {kHeader, {std::string("X999"), 1.0, 1.0}},
                     std::nullopt,
                     stock(),
                     {kCompleted},
                     stock(),
                     ""});
    cases.push_back({"UnreadableWorkbook",
                     {},
                     std::string("this is not a workbook"),
                     stock(),
                     {kLoadFailed},
                     stock(),
                     ""});
    cases.push_back({"StatementTimeOut",
                     {kHeader, {std::string("M1"), 11.0, 12.0}, {std::string("M2"), 21.0, 22.0}},
                     std::nullopt,
                     stock(),
                     {kStoppedPartWay},
                     stock(),
                     "M1"});
    cases.push_back({"TwoThousandRows",
                     price_workbook::generatedSheet(2000),
                     std::nullopt,
                     generatedStock(2000, 0, 0),
                     {kCompleted},
                     generatedStock(2000, -1, -1),
                     ""});
    cases.push_back({"PressedTwice",
                     {kHeader, {std::string("M1"), 11.0, 12.0}},
                     std::nullopt,
                     stock(),
                     {kCompleted, kCompleted},
                     with(stock(), {{"M1", {12.0, 11.0}}}),
                     ""});
    return cases;
}

inline void createMat00(test_support::ScratchDatabase& database, db::Connection& connection,
                        const std::vector<Material>& materials) {
    database.run(
        "create table mat00 (matnum varchar(40) primary key, name varchar(60), salp numeric, "
        "price1 numeric)");
    db::Query query(connection);
    query.setSql("insert into mat00 (matnum, name, salp, price1) values (:a0, :a1, :a2, :a3)");
    for (const Material& m : materials) {
        query.setText(0, m.matnum);
        query.setText(1, m.name);
        query.setDouble(2, m.salp);
        query.setDouble(3, m.price1);
        query.execute();
    }
}

}  // namespace run_cases
