// The run's own ordering of texts against the engines' ORDER BY, and its multi-row statements.

#include "app/calculation/bulk_sql.h"
#include "tests/support/db/test_database.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tessaly;
using tessaly::calculation::Bound_Values;
using tessaly::calculation::Bulk_Insert;
using tessaly::calculation::Text_Order;
using tessaly::calculation::Text_Ranks;

namespace {

class BulkSqlTest : public ::testing::TestWithParam<db::Engine> {
protected:
    void SetUp() override { db = tessaly::testing::TestDatabase::create(GetParam()); }
    db::Connection& c() { return db->conn(); }
    std::unique_ptr<tessaly::testing::TestDatabase> db;
};

INSTANTIATE_TEST_SUITE_P(Engines, BulkSqlTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

// Texts stored several hundred rows per statement come back in write order, keys in order, and
// sort by Text_Order exactly as the engine's ORDER BY on a text column sorts them.
TEST_P(BulkSqlTest, TextOrderAndRanksSortAsTheEngineDoes)
{
    const char* texts[] = {"Dept", "dept", "DEPT", "Dept_", "Dept ", "Depta", "DeptA", "Dep", "[x]", "_x", "Zz", "zZ",
                           "a", "A", "", "2009-03-01 07:00:05", "2009-03-01 7:00", "10", "9", "Émile", "émile", "Zoë",
                           "工作日", "休息日", "a\tb", "~"};
    const int n = static_cast<int>(std::size(texts));
    // More rows than one statement holds, so the last statement is a shorter one.
    const int rows = Bulk_Insert::rowsPerStatement(2) + 7;
    Bulk_Insert ins(c(), "TA_QJ_End", {"QJ_Type", "Per_Code"});
    Bound_Values row;
    for (int k = 0; k < rows; ++k) {
        row.clear();
        row.text(QString::fromUtf8(texts[k % n])).number(k);
        ins.add(row);
    }
    ins.finish();

    const db::Recordset byKey = c().query("SELECT QJ_Type, Per_Code FROM TA_QJ_End ORDER BY ID");
    ASSERT_EQ(byKey.recordCount(), rows);
    for (int k = 0; k < rows; ++k) ASSERT_EQ(byKey.row(k)[1].toInt(), k);

    const db::Recordset sorted = c().query("SELECT QJ_Type, Per_Code FROM TA_QJ_End ORDER BY QJ_Type, ID");
    std::vector<int> expected(static_cast<std::size_t>(rows));
    for (int k = 0; k < rows; ++k) expected[static_cast<std::size_t>(k)] = k;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](int a, int b) { return Text_Order(texts[a % n], texts[b % n]) < 0; });
    Text_Ranks ranks;
    std::vector<std::uint32_t> ids;
    for (const char* t : texts) ids.push_back(ranks.add(t));
    ranks.rank();
    for (int k = 0; k < rows; ++k) {
        const int got = sorted.row(k)[1].toInt();
        ASSERT_EQ(got, expected[static_cast<std::size_t>(k)]) << "position " << k << ": " << texts[got % n];
        if (k > 0) {
            const int before = sorted.row(k - 1)[1].toInt();
            EXPECT_LE(ranks.rankOf(ids[static_cast<std::size_t>(before % n)]), ranks.rankOf(ids[static_cast<std::size_t>(got % n)]));
            EXPECT_EQ(ranks.rankOf(ids[static_cast<std::size_t>(before % n)]) == ranks.rankOf(ids[static_cast<std::size_t>(got % n)]),
                      Text_Order(texts[before % n], texts[got % n]) == 0);
        }
    }
}

} // namespace
