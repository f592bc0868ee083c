// The staff import beside another station's: the import waits while another station imports,
// shows the wait, and then finds the staff numbers the other stored since its check, so a
// number is never stored twice; fields, departments and departments to add that another station
// changed after the check are found under the import's lock too.

#include "app/personnel/hr_employee_load.h"
#include "personnel_test_support.h"
#include "tests/support/message_shot.h"
#include "tests/support/screen_shots.h"
#include "tests/support/wait_watch.h"
#include "tessaly/grid/flex_grid.h"

#include <QLineEdit>
#include <functional>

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

namespace {

// Another station works while the unknown-department question is up, between the check and the
// import.
class MeanwhilePrompts : public ui::ScriptedPrompts {
public:
    std::function<void()> meanwhile;
    ui::Answer doMessage(const QString& text, ui::Icon icon, ui::Buttons buttons, QWidget* parent,
                         const QString& title) override
    {
        if (text.startsWith("No [Dept.]") && meanwhile) meanwhile();
        return ui::ScriptedPrompts::doMessage(text, icon, buttons, parent, title);
    }
};

} // namespace

// The sheet names Plant and Depot (unknown: added), and Sales for row 4; a column is mapped to the
// field Locker. What another station did after the check is found under the import's lock: a
// field or department other than the check found refuses the sheet as changed.
TEST_P(StationImportTest, WhatAnotherStationChangedAfterTheCheckIsFoundUnderTheLock)
{
    struct Case {
        const char* what;
        std::vector<const char*> meanwhile;
        bool refused;
        const char* depts; // the live departments afterwards, name:One_No
    };
    const Case cases[] = {
        {"the mapped field closed", {"UPDATE HR_Custom_Main SET Be_Open = 0, Custom_Name = '' WHERE Custom_No = 2"}, true,
         "Sales:1,Works:2,Plant:3,Depot:4"},
        {"the mapped field moved to another slot",
         {"UPDATE HR_Custom_Main SET Be_Open = 0, Custom_Name = '' WHERE Custom_No = 2",
          "UPDATE HR_Custom_Main SET Be_Open = 1, Custom_Name = 'Locker' WHERE Custom_No = 6"},
         true, "Sales:1,Works:2,Plant:3,Depot:4"},
        {"a department of the sheet deleted", {"UPDATE HR_Dept SET Be_Power = 1 WHERE Dept_Name = 'Sales'"}, true,
         "Works:2,Plant:1,Depot:3"},
        {"a department of the sheet deleted and added again",
         {"UPDATE HR_Dept SET Be_Power = 1 WHERE Dept_Name = 'Sales'",
          "INSERT INTO HR_Dept (Dept_Name, One_No, Two_No, Three_No, Four_No, Dept_Level, Be_Power) "
          "VALUES ('Sales', 1, 0, 0, 0, 1, 0)"},
         true, "Works:2,Sales:1,Plant:3,Depot:4"},
        {"a department to add added by the other",
         {"INSERT INTO HR_Dept (Dept_Name, One_No, Two_No, Three_No, Four_No, Dept_Level, Be_Power) "
          "VALUES ('plant', 3, 0, 0, 0, 1, 0)"},
         false, "Sales:1,Works:2,plant:3,Depot:4"},
    };
    const qint64 works = id("HR_Dept", "Dept_Name", "Works");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c().execute("DELETE FROM HR_Personnel");
        c().execute("DELETE FROM HR_Dept WHERE ID > ?", {works});
        c().execute("UPDATE HR_Dept SET Be_Power = 0");
        c().execute("UPDATE HR_Custom_Main SET Be_Open = 0, Custom_Name = '' WHERE Custom_No = 6");
        openField(2, "Locker");
        MeanwhilePrompts meanwhile;
        ui::ScopedPrompts use(meanwhile);
        db::Connection other;
        other.open(db->connectionText());
        meanwhile.meanwhile = [&] {
            for (const char* sql : k.meanwhile) other.execute(sql);
        };
        meanwhile.answer(ui::Answer::Ok);

        personnel::HR_Employee_Load w;
        w.Text1->setText(QStringLiteral(IMPORT_FIXTURES "/unknown_depts.xlsx"));
        for (int r = 1; r <= 23; ++r) w.Grid1->setText(r, 2, QString());
        w.Grid1->setText(1, 2, "Name");
        w.Grid1->setText(2, 2, "Staff No");
        w.Grid1->setText(3, 2, "Dept");
        w.Grid1->setText(4, 2, "Locker");
        w.Command1_Click();

        ASSERT_FALSE(meanwhile.shown.empty());
        if (k.refused) {
            EXPECT_EQ(meanwhile.last().text, db::changedRowText());
            EXPECT_EQ(meanwhile.last().icon, ui::Icon::Critical);
            EXPECT_EQ(column("SELECT COUNT(*) FROM HR_Personnel"), "0");
            // The list offers the open fields as stored now.
            const QString open = column("SELECT Custom_Name FROM HR_Custom_Main WHERE Be_Open = 1 ORDER BY Custom_No");
            EXPECT_EQ(w.Choices.join(","), "Name,Staff No,Dept" + (open.isEmpty() ? "" : "," + open));
            tessaly::testing::Message_Shot(meanwhile.last().text, meanwhile.last().icon, meanwhile.last().buttons,
                                           QString("import_refused_%1").arg(&k - cases));
            w.show();
            tessaly::testing::Grab_Shot(w, QString("import_refused_%1_window").arg(&k - cases));
        } else {
            EXPECT_EQ(meanwhile.last().text, "Import successfully! Imported [ 4 ] staff info!");
            EXPECT_EQ(column("SELECT p.Per_Name || ':' || d.Dept_Name FROM HR_Personnel p JOIN HR_Dept d ON d.ID = p.Dept_ID "
                             "ORDER BY p.ID"),
                      "Gus:plant,Hal:Depot,Ida:plant,Jan:Sales");
        }
        // The departments the operator let the check add stay, each at a position of its own.
        EXPECT_EQ(column("SELECT Dept_Name || ':' || One_No FROM HR_Dept WHERE Be_Power = 0 ORDER BY ID"), k.depts);
    }
}
