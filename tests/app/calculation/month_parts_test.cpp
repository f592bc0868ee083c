// The range checks of the run and the conversion of figures to stored hundredths.

#include "app/calculation/result_store.h"
#include "app/calculation/run_inputs.h"

#include <gtest/gtest.h>

using namespace tessaly::calculation;

namespace {

struct Parts_Case {
    const char* from;
    const char* to;
    Range_Check check;
    std::vector<Month_Part> parts;
};

class MonthPartsTest : public ::testing::TestWithParam<Parts_Case> {};

// The limit is on calendar months touched, not on days: 2024-01-31 to 2024-03-01 is only 31 days
// but touches three months and is refused, while the 60 days from 2024-01-01 to 2024-02-29 pass.
// Each accepted part holds year, month, first day and last day.
const Parts_Case kParts[] = {
    {"2024-01-31", "2024-03-01", Range_Check::Too_Many_Months, {}},
    {"2024-01-01", "2024-02-29", Range_Check::Ok, {{2024, 1, 1, 31}, {2024, 2, 1, 29}}},
    {"2023-12-15", "2024-01-10", Range_Check::Ok, {{2023, 12, 15, 31}, {2024, 1, 1, 10}}},
    {"2024-03-07", "2024-03-07", Range_Check::Ok, {{2024, 3, 7, 7}}},
    {"2024-03-08", "2024-03-07", Range_Check::From_After_To, {}},
    {"2023-11-30", "2024-01-01", Range_Check::Too_Many_Months, {}},
    {"2024-02-10", "2024-02-20", Range_Check::Ok, {{2024, 2, 10, 20}}},
};

INSTANTIATE_TEST_SUITE_P(Ranges, MonthPartsTest, ::testing::ValuesIn(kParts));

} // namespace

TEST_P(MonthPartsTest, SplitsTheRangeIntoCalendarMonths)
{
    const Parts_Case& c = GetParam();
    // Starts with a junk part, so the cases that expect an empty list also prove that a refusal
    // clears what the caller passed in.
    std::vector<Month_Part> parts{{1, 1, 1, 1}};
    EXPECT_EQ(Month_Parts(QDate::fromString(c.from, Qt::ISODate), QDate::fromString(c.to, Qt::ISODate), parts), c.check);
    EXPECT_EQ(parts, c.parts);
}

TEST(StoredFigureTest, HundredthsHalvesToEven)
{
    // 0.125 is 12.5 hundredths and goes down to the even 12; 0.135 is 13.5 and goes up to 14.
    // Blank text counts as 0.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"0.07", 7}, {"0.125", 12}, {"0.135", 14}, {"", 0}, {" ", 0}, {"480", 48000}, {"-1.5", -150}, {"1", 100},
    };
    for (const auto& [text, stored] : cases) EXPECT_EQ(Stored_Figure(QString::fromUtf8(text)), stored) << text;
    // A cell that is no number stops the run rather than storing a guess.
    EXPECT_ANY_THROW(Stored_Figure(QStringLiteral("08:00")));
}
