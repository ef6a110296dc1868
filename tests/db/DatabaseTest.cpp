#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/Database.h"
#include "platform/files/Utf8Path.h"
#include "tests/support/TestDatabase.h"

namespace {

using test_support::Backend;
using test_support::ScratchDatabase;
using Rows = std::vector<std::vector<std::string>>;

// The SQL Server driver and its server names: FreeTDS, which takes "localhost" for the local
// machine, or on Windows the platform's own "SQL Server" driver, which takes them as written.
#ifdef _WIN32
#define SQL_SERVER(freeTds, windows) windows
#else
// Both arguments are string literals, so a use can be joined with the literal after it:
// SQL_SERVER("Driver={FreeTDS}", "Driver={SQL Server}") ";Server=db" is one text. Commas inside a
// literal do not split the arguments.
#define SQL_SERVER(freeTds, windows) freeTds
#endif

// Only texts that name a SQL Server provider are rewritten. Those with a driver, a DSN or another
// provider come back unchanged, down to a leading space.
TEST(ConnectionText, TranslatesToOdbc) {
    struct Case {
        const char* text;
        const char* odbc;
    };
    // Rewritten keys keep their order and are matched in any case; Persist Security Info is
    // dropped and Application Name passes through. Quoted values are unwrapped and, where needed,
    // wrapped again in braces with a closing brace doubled: "p;w}" is the value p;w} and becomes
    // {p;w}}}. The doubled quotes in 'Kel ''M''' become single ones, and an empty value becomes
    // {}.
    const Case cases[] = {
        {R"(Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;Initial Catalog=KelvarineM1;Data Source=.\sqlexpress)",
         SQL_SERVER(
             R"(Driver={FreeTDS};Trusted_Connection=Yes;Database=KelvarineM1;Server=localhost\sqlexpress)",
             R"(Driver={SQL Server};Trusted_Connection=Yes;Database=KelvarineM1;Server=.\sqlexpress)")},
        {"Driver={SQLite3};Database=/tmp/a b;Timeout=1000",
         "Driver={SQLite3};Database=/tmp/a b;Timeout=1000"},
        {" driver = {PostgreSQL Unicode};Server=127.0.0.1;Uid=u;Pwd={p;w}",
         " driver = {PostgreSQL Unicode};Server=127.0.0.1;Uid=u;Pwd={p;w}"},
        {"DSN=pharmacy", "DSN=pharmacy"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=prices.mdb",
         "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=prices.mdb"},
        {"Provider=SQLNCLI11;Server=(local);Database=Shop;Integrated Security=True",
         SQL_SERVER("Driver={FreeTDS};Server=localhost;Database=Shop;Trusted_Connection=Yes",
                    "Driver={SQL Server};Server=(local);Database=Shop;Trusted_Connection=Yes")},
        {"provider=sqloledb; data source = db.example,1433 ; initial catalog='Kel ''M''';"
         "User ID=ann;Password=\"p;w}\";Integrated Security=False;Application Name=Prices",
         SQL_SERVER(
             "Driver={FreeTDS}",
             "Driver={SQL Server}") ";Server=db.example,1433;Database=Kel 'M';UID=ann;PWD={p;w}}};"
                                    "Trusted_Connection=No;Application Name=Prices"},
        {"Provider=MSOLEDBSQL;Data Source=srv\\inst;Initial Catalog=",
         SQL_SERVER("Driver={FreeTDS}", "Driver={SQL Server}") ";Server=srv\\inst;Database={}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(db::toOdbcConnectionString(c.text), c.odbc) << "text: " << c.text;
    }
}

// The summary is meant for people to read, so it takes only driver or data source, server, port
// and database, and leaves out user names and passwords. Places the text does not give are
// skipped.
TEST(ConnectionText, SummaryNamesThePlaceAndNoSecret) {
    struct Case {
        const char* text;
        const char* summary;
    };
    // Provider texts show the driver and server as they are after translation. In the third SQL
    // Server style case the quoted password holds ";server=evil": split at that semicolon, it
    // would both show part of the password and replace the server db.
    const Case cases[] = {
        {.text =
             R"(Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;Initial Catalog=KelvarineM1;Data Source=.\sqlexpress)",
         .summary =
             SQL_SERVER(R"(driver FreeTDS, server localhost\sqlexpress, database KelvarineM1)",
                        R"(driver SQL Server, server .\sqlexpress, database KelvarineM1)")},
        {.text = "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=5432;Database=p;Uid=ann;"
                 "Pwd={se;cret}",
         .summary = "driver PostgreSQL Unicode, server 127.0.0.1, port 5432, database p"},
        {.text = "Provider=sqloledb;Data Source=db;User ID=ann;Password='pw;server=evil'",
         .summary = SQL_SERVER("driver FreeTDS", "driver SQL Server") ", server db"},
        {.text = "DSN=pharmacy;PWD=x", .summary = "data source pharmacy"},
        {.text = "Password=only", .summary = "no driver or server named"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(db::connectionSummary(c.text), c.summary) << "text: " << c.text;
    }
}

TEST(ConnectionText, PasswordsAreFoundHoweverTheyAreWritten) {
    struct Case {
        const char* text;
        std::vector<std::string> passwords;
    };
    // The passwords come out as plain values in the order written, under either key. In
    // {se;cr}}et} the semicolon belongs to the value and }} stands for one brace, which gives
    // se;cr}et. Spaces around a value go even inside quotes, and an empty password is not listed.
    const Case cases[] = {
        {.text = "Driver={PostgreSQL Unicode};Uid=ann;Pwd={se;cr}}et};Server=db",
         .passwords = {"se;cr}et"}},
        {.text = "Provider=sqloledb;Data Source=db;Password=' pw ';PWD=second",
         .passwords = {"pw", "second"}},
        {.text = "Driver={SQLite3};Database=a.db;Pwd=", .passwords = {}},
        {.text = "DSN=pharmacy", .passwords = {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(db::connectionPasswords(c.text), c.passwords) << "text: " << c.text;
    }
}

// Each marker becomes one question mark, and its name goes into the list at the same position.
// That position is the index the set methods of a query take.
TEST(NamedParameters, ParsesMarkers) {
    struct Case {
        const char* text;
        const char* odbc;
        std::vector<std::string> names;
    };
    // Quoted text is copied as it is, up to the end if the quote is never closed. A double colon
    // is a cast, so ":p::text" gives "?::text" and "y:::z" has no marker. A name used twice takes
    // two positions, each needing its own value. Names are ASCII letters, digits and underscores,
    // so a colon before other letters, or one standing alone, stays in the text.
    const Case cases[] = {
        {"update mat00 set salp= :a0,price1= :a1  where matnum= :a2",
         "update mat00 set salp= ?,price1= ?  where matnum= ?",
         {"a0", "a1", "a2"}},
        {"select ':a', \":b\" from t where x = :c",
         "select ':a', \":b\" from t where x = ?",
         {"c"}},
        {"select 'it''s :x' || :y", "select 'it''s :x' || ?", {"y"}},
        {"select \"a\"\":b\" from t", "select \"a\"\":b\" from t", {}},
        {"select x::int, :p::text, y:::z", "select x::int, ?::text, y:::z", {"p"}},
        {":a:b", "??", {"a", "b"}},
        {"select :a + :a", "select ? + ?", {"a", "a"}},
        {"values (:a0,:a1)", "values (?,?)", {"a0", "a1"}},
        {"select :_x1, :9", "select ?, ?", {"_x1", "9"}},
        {"a : b :", "a : b :", {}},
        {"select 'unterminated :x", "select 'unterminated :x", {}},
        {"where k = :ключ", "where k = :ключ", {}},
    };
    for (const Case& c : cases) {
        const db::ParsedStatement parsed = db::parseNamedParameters(c.text);
        EXPECT_EQ(parsed.odbcText, c.odbc) << "text: " << c.text;
        EXPECT_EQ(parsed.parameterNames, c.names) << "text: " << c.text;
    }
}

TEST(Connection, SiteConnectionFailsWithoutServer) {
    db::Connection connection;
    // Keeps the test short where the attempt has to run into its time limit. It must be set before
    // open to count for it.
    connection.loginTimeout = std::chrono::seconds{2};
    EXPECT_THROW(
        connection.open("Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security "
                        "Info=False;Initial Catalog=KelvarineM1;Data Source=.\\sqlexpress"),
        db::DbError);
    // A failed open must leave the connection closed, not half open.
    EXPECT_FALSE(connection.isOpen());
}

// An SQLite database opens wherever it lies: in folders of Arabic names, with spaces, on a long
// path. The driver manager once lost each letter that takes more than a byte.
TEST(Connection, SqliteDatabaseOpensOnAPathOfAnyLetters) {
    const test_support::TemporaryFolder temporary("price-updater-db");
    std::string longPath;
    for (int i = 0; i < 6; ++i) longPath += "أسعار الأدوية " + std::to_string(i) + "/";
    const struct {
        const char* name;
        std::string folders;  // below the temporary folder, UTF-8
    } cases[] = {
        {.name = "Arabic and a space", .folders = "صيدلية الشفاء"},
        {.name = "spaces and Latin", .folders = "Pharmacy data/2025 prices"},
        {.name = "long", .folders = longPath},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = temporary.path() / files::pathFromUtf8(c.folders);
        std::filesystem::create_directories(folder);
        test_support::writeFile(folder / "pharmacy.sqlite", "");
        const std::string text =
            "Driver={SQLite3};Database=" + test_support::driverPath(folder / "pharmacy.sqlite");
        db::Connection connection;
        ASSERT_NO_THROW(connection.open(text)) << text;
        db::Query query(connection);
        query.setSql("create table mat00 (matnum varchar(40))");
        query.execute();
        EXPECT_GT(std::filesystem::file_size(folder / "pharmacy.sqlite"), 0u);
    }
}

class Database : public testing::TestWithParam<Backend> {
  protected:
    Database() : database_(GetParam()) {
        // `note` has room for the 5000-character text of a later test, while `matnum` holds 40.
        // The prices are doubles, so whole numbers read back through integerField are converted.
        database_.run(
            "create table mat00 (matnum varchar(40), salp double precision, "
            "price1 double precision, note varchar(6000))");
        connection_.open(database_.connectionText());
    }

    // Declared before the connection and therefore destroyed after it: the connection is gone
    // before the scratch database is.
    ScratchDatabase database_;
    db::Connection connection_;
};

TEST_P(Database, OpensAndReadsRows) {
    EXPECT_TRUE(connection_.isOpen());
    database_.run({"insert into mat00 values ('A1', 1.5, 2, 'x')",
                   "insert into mat00 values ('A2', null, -7, null)"});
    db::Query query(connection_);
    query.setSql("select matnum, salp, price1, note, 42 from mat00 order by matnum");
    query.open();
    ASSERT_EQ(query.fieldCount(), 5u);
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.textField(0), "A1");
    EXPECT_EQ(query.doubleField(1), 1.5);
    EXPECT_EQ(query.integerField(2), 2);
    EXPECT_EQ(query.integerField(4), 42);
    ASSERT_TRUE(query.next());
    EXPECT_TRUE(query.isNullField(1));
    // A null reads as 0 or as empty text, so isNullField is the one way to tell it from a real
    // zero.
    EXPECT_EQ(query.integerField(1), 0);
    EXPECT_EQ(query.textField(3), "");
    // Column 2 is read after column 3, and column 1 was read twice: the fields of a row can be
    // read in any order and more than once.
    EXPECT_EQ(query.integerField(2), -7);
    EXPECT_FALSE(query.next());

    // A new text can be set while the earlier result is still there; the query drops it and starts
    // again. The value for :a0 goes to index 0 because it is the first marker, not because of its
    // name.
    query.setSql("select count(*) from mat00 where matnum = :a0");
    query.setText(0, "A2");
    query.open();
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.integerField(0), 1);
    EXPECT_THROW(query.integerField(1), db::DbError);
}

TEST_P(Database, BadConnectionsFail) {
    // Each backend brings its own list of ways to fail, with the SQLSTATE and a part of the
    // message expected for each.
    for (const test_support::BadConnection& bad : database_.badConnections()) {
        SCOPED_TRACE(bad.what);
        db::Connection connection;
        connection.loginTimeout = std::chrono::seconds{5};
        try {
            connection.open(bad.connectionText);
            ADD_FAILURE() << "opened: " << bad.connectionText;
        } catch (const db::DbError& error) {
            EXPECT_EQ(error.sqlState(), bad.sqlState) << error.what();
            EXPECT_NE(std::string(error.what()).find(bad.message), std::string::npos)
                << error.what();
        }
        EXPECT_FALSE(connection.isOpen());
        // Only some cases name such a file. For a database kept in a file, an open that made a
        // missing one would hide a mistyped path behind an empty database.
        if (!bad.absentFile.empty()) {
            EXPECT_FALSE(std::filesystem::exists(bad.absentFile)) << "the open made the file";
        }
    }
}

TEST_P(Database, FailingStatementsThrowDbError) {
    db::Query query(connection_);
    EXPECT_THROW(query.execute(), db::DbError) << "no statement text yet";
    query.setSql("update no_such_table set x = 1");
    EXPECT_THROW(query.execute(), db::DbError);
    query.setSql("update mat00 set salp = :a0 where matnum = :a1");
    query.setDouble(0, 1);
    // Only index 0 has a value, so the statement must not be sent: a missing value is an error,
    // not a null.
    EXPECT_THROW(query.execute(), db::DbError) << "a parameter without a value";
    // The text has two markers, so the indexes are 0 and 1.
    EXPECT_THROW(query.setText(2, "past the end"), db::DbError);
    query.setDouble(0, 1);
    // The byte FF occurs nowhere in valid UTF-8. The refused text must not count as a value, which
    // the execute after it shows: index 0 is set, so only index 1 can make it fail.
    EXPECT_THROW(query.setText(1, "bad \xff byte"), db::DbError);
    EXPECT_THROW(query.execute(), db::DbError) << "text that is not UTF-8 left a value";
    query.setSql("insert into mat00 (matnum) values ('x')");
    // open is for statements that return rows; an insert belongs to execute.
    EXPECT_THROW(query.open(), db::DbError) << "a statement without rows opened";
}

TEST_P(Database, ParametersReachTheTableExactly) {
    struct Case {
        std::string key;
        double salp;
        std::int64_t price1;
    };
    // Values that would break if they were pasted into the statement or changed on the way:
    // quotes, a comment mark, a marker and a question mark, right-to-left letters, a character
    // outside the basic plane, empty text and a very long one. 123456789012345 is below 2^53, so a
    // double holds it exactly.
    const Case cases[] = {
        {"plain", 12.5, 0},
        {"O'Brien", 0.1, -1},
        {"say \"hi\"; --", -3.25e-7, 123456789012345},
        {"بنادول اكسترا ٥٠٠", 1e300, 7},
        {"'؛' \"ع\" :a0 ?", 0, 0},
        {"☕ 😀", 123456789.125, 1},
        {"", 2, 2},
        {std::string(5000, 'k'), 3, 3},
    };
    db::Query insert(connection_);
    for (const Case& c : cases) {
        insert.setSql("insert into mat00 (matnum, salp, price1, note) values (:k, :s, :p, :k)");
        // substr counts bytes, but only the key of 5000 letters k is longer than 40 of them, so no
        // character is cut in two.
        insert.setText(0, c.key.substr(0, 40));
        insert.setDouble(1, c.salp);
        insert.setInteger(2, c.price1);
        // :k stands twice in the text, so it has two positions, 0 and 3, and each gets its own
        // value: the cut key and the whole one.
        insert.setText(3, c.key);
        insert.execute();
    }
    db::Query select(connection_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.substr(0, 40));
        // The whole key is the search value too, so the row is found only if the text arrives the
        // same way in both statements. For the empty key this also shows that it was stored as
        // empty text: a null would not equal it.
        select.setSql("select matnum, salp, price1, note from mat00 where note = :k");
        select.setText(0, c.key);
        select.open();
        ASSERT_TRUE(select.next());
        EXPECT_EQ(select.textField(0), c.key.substr(0, 40));
        EXPECT_EQ(select.doubleField(1), c.salp);
        EXPECT_EQ(select.doubleField(2), static_cast<double>(c.price1));
        EXPECT_EQ(select.textField(3), c.key);
        EXPECT_FALSE(select.next());
    }
    // setSql was called eight times with the same text, and only the first call led to a prepare.
    EXPECT_EQ(insert.prepareCount(), 1u);

    // Letters outside ASCII in the statement text itself (the tests run in the C locale).
    database_.run("insert into mat00 (matnum, note) values ('مادة ☕', 'literal')");
    EXPECT_EQ(database_.rows("select matnum from mat00 where note = 'literal'"),
              (Rows{{"مادة ☕"}}));
}

TEST_P(Database, UpdateRunPreparesOnceAndRebindsPerRow) {
    db::Query insert(connection_);
    for (const char* key : {"m1", "m2", "مادة"}) {
        insert.setSql("insert into mat00 (matnum) values (:a0)");
        insert.setText(0, key);
        insert.execute();
    }
    struct Row {
        const char* key;
        bool salpIsInteger;
        double value;
    };
    // "m1" comes twice, so its later values must win, and "absent" has no row, so its count is 0
    // and its update changes nothing.
    const Row rows[] = {{.key = "m1", .salpIsInteger = false, .value = 10.25},
                        {.key = "مادة", .salpIsInteger = true, .value = 0},
                        {.key = "m2", .salpIsInteger = false, .value = 3.5},
                        {.key = "absent", .salpIsInteger = true, .value = 9},
                        {.key = "m1", .salpIsInteger = false, .value = 11.75}};
    db::Query query(connection_);
    for (const Row& row : rows) {
        query.setSql("select count(*) from mat00 where matnum= :a0");
        query.setText(0, row.key);
        query.open();
        ASSERT_TRUE(query.next());
        // The key is compared as a std::string, since == on two char pointers would compare
        // addresses.
        EXPECT_EQ(query.integerField(0), row.key == std::string("absent") ? 0 : 1);
        query.setSql("update mat00 set salp= :a0,price1= :a1  where matnum= :a2");
        ASSERT_EQ(query.parameterNames(), (std::vector<std::string>{"a0", "a1", "a2"}));
        // The same parameter is bound now as an integer, now as a double. The change of type from
        // row to row must not cost another prepare.
        if (row.salpIsInteger) {
            query.setInteger(0, static_cast<std::int64_t>(row.value));
        } else {
            query.setDouble(0, row.value);
        }
        query.setDouble(1, row.value * 2);
        query.setText(2, row.key);
        query.execute();
    }
    // Two texts take turns over five rows, which makes ten statements but two prepares: going back
    // to an earlier text finds it still prepared.
    EXPECT_EQ(query.prepareCount(), 2u) << "each text is prepared once";
    // Sorted by price1, which is twice salp: 0, 7 and 23.5. For m1 that is 11.75 * 2 from the last
    // row, not 20.5 from the first.
    EXPECT_EQ(database_.rows("select matnum, salp, price1 from mat00 order by price1"),
              (Rows{{"مادة", "0", "0"}, {"m2", "3.5", "7"}, {"m1", "11.75", "23.5"}}));
}

TEST_P(Database, CommandTimeOutEndsALockWait) {
    database_.run("insert into mat00 (matnum, salp) values ('locked', 1)");
    db::Connection connection;
    // Set before the query is made, because a query takes its time-out from its connection, as the
    // assertion below checks.
    connection.commandTimeout = std::chrono::seconds{2};
    connection.open(database_.connectionText());
    db::Query query(connection);
    ASSERT_EQ(query.commandTimeout, std::chrono::seconds{2});
    query.setSql("update mat00 set salp= :a0 where matnum= :a1");
    {
        // The other session keeps the row locked until this block ends, so the update inside can
        // only wait.
        test_support::HeldLock lock(database_, "update mat00 set salp = 2 where matnum = 'locked'");
        query.setSql("update mat00 set salp= :a0 where matnum= :a1");
        query.setDouble(0, 3);
        query.setText(1, "locked");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(query.execute(), db::DbError);
        // The wait is the time-out, not a multiple of it (SQLite's driver waits its own wait
        // twice).
        const auto waited = std::chrono::steady_clock::now() - start;
        // The lower bound shows that the statement did wait and not fail at once. The upper one
        // lies below 4 seconds, twice the time-out, so a doubled wait is caught.
        EXPECT_GT(waited, std::chrono::milliseconds{1500});
        EXPECT_LT(waited, std::chrono::milliseconds{3800});
    }
    // The same query must work once the lock is gone: a time-out ends the statement, not the
    // connection.
    query.setSql("update mat00 set salp= :a0 where matnum= :a1");
    query.setDouble(0, 4);
    query.setText(1, "locked");
    query.execute();
    EXPECT_EQ(database_.rows("select salp from mat00"), (Rows{{"4"}}));
}

// A locking read inside a transaction holds the rows it read: another session's update of one
// of them waits, and times out, until the transaction ends; then it goes through. A read of
// other rows does not hold them, where the database locks rows (SQLite locks its whole file).
TEST_P(Database, ALockingReadHoldsItsRowsUntilTheTransactionEnds) {
    database_.run({"insert into mat00 (matnum, salp) values ('read', 1)",
                   "insert into mat00 (matnum, salp) values ('other', 1)"});
    db::Connection writer;
    writer.commandTimeout = std::chrono::seconds{1};
    writer.open(database_.connectionText());
    db::Query update(writer);
    update.setSql("update mat00 set salp = 2 where matnum= :a0");
    const auto tryUpdate = [&](std::string_view matnum) {
        update.setText(0, matnum);
        try {
            update.execute();
            return std::string("written");
        } catch (const db::DbError& error) {
            return std::string(error.timedOut() ? "timed out" : error.what());
        }
    };
    {
        db::Transaction transaction(connection_);
        db::Query read(connection_);
        read.setLockingSelect("matnum, salp", "mat00", "matnum= :a0");
        read.setText(0, "read");
        read.open();
        ASSERT_TRUE(read.next());
        EXPECT_EQ(read.textField(1), "1");
        read.close();
        EXPECT_EQ(tryUpdate("read"), "timed out");
        EXPECT_EQ(tryUpdate("other"), GetParam() == Backend::SQLite3 ? "timed out" : "written");
        EXPECT_EQ(writer.timeOuts().size(), GetParam() == Backend::SQLite3 ? 2u : 1u);
        transaction.commit();
    }
    EXPECT_EQ(tryUpdate("read"), "written");
}

// A statement that runs for a long time on each backend, unless it is cancelled.
std::string longStatement(Backend backend) {
    // Both give their single row only at the end, so open blocks. The recursion has no limit and
    // its filter matches nothing; the sleep lasts 60 seconds, well over the 20 the test allows.
    return backend == Backend::SQLite3
               ? "with recursive c(x) as (select 1 union all select x + 1 from c) "
                 "select count(*) from c where x < 0"
               : "select count(*) from pg_sleep(60)";
}

TEST_P(Database, CancelFromAnotherThreadEndsTheRunningStatement) {
    db::Query query(connection_);
    query.setSql(longStatement(GetParam()));
    connection_.cancel();  // nothing runs yet: nothing to cancel
    // The pause gives the main thread time to get into open, which then blocks there. That is why
    // the cancel has to come from a second thread and through the connection.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        connection_.cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    try {
        query.open();
        ADD_FAILURE() << "the statement was not cancelled";
    } catch (const db::DbError& error) {
        // SQLite's driver reports its "interrupted" as a general error.
        EXPECT_EQ(error.sqlState(), GetParam() == Backend::SQLite3 ? "HY000" : "57014")
            << error.what();
        // A caller that reopens lost connections must not do so after a cancel.
        EXPECT_FALSE(error.connectionLost());
    }
    // Reached whether or not open threw, as ADD_FAILURE only records. A thread destroyed without a
    // join would end the whole test program.
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds{20});
    query.setSql("select count(*) from mat00");
    query.open();
    ASSERT_TRUE(query.next()) << "the connection works on after a cancel";
}

