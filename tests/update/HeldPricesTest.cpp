// What mat00 holds under a run's keys, read as the journal reads it, on SQLite and PostgreSQL.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "tests/support/TestDatabase.h"
#include "update/HeldPrices.h"

namespace {

using journal::HeldPrices;
using test_support::Backend;

class HeldPricesRead : public testing::TestWithParam<Backend> {
  protected:
    HeldPricesRead() : database_(GetParam()) {}
    void open() { connection_.open(database_.connectionText()); }

    test_support::ScratchDatabase database_;
    db::Connection connection_;
    db::Query query_{connection_};
};

TEST_P(HeldPricesRead, GivesEachKeyItsRowsAndPrices) {
    database_.run({"create table mat00 (matnum varchar(40), salp numeric, price1 numeric)",
                   "insert into mat00 values ('M1', 2.5, 1.25)",
                   "insert into mat00 values ('M2', null, null)",
                   "insert into mat00 values ('M3', 3, 3)", "insert into mat00 values ('M3', 3, 3)",
                   "insert into mat00 values ('M4', 4, 4)",
                   "insert into mat00 values ('M4', 5, 4)"});
    open();
    const std::vector<std::string_view> keys{"M1", "M2", "M3", "M4", "M9", "M1", "m1"};
    const std::vector<journal::HeldPrices> held = update::readHeldPrices(query_, keys);
    ASSERT_EQ(held.size(), keys.size());
    EXPECT_EQ(held[0], (journal::HeldPrices{.rows = 1, .prices = {1.25, 2.5}}));
    EXPECT_EQ(held[1], (journal::HeldPrices{.rows = 1, .prices = {}}));  // NULL, not 0
    EXPECT_EQ(held[2], (journal::HeldPrices{.rows = 2, .prices = {3, 3}}));
    EXPECT_EQ(held[3], (journal::HeldPrices{.rows = 2, .mixed = true, .prices = {4, 4}}));
    EXPECT_EQ(held[4], journal::HeldPrices{});
    EXPECT_EQ(held[5], held[0]);  // a key asked twice
    EXPECT_EQ(held[6], journal::HeldPrices{});
}

TEST_P(HeldPricesRead, MatchesKeysAsTheUpdateDoesWhereTheDatabaseConverts) {
    // An integer matnum: the database compares the key's number, not its text.
    database_.run({"create table mat00 (matnum integer, salp numeric, price1 numeric)",
                   "insert into mat00 values (1, 10, 11)", "insert into mat00 values (3, 30, 31)"});
    open();
    const std::vector<std::string_view> keys{"00001", "3", "2"};
    const std::vector<journal::HeldPrices> held = update::readHeldPrices(query_, keys);
    EXPECT_EQ(held[0], (journal::HeldPrices{.rows = 1, .prices = {11, 10}}));
    EXPECT_EQ(held[1], (journal::HeldPrices{.rows = 1, .prices = {31, 30}}));
    EXPECT_EQ(held[2], journal::HeldPrices{});
}

TEST_P(HeldPricesRead, ReadsMoreKeysThanOneSelectTakes) {
    database_.run("create table mat00 (matnum varchar(40), salp numeric, price1 numeric)");
    std::vector<std::string> names;
    for (std::size_t i = 0; i < update::kKeysPerSelect + 3; ++i) {
        names.push_back("M" + std::to_string(i));
        if (i % 2 == 0) {
            database_.run("insert into mat00 values ('" + names.back() + "', " + std::to_string(i) +
                          ", 1)");
        }
    }
    open();
    const std::vector<std::string_view> keys(names.begin(), names.end());
    const std::vector<journal::HeldPrices> held = update::readHeldPrices(query_, keys);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(held[i].rows, i % 2 == 0 ? 1 : 0) << keys[i];
        if (i % 2 == 0) EXPECT_EQ(held[i].prices.salp, static_cast<double>(i));
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, HeldPricesRead, testing::ValuesIn(test_support::allBackends()),
                         test_support::BackendName());

}  // namespace
