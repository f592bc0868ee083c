// The holiday window: registering over consecutive days (across month and year ends) marks
// every existing schedule row of the month, a repeated date keeps one row, and a failure leaves
// nothing of the registration.

#include "app/setup/ta_gongzhong.h"
#include "setup_test_support.h"

#include "tessaly/grid/flex_grid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>

using namespace tessaly;
using tessaly::testing::SetupTest;

namespace {

class HolidayTest : public SetupTest {
protected:
    void registerHoliday(setup::TA_GongZhong& w, const QString& name, const QDate& first, int days)
    {
        w.Toolbar1_ButtonClick(2);
        w.Text1->setText(name);
        w.DTPicker1->setDate(first);
        w.Combo1->setCurrentIndex(days - 1);
        w.Toolbar1_ButtonClick(6);
    }
    QString holidays() { return column("SELECT Pub_JieRi_Date || '=' || Pub_JieRi_Name FROM TA_Pub_JieRi ORDER BY Pub_JieRi_Date"); }
};

INSTANTIATE_TEST_SUITE_P(Engines, HolidayTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

TEST_P(HolidayTest, DaysRunAcrossMonthAndYearEndsAndMarkEveryExistingRow)
{
    dept("Sales", 1);
    const qint64 ann = staff("Ann", 1, "Sales"), bob = staff("Bob", 2, "Sales"), cat = staff("Cat", 3, "Sales");
    scheduleRow(ann, 2024, 9, 30, -1);
    scheduleRow(bob, 2024, 9);
    scheduleRow(ann, 2024, 10, 1, 7);
    scheduleRow(ann, 2025, 1, 1, -5);
    scheduleRow(bob, 2023, 10); // another year keeps its codes

    setup::TA_GongZhong w;
    EXPECT_FALSE(w.Frame1->isEnabled());
    registerHoliday(w, " National Day ", QDate(2024, 9, 30), 3);
    EXPECT_EQ(prompts.messages(), QStringList{"Appending done!"});
    EXPECT_FALSE(w.Adding());
    EXPECT_EQ(holidays(), "2024-09-30= National Day ,2024-10-01= National Day ,2024-10-02= National Day ");
    EXPECT_EQ(code(ann, 2024, 9, 30), "-2");
    EXPECT_EQ(code(bob, 2024, 9, 30), "-2");
    EXPECT_EQ(codes(ann, 2024, 10, 1, 3), "-2 -2 0");
    EXPECT_EQ(code(bob, 2024, 10, 1), "none");
    EXPECT_EQ(code(cat, 2024, 9, 30), "none");
    EXPECT_EQ(code(bob, 2023, 10, 1), "0");
    EXPECT_EQ(w.Grid1->rows(), 4);
    EXPECT_EQ(w.Grid1->text(1, 2), " National Day ");

    registerHoliday(w, "New Year", QDate(2024, 12, 31), 2);
    EXPECT_EQ(code(ann, 2025, 1, 1), "-2");
    EXPECT_EQ(column("SELECT Pub_JieRi_Name FROM TA_Pub_JieRi WHERE Pub_JieRi_Date = '2025-01-01'"), "New Year");

    // Registering a date again replaces its name; the date keeps one row.
    registerHoliday(w, "Bridge day", QDate(2024, 10, 2), 1);
    EXPECT_EQ(column("SELECT Pub_JieRi_Name FROM TA_Pub_JieRi WHERE Pub_JieRi_Date = '2024-10-02'"), "Bridge day");
}

TEST_P(HolidayTest, DeleteKeepsTheScheduleCodesAndNeedsASelection)
{
    dept("Sales", 1);
    const qint64 ann = staff("Ann", 1, "Sales");
    scheduleRow(ann, 2024, 5, 1, -2);
    holiday("Labour Day", "2024-05-01");
    holiday("Labour Day", "2024-05-02");
    setup::TA_GongZhong w;

    w.Toolbar1_ButtonClick(4);
    EXPECT_EQ(prompts.last().text, "Please select one holiday to delete!");
    w.Grid1_Click(0); // the heading row selects nothing
    w.Toolbar1_ButtonClick(4);
    EXPECT_EQ(prompts.last().text, "Please select one holiday to delete!");

    prompts.clear();
    w.Grid1_Click(1);
    prompts.answer(ui::Answer::Ok);
    w.Toolbar1_ButtonClick(4);
    EXPECT_EQ(prompts.messages(), (QStringList{"Are you sure to delete?", "Deletion done!"}));
    EXPECT_EQ(holidays(), "2024-05-02=Labour Day");
    EXPECT_EQ(w.Grid1->rows(), 2);
    EXPECT_EQ(code(ann, 2024, 5, 1), "-2");
}

TEST_P(HolidayTest, EmptyNameIsRefusedAndAFailureLeavesNothing)
{
    dept("Sales", 1);
    const qint64 ann = staff("Ann", 1, "Sales");
    scheduleRow(ann, 2024, 10, 1, 5);
    holiday("Old", "2024-10-01");
    setup::TA_GongZhong w;

    w.Toolbar1_ButtonClick(2);
    w.Text1->setText("   ");
    w.Toolbar1_ButtonClick(6);
    EXPECT_EQ(prompts.last().text, "Please input the name of holiday!");
    EXPECT_TRUE(w.Adding());

    prompts.clear();
    tessaly::testing::refuseWrites(c(), "TA_Pub_JieRi", "INSERT", "NEW.Pub_JieRi_Date = '2024-10-03'");
    w.Text1->setText("National Day");
    w.DTPicker1->setDate(QDate(2024, 10, 1));
    w.Combo1->setCurrentIndex(2);
    w.Toolbar1_ButtonClick(6);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
    EXPECT_TRUE(w.Adding());
    EXPECT_EQ(holidays(), "2024-10-01=Old");
    EXPECT_EQ(codes(ann, 2024, 10, 1, 2), "5 0");
}

} // namespace
