// The update run's cases: workbooks against known mat00 contents, with how each run ends and
// what mat00 holds afterwards. Shared by the run's tests and the price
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
#include "tests/support/Workbook.h"
#include "update/PriceUpdate.h"

namespace run_cases {

using test_support::Row;

using enum update::UpdateOutcome;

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
    std::optional<std::string> notAWorkbook;  // bytes given instead of a workbook
    std::vector<Material> before;
    std::vector<update::UpdateOutcome> outcomes;  // one per run, the runs one after the other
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

// The third material row holds `badPrice`: the run writes the two rows above it only.
inline RunCase stopsAtBadPrice(std::string name, const std::string& badPrice) {
    return {.name = std::move(name),
            .sheet = {kHeader,
                      {std::string("M1"), 11.5, 12.5},
                      {std::string("M2"), 21.0, 22.0},
                      {std::string("M3"), badPrice, 32.0},
                      {std::string("M4"), 41.0, 42.0}},
            .before = stock(),
            .outcomes = {StoppedPartWay},
            .after = with(stock(), {{"M1", {12.5, 11.5}}, {"M2", {22.0, 21.0}}})};
}

inline std::vector<Material> generatedStock(int count, double salp, double price1) {
    std::vector<Material> materials;
    const std::vector<Row> sheet = test_support::generatedSheet(count);
    for (std::size_t i = 1; i < sheet.size(); ++i) {
        const auto& row = sheet[i];
        materials.push_back({std::get<std::string>(row[0]),
                             salp < 0 ? std::get<double>(row[2]) : salp,
                             price1 < 0 ? std::get<double>(row[1]) : price1, "old"});
    }
    return materials;
}

inline std::vector<RunCase> runCases() {
    const std::string thousands = sep() == "," ? "." : ",";
    return {
        {.name = "AllRowsGood",
         .sheet = {kHeader,
                   {std::string("M1"), 12.5, 15.25, std::string("new name is ignored")},
                   {std::string("M2"), price("7", "75"), std::string("8")},
                   {std::string("M3"), -0.5, 1e6},
                   {kUnicodeKey, 55.0, 66.0}},
         .before = stock(),
         .outcomes = {Completed},
         .after = with(stock(), {{"M1", {15.25, 12.5}},
                                 {"M2", {8.0, 7.75}},
                                 {"M3", {1e6, -0.5}},
                                 {kUnicodeKey, {66.0, 55.0}}})},
        {.name = "HeaderRowOnly",
         .sheet = {kHeader},
         .before = stock(),
         .outcomes = {Completed},
         .after = stock()},
        {.name = "KeyOfBlanksIsSkipped",
         .sheet = {kHeader, {std::string("   "), 9.0, 9.0}, {std::string("M2"), 6.0, 7.0}},
         .before = stock(),
         .outcomes = {Completed},
         .after = with(stock(), {{"M2", {7.0, 6.0}}})},
        {.name = "KeyIsTrimmed",
         .sheet = {kHeader,
                   {std::string(" \tM2\n "), 6.5, 7.5},
                   {std::string("\x01M3  "), 8.5, 9.5}},
         .before = stock(),
         .outcomes = {Completed},
         .after = with(stock(), {{"M2", {7.5, 6.5}}, {"M3", {9.5, 8.5}}})},
        {.name = "EmptyPriceWritesZero",
         .sheet = {kHeader,
                   {std::string("M1"), std::monostate{}, 3.5},
                   {std::string("M2"), 4.5, std::monostate{}},
                   {std::string("M3")}},
         .before = stock(),
         .outcomes = {Completed},
         .after = with(stock(), {{"M1", {3.5, 0.0}}, {"M2", {0.0, 4.5}}, {"M3", {0.0, 0.0}}})},
        {.name = "SeparatorAloneIsZero",
         .sheet = {kHeader, {std::string("M1"), sep(), sep()}},
         .before = stock(),
         .outcomes = {Completed},
         .after = with(stock(), {{"M1", {0.0, 0.0}}})},
        {.name = "BlanksAroundPrice",
         .sheet = {kHeader, {std::string("M1"), "  " + price("12", "5") + "  ", " 3"}},
         .before = stock(),
         .outcomes = {Completed},
         .after = with(stock(), {{"M1", {3.0, 12.5}}})},
        stopsAtBadPrice("ThousandsSeparator", "1" + thousands + price("234", "5")),
        stopsAtBadPrice("BlanksOnlyPrice", "   "),
        stopsAtBadPrice("TabInPrice", "31\t"),
        stopsAtBadPrice("NoBreakSpaceInPrice",
                        "\xC2\xA0"
                        "31"),
        {.name = "BadPriceAfterABatch",
         .sheet = {kHeader,
                   {std::string("M1"), 1.0, 1.5},
                   {std::string("M2"), 2.0, 2.5},
                   {std::string("M3"), 3.0, 3.5},
                   {std::string("M4"), 4.0, 4.5},
                   {kUnicodeKey, 5.0, 5.5},
                   {std::string("M1"), 6.0, 6.5},
                   {std::string("M2"), 7.0, 7.5},
                   {std::string("M3"), std::string("x"), 8.5},
                   {std::string("M4"), 9.0, 9.5}},
         .before = stock(),
         .outcomes = {StoppedPartWay},
         .after = with(stock(), {{"M1", {6.5, 6.0}},
                                 {"M2", {7.5, 7.0}},
                                 {"M3", {3.5, 3.0}},
                                 {"M4", {4.5, 4.0}},
                                 {kUnicodeKey, {5.5, 5.0}}})},
        {.name = "UnknownMaterial",
         .sheet = {kHeader, {std::string("X999"), 1.0, 1.0}},
         .before = stock(),
         .outcomes = {Completed},
         .after = stock()},
        {.name = "UnreadableWorkbook",
         .notAWorkbook = "this is not a workbook",
         .before = stock(),
         .outcomes = {LoadFailed},
         .after = stock()},
        {.name = "StatementTimeOut",
         .sheet = {kHeader, {std::string("M1"), 11.0, 12.0}, {std::string("M2"), 21.0, 22.0}},
         .before = stock(),
         .outcomes = {StoppedPartWay},
         .after = stock(),
         .lockedKey = "M1"},
        {.name = "TwoThousandRows",
         .sheet = test_support::generatedSheet(2000),
         .before = generatedStock(2000, 0, 0),
         .outcomes = {Completed},
         .after = generatedStock(2000, -1, -1)},
        {.name = "RunTwice",
         .sheet = {kHeader, {std::string("M1"), 11.0, 12.0}},
         .before = stock(),
         .outcomes = {Completed, Completed},
         .after = with(stock(), {{"M1", {12.0, 11.0}}})},
    };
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
