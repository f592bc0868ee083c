// The regrouping takes the scratch tables' rows from the rows the run writes there: what it builds
// must be exactly what reading the tables back gives, texts, figures, defaults and order.

#include "app/calculation/result_store.h"
#include "tests/support/db/test_database.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace tessaly;
using calculation::Shared_Rows;
using calculation::Table_Rows;

namespace {

class RegroupTest : public ::testing::TestWithParam<db::Engine> {
protected:
    void SetUp() override { settings = tessaly::testing::TestDatabase::create(GetParam(), db::settingsTables()); }
    db::Connection& set() { return settings->conn(); }
    std::unique_ptr<tessaly::testing::TestDatabase> settings;
};

INSTANTIATE_TEST_SUITE_P(Engines, RegroupTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

std::shared_ptr<Table_Rows> rowsOf(const std::vector<std::vector<QVariant>>& rows)
{
    auto out = std::make_shared<Table_Rows>();
    for (const auto& row : rows) {
        for (const QVariant& v : row) out->values.value(v);
        ++out->count;
    }
    return out;
}

// Report lines of a few employees: departments that differ only in case count as one, staff
// numbers order as texts, a later date written first, blank, fractional and unreadable figures,
// texts beyond ASCII, an employee without rows.
TEST_P(RegroupTest, DayLinesFromTheWrittenRowsAreTheReadBack)
{
    auto line = [](const char* name, const char* code, const char* dept, const char* day, const char* shift,
                   std::vector<const char*> figures) {
        std::vector<QVariant> row{QString::fromUtf8(name), code, QString::fromUtf8(dept), day, QString::fromUtf8(shift),
                                  "08:00", "17:00", "", ""}; // T_1 .. T_9, then the figures T_10 .. T_16
        for (const char* f : figures) row.push_back(f);
        return row;
    };
    const std::vector<Shared_Rows> written{
        rowsOf({line("Zoë", "12", "Assembly", "2024-03-05", "Day", {"8", "", "0.5", "", "", "", "1"}),
                line("Zoë", "12", "Assembly", "2024-03-04", "Day", {"7.25", "1", "", "2", "", "", ""})}),
        rowsOf({}),
        rowsOf({line("王伟", "9", "assembly", "2024-03-04", "夜班", {"", "", "", "", "3", "", "x"}),
                line("Ann", "10", "ASSEMBLY", "2024-03-04", "Day", {"8", "", "", "", "", "1.5", ""}),
                line("Bob", "2", "Paint", "2024-03-04", "", {"", "", "", "", "", "", ""})}),
    };
    for (const Shared_Rows& rows : written) calculation::Insert_Rows(set(), "Temp_2", {calculation::Day_Report_Columns(), rows->values, rows->count});

    const calculation::Day_Lines read = calculation::Read_Day_Report(set(), 5);
    const calculation::Day_Lines memory = calculation::Day_Lines_Of(written);
    ASSERT_EQ(memory.lines.size(), 5u);
    ASSERT_EQ(read.lines.size(), memory.lines.size());
    for (std::size_t k = 0; k < read.lines.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(memory.lines[k].texts, read.lines[k].texts);
        EXPECT_EQ(memory.lines[k].figures, read.lines[k].figures);
    }
    EXPECT_EQ(memory.order, read.order);
    // By day, then department without case, staff number as a text, shift.
    EXPECT_EQ(memory.order, (std::vector<std::uint32_t>{3, 1, 2, 4, 0}));
}

// Summary days: staff numbers as numbers, defaults for the columns a row leaves out.
TEST_P(RegroupTest, StoredDaysFromTheWrittenRowsAreTheReadBack)
{
    auto day = [](const char* name, int code, const char* dept, const char* iso, const char* type, std::vector<int> figures) {
        std::vector<QVariant> row{QString::fromUtf8(name), code, QString::fromUtf8(dept), iso, type};
        for (int f : figures) row.push_back(f);
        return row;
    };
    // Sum_GZ .. Sum_JiaLei_2: twelve figures, as a Grid_Sum of 18 columns stores them.
    const std::vector<Shared_Rows> written{
        rowsOf({day("Ann", 10, "Paint", "2024-03-04", "1", {100, 0, 0, 2, 0, 0, 5, 0, 0, 0, 0, 7}),
                day("Ann", 10, "Paint", "2024-03-05", "-1", {0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0})}),
        rowsOf({day("Émile", 3, "paint", "2024-03-04", "", {0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0}),
                day("Bob", 2, "Assembly", "2024-03-04", "-2", {0, 0, 100, 0, 0, 0, 0, 0, 2000000000, 0, 0, 0})}),
    };
    QStringList columns = calculation::Day_Result_Columns(18, 1);
    for (const Shared_Rows& rows : written) calculation::Insert_Rows(set(), "TA_Day_End", {columns, rows->values, rows->count});

    // Fields up to 20: the last three are columns the rows leave at their default.
    for (int last : {17, 20}) {
        SCOPED_TRACE(last);
        const calculation::Stored_Days read = calculation::Read_Stored_Days(set(), last);
        const calculation::Stored_Days memory = calculation::Stored_Days_Of(written, last);
        ASSERT_EQ(memory.days.size(), 4u);
        ASSERT_EQ(read.days.size(), memory.days.size());
        for (std::size_t k = 0; k < read.days.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(memory.days[k].name, read.days[k].name);
            EXPECT_EQ(memory.days[k].dept, read.days[k].dept);
            EXPECT_EQ(memory.days[k].iso, read.days[k].iso);
            EXPECT_EQ(memory.days[k].type, read.days[k].type);
            EXPECT_EQ(memory.days[k].code, read.days[k].code);
        }
        EXPECT_EQ(memory.fields, read.fields);
        EXPECT_EQ(memory.figures, read.figures);
        EXPECT_EQ(memory.order, read.order);
        EXPECT_EQ(memory.order, (std::vector<std::uint32_t>{3, 2, 0, 1}));
    }
}

} // namespace
