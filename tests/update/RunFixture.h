// What a test of the update run holds on the backend of its parameter: a scratch database, a
// connection to it and the query a run writes through, the price table, the user's text
// conventions, the workbook's place, and mat00 read back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "sheet/PriceTable.h"
#include "sheet/ValueText.h"
#include "tests/support/Files.h"
#include "tests/support/TestDatabase.h"

class RunFixture : public testing::TestWithParam<test_support::Backend> {
  protected:
    using Rows = std::vector<std::vector<std::string>>;

    // `schema` makes mat00; the connection is opened after it.
    explicit RunFixture(std::initializer_list<std::string_view> schema) : database_(GetParam()) {
        database_.run(schema);
        connection_.open(database_.connectionText());
    }

    Rows mat00() {
        return database_.rows("select matnum, salp, price1 from mat00 order by matnum");
    }

    test_support::TemporaryFolder folder_;
    test_support::ScratchDatabase database_;
    db::Connection connection_;
    db::Query query_{connection_};
    sheet::PriceTable table_;
    const sheet::TextConventions conventions_ = sheet::userTextConventions();
    const std::filesystem::path workbook_ = folder_ / "prices.xlsx";
};