TEST_P(Database, AReadOnlyConnectionReadsButDoesNotWrite) {
    database_.run("insert into mat00 (matnum, salp) values ('M1', 1)");
    db::Connection reader;
    // Like the time-outs, this is set before open.
    reader.readOnly = true;
    reader.open(database_.connectionText());
    db::Query query(reader);
    query.setSql("select salp from mat00");
    query.open();
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.doubleField(0), 1);
    query.setSql("update mat00 set salp = 2");
    try {
        query.execute();
        ADD_FAILURE() << "a read-only connection wrote";
    } catch (const db::DbError& error) {
        // 25006 is PostgreSQL's code for a write in a read-only transaction.
        EXPECT_EQ(error.sqlState(), GetParam() == Backend::SQLite3 ? "HY000" : "25006")
            << error.what();
    }
    EXPECT_EQ(database_.rows("select salp from mat00"), (Rows{{"1"}}));
}

TEST_P(Database, ALostConnectionSaysSoUntilItIsOpenedAgain) {
    database_.run("insert into mat00 (matnum, salp) values ('M1', 1)");
    db::Query query(connection_);
    query.setSql("update mat00 set salp = :a0");
    database_.cutOffOtherConnections();
    // The second attempt shows that the loss is remembered: the query neither reconnects by itself
    // nor turns to another kind of error.
    for (const int attempt : {1, 2}) {
        SCOPED_TRACE(attempt);
        query.setDouble(0, 2);
        try {
            query.execute();
            ADD_FAILURE() << "wrote on a connection that was cut off";
        } catch (const db::DbError& error) {
            EXPECT_TRUE(error.connectionLost()) << error.what();
        }
    }
    // open is called without a close before it, so it has to replace the lost connection itself.
    connection_.open(database_.connectionText());
    query.setSql("update mat00 set salp = :a0");
    query.setDouble(0, 3);
    query.execute();
    EXPECT_EQ(database_.rows("select salp from mat00"), (Rows{{"3"}}));
}

TEST_P(Database, QueryOutlivesAReopenedConnection) {
    db::Query query(connection_);
    query.setSql("insert into mat00 (matnum) values (:a0)");
    connection_.close();
    // Closing takes the prepared statement away, and with it the parameters that could be set.
    EXPECT_THROW(query.setText(0, "x"), db::DbError);
    connection_.open(database_.connectionText());
    // Unchanged text normally keeps its prepared statement, but that one belonged to the closed
    // connection. Setting the same text must prepare it again on the new one, or the insert would
    // have nothing to run on.
    query.setSql("insert into mat00 (matnum) values (:a0)");
    query.setText(0, "after");
    query.execute();
    EXPECT_EQ(database_.rows("select matnum from mat00"), (Rows{{"after"}}));
}

// Runs each test of the fixture once for each backend the support code lists, with the backend's
// name in the name of the test.
INSTANTIATE_TEST_SUITE_P(Backends, Database, testing::ValuesIn(test_support::allBackends()),
                         test_support::BackendName());

}  // namespace
