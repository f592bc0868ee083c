// The staff import beside another station's: the import waits while another station imports,
// shows the wait, and then finds the staff numbers the other stored since its check, so a
// number is never stored twice.

#include "app/personnel/hr_employee_load.h"
#include "personnel_test_support.h"
#include "tests/support/wait_watch.h"
#include "tessaly/grid/flex_grid.h"

#include <QLineEdit>

using namespace tessaly;
using namespace std::chrono_literals;
using tessaly::testing::PersonnelTest;

namespace {

class StationImportTest : public PersonnelTest {
protected:
    void SetUp() override
    {
        PersonnelTest::SetUp();
        db::setWaitLimits({10000ms, 5000ms, 10ms});
        dept("Sales", 1);
        dept("Works", 2);
    }
    void TearDown() override
    {
        db::setWaitLimits({});
        PersonnelTest::TearDown();
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, StationImportTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

} // namespace

TEST_P(StationImportTest, AnImportWaitsForAnotherStationsAndRefusesTheNumbersItStoredMeanwhile)
{
    // The other station imports the same sheet: Dan (301) is stored, not yet committed.
    db::Connection other;
    other.open(db->connectionText());
    other.beginLockedTransaction(db::WriteLock::Staff);
    other.execute("INSERT INTO HR_Personnel (Dept_Name, Per_Name, Per_Code, Be_Power) VALUES ('Sales', 'Dan', 301, 0)");
    tessaly::testing::Wait_Watch watch([&] { other.commit(); });

    personnel::HR_Employee_Load w;
    w.Text1->setText(QStringLiteral(IMPORT_FIXTURES "/heading.xlsx"));
    for (int r = 1; r <= 23; ++r) w.Grid1->setText(r, 2, QString());
    w.Grid1->setText(1, 2, "Name");
    w.Grid1->setText(2, 2, "Staff No");
    w.Grid1->setText(3, 2, "Dept");
    w.Command1_Click();

    EXPECT_EQ(watch.text, "Waiting for another station...");
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.last().text, "In Excel file 2 line, [staff No.] have existed into data!");
    EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
    EXPECT_EQ(column("SELECT Per_Code FROM HR_Personnel ORDER BY ID"), "301");
}
