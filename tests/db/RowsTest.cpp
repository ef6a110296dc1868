// Many rows of one statement (executeRows), transactions, and how text parameters are sent, on
// SQLite and PostgreSQL.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "tests/support/TestDatabase.h"

namespace {

using test_support::Backend;
using test_support::ScratchDatabase;
using Rows = std::vector<std::vector<std::string>>;

const std::string kArabicKey = "\xD9\x85\xD8\xA7\xD8\xAF\xD8\xA9";  // a word of Arabic letters

class ManyRows : public testing::TestWithParam<Backend> {
  protected:
    ManyRows() : database_(GetParam()) {
        database_.run(
            "create table mat00 (matnum varchar(40), salp numeric check (salp >= 0), "
            "price1 double precision)");
        connection_.open(database_.connectionText());
        for (const std::string key : {"m1", "m2", "m3", "m4", "m5", kArabicKey.c_str()}) {
            database_.run("insert into mat00 values ('" + key + "', 1, 1)");
        }
        query_.setSql("update mat00 set salp= :a0,price1= :a1  where matnum= :a2");
    }

    Rows mat00() {
        return database_.rows("select matnum, salp, price1 from mat00 order by matnum");
    }

    ScratchDatabase database_;
    db::Connection connection_;
    db::Query query_{connection_};
};

TEST_P(ManyRows, WritesEveryRowInOrderWhateverTheKindsOfItsValues) {
    for (const bool arrays : {true, false}) {
        SCOPED_TRACE(arrays ? "parameter arrays" : "row by row");
        query_.parameterArrays = arrays;
        const int whole = arrays ? 10 : 20;
        const double base = whole;
        const std::vector<db::Value> values{
            base + 0.5, std::int64_t{0}, "m1", base + 0.25, base,     "m2",     std::int64_t{7},
            base,       kArabicKey,      base, base,        "absent", base + 1, base + 2,
            "m1",  // the later row of a key wins
        };
        query_.executeRows(values);
        const std::string b = std::to_string(whole);
        EXPECT_EQ(mat00(), (Rows{{"m1", std::to_string(whole + 1), std::to_string(whole + 2)},
                                 {"m2", b + ".25", b},
                                 {"m3", "1", "1"},
                                 {"m4", "1", "1"},
                                 {"m5", "1", "1"},
                                 {kArabicKey, "7", b}}));
    }
}

TEST_P(ManyRows, AFailingRowIsNamedWhereKnownAndRollsBackWithItsTransaction) {
    for (const bool arrays : {true, false}) {
        SCOPED_TRACE(arrays ? "parameter arrays" : "row by row");
        query_.parameterArrays = arrays;
        const std::vector<db::Value> values{5.0,  5.0, "m1", 5.0,  5.0, "m2", -1.0, 5.0,
                                            "m3", 5.0, 5.0,  "m4", 5.0, 5.0,  "m5"};
        std::optional<db::RowsError> failure;
        {
            db::Transaction transaction(connection_);
            try {
                query_.executeRows(values);
            } catch (const db::RowsError& error) {
                failure = error;
            }
        }
        ASSERT_TRUE(failure) << "the check constraint let -1 in";
        EXPECT_EQ(failure->sqlState(), GetParam() == Backend::SQLite3 ? "HY000" : "23514")
            << failure->what();
        EXPECT_FALSE(failure->connectionLost());
        if (!arrays || failure->row) {
            EXPECT_EQ(failure->row, 2u) << "a row named is the failing row";
        }
        EXPECT_EQ(mat00()[0], (std::vector<std::string>{"m1", "1", "1"})) << "rolled back";
    }
}

TEST_P(ManyRows, ATransactionLastsOnlyWhenCommittedAndAutocommitFollows) {
    query_.setSql("update mat00 set salp = :a0 where matnum = :a1");
    {
        db::Transaction transaction(connection_);
        query_.executeRows(std::vector<db::Value>{2.0, "m1", 2.0, "m2"});
    }
    {
        db::Transaction transaction(query_);
        query_.executeRows(std::vector<db::Value>{3.0, "m2", 3.0, "m3"});
        transaction.commit();
        EXPECT_THROW(transaction.commit(), db::DbError);
    }
    query_.executeRows(std::vector<db::Value>{4.0, "m4"});  // autocommit again
    EXPECT_EQ(database_.rows("select matnum, salp from mat00 where salp <> 1 order by matnum"),
              (Rows{{"m2", "3"}, {"m3", "3"}, {"m4", "4"}}));
    EXPECT_THROW(query_.executeRows(std::vector<db::Value>{4.0}), db::DbError)
        << "rows that do not fill the parameters";
}

// A key goes as 8-bit text where the driver describes the parameter as such and the key is
// ASCII; otherwise as wide text. Either way it finds its material.
TEST_P(ManyRows, TextGoesAsTheColumnsOwnTypeWhereTheDriverSaysAndTheKeyIsAscii) {
    query_.setSql("select count(*) from mat00 where matnum = :a0");
    for (const std::string& key : {std::string("m1"), kArabicKey}) {
        SCOPED_TRACE(key);
        query_.setText(0, key);
        // SQLite's driver describes every parameter as long 8-bit text; PostgreSQL's, which
        // quotes the values into the statement itself, cannot describe them.
        const bool narrow = GetParam() == Backend::SQLite3 && key == "m1";
        EXPECT_EQ(query_.sendsNarrowText(0), narrow);
        query_.open();
        ASSERT_TRUE(query_.next());
        EXPECT_EQ(query_.integerField(0), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ManyRows, testing::ValuesIn(test_support::allBackends()),
                         test_support::BackendName());

}  // namespace
