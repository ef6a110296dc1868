#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "app/Unit1.h"
#include "platform/db/Database.h"
#include "platform/locale/UserLocale.h"
#include "sheet/PriceTable.h"
#include "tests/app/AppTest.h"
#include "tests/support/Files.h"
#include "tests/support/TestDatabase.h"
#include "tests/update/PriceWorkbook.h"
#include "tests/update/RunCases.h"
#include "tools/price-server/PriceServer.h"
#include "update/PriceUpdate.h"

namespace {

namespace fs = std::filesystem;
using price_workbook::Row;

using namespace run_cases;

std::vector<Material> sortedByKey(std::vector<Material> materials) {
    std::sort(materials.begin(), materials.end(),
              [](const Material& a, const Material& b) { return a.matnum < b.matnum; });
    return materials;
}

std::vector<Material> readMat00(db::Connection& connection) {
    db::Query query(connection);
    query.setSql("select matnum, salp, price1, name from mat00");
    query.open();
    std::vector<Material> materials;
    while (query.next()) {
        materials.push_back(
            {query.textField(0), query.doubleField(1), query.doubleField(2), query.textField(3)});
    }
    return sortedByKey(std::move(materials));
}

std::string workbookBytes(const RunCase& c, const fs::path& folder) {
    if (c.notAWorkbook) return *c.notAWorkbook;
    const fs::path file = folder / "made.xlsx";
    price_workbook::write(file, c.sheet);
    return price_workbook::readBytes(file);
}

using Backend = test_support::Backend;

class UpdateRun : public testing::TestWithParam<std::tuple<Backend, RunCase>> {};

// The whole road: the window connects and fetches the workbook over HTTPS when it is shown, and
// each click of the update button runs the update and shows its message.
TEST_P(UpdateRun, ShowsTheOutcomeAndLeavesMat00AsExpected) {
    const auto& [backend, c] = GetParam();
    test_support::TemporaryFolder folder;
    test_support::ScratchDatabase database(backend);
    db::Connection checker;
    checker.open(database.connectionText());
    createMat00(database, checker, c.before);

    const TestCertificate certificate(folder.path() / "tls");
    PriceServer server(certificate);
    server.serve("/upload/prices.xlsx", workbookBytes(c, folder.path()));
    SiteValues site{database.connectionText(), server.baseUrl() + "/upload/prices.xlsx",
                    folder.path() / "R14Izi.xlsx", certificate.caFile().string(),
                    std::chrono::seconds(c.lockedKey.empty() ? 50 : 1)};
    std::vector<std::string> messages;
    TForm1 form(site,
                {[&](const QString& text) { messages.push_back(text.toStdString()); }, [] {}});
    form.show();
    ASSERT_TRUE(app_test::waitForWorker(form));
    ASSERT_EQ(messages, std::vector<std::string>{}) << "connecting or fetching failed";
    ASSERT_TRUE(form.UploadBut->isEnabled());

    std::optional<test_support::HeldLock> lock;
    if (!c.lockedKey.empty()) {
        lock.emplace(database, "update mat00 set name = name where matnum = '" + c.lockedKey + "'");
    }
    for (std::size_t press = 0; press < c.messages.size(); ++press) {
        QTest::mouseClick(form.UploadBut, Qt::LeftButton);
        ASSERT_TRUE(app_test::waitForWorker(form));
    }
    lock.reset();

    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(readMat00(checker), sortedByKey(c.after));
    EXPECT_LE(form.qgeneral->prepareCount(), 1u) << "the statement is prepared once per run";
    form.close();
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateRun,
                         testing::Combine(testing::ValuesIn(test_support::allBackends()),
                                          testing::ValuesIn(runCases())),
                         [](const testing::TestParamInfo<UpdateRun::ParamType>& info) {
                             return test_support::backendName(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
