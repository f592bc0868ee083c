// The custom staff fields window on both engines: opening under a unique trimmed name, closing
// with the employees' values, refusals, and closing as one transaction.

#include "app/personnel/hr_emp_system.h"
#include "personnel_test_support.h"

#include <QLabel>
#include <QPushButton>

using namespace tessaly;
using namespace tessaly::personnel;
using tessaly::testing::PersonnelTest;

namespace {

// The tests prepare a database, build HR_Emp_System on it, click a slot's button through
// Command1_Click, and compare the prompts, the slot's controls and the stored rows. Slots count
// from 0 while Custom_No counts from 1, so slot 3 is field 4 and its employee values sit in
// Custom_4. Answers to prompts are queued before the click, because the click has used them by the
// time it returns. The window takes its slots and its language when it is built, so database and
// language must be set first.
class EmpSystemTest : public PersonnelTest {
protected:
    void SetUp() override
    {
        PersonnelTest::SetUp();
        dept("Head", 1);
        openField(4, "Shoe Size");
        // Cid is marked deleted so that the tests can see whether closing a field reaches deleted
        // employees as well.
        for (const auto& [name, deleted] : std::vector<std::pair<const char*, int>>{{"Ann", 0}, {"Bob", 0}, {"Cid", 1}}) {
            staff(name, static_cast<int>(id("HR_Dept", "Dept_Name", "Head")) * 10 + deleted, "Head", deleted);
            // Custom_5 gets its own values beside Custom_4, so closing field 4 can be seen to
            // leave the neighbouring column alone.
            c().execute("UPDATE HR_Personnel SET Custom_4 = ?, Custom_5 = ? WHERE Per_Name = ?",
                        {QString("size of ") + name, QString("other of ") + name, name});
        }
    }
    // Joins name, button caption and Tag into one string. An open field 4 called Shoe Size gives
    // "Shoe Size|Cancel|1", a closed slot "|Open|0".
    QString slotState(const HR_Emp_System& w, int i)
    {
        return w.Label2[i]->text() + "|" + w.Command1[i]->text() + "|" + w.Command1[i]->property("Tag").toString();
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, EmpSystemTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

} // namespace

TEST_P(EmpSystemTest, LoadsEachSlotFromItsRow)
{
    HR_Emp_System w;
    EXPECT_EQ(w.windowTitle(), "Staff Info Definition");
    EXPECT_EQ(w.Label1[0]->text(), "Staff Info 1");
    EXPECT_EQ(w.Label1[19]->text(), "Staff Info 20");
    EXPECT_EQ(slotState(w, 3), "Shoe Size|Cancel|1");
    EXPECT_EQ(slotState(w, 4), "|Open|0");
}

TEST_P(EmpSystemTest, OpensUnderATrimmedUniqueName)
{
    HR_Emp_System w;
    struct Case {
        int slot;
        std::optional<QString> answer;
        const char* message; // nullptr: opened
        const char* after;   // the slot's controls afterwards
    };
    // The cases share one window and run in order. Slot 7 must stay closed through four refusals
    // so that the last case can open it. "SHOE size" collides with the open Shoe Size, so names
    // are compared without regard to case. A blank answer and a cancelled prompt end with the same
    // message.
    const Case cases[] = {
        {6, QString("  Blood Type "), nullptr, "Blood Type|Cancel|1"},
        {7, QString("   "), "Operation deleted!", "|Open|0"},
        {7, std::nullopt, "Operation deleted!", "|Open|0"},
        {7, QString("SHOE size"), "Operation failed: the name is existent, pls don't repeat!", "|Open|0"},
        {7, QString("empty9"), "Operation failed: the name is existent, pls don't repeat!", "|Open|0"}, // a seed name
        {7, QString("Locker"), nullptr, "Locker|Cancel|1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.after);
        prompts.clear();
        prompts.answerInput(k.answer);
        w.Command1_Click(k.slot);
        EXPECT_EQ(prompts.shown.front().text, "Please input item name of staff info:");
        EXPECT_EQ(prompts.shown.front().title, "Please input item name of staff info:");
        // messages() leaves out the input prompt, so an opening that succeeds gives an empty list
        // although shown has an entry.
        EXPECT_EQ(prompts.messages(), k.message ? QStringList{k.message} : QStringList{});
        EXPECT_EQ(slotState(w, k.slot), k.after);
    }
    // Slots 3, 6 and 7 are fields 4, 7 and 8, which gives this order. The refused names have left
    // no trace among the open fields.
    EXPECT_EQ(column("SELECT Custom_Name FROM HR_Custom_Main WHERE Be_Open = 1 ORDER BY Custom_No"),
              "Shoe Size,Blood Type,Locker");
}

TEST_P(EmpSystemTest, ClosingEmptiesTheColumnForEveryEmployee)
{
    HR_Emp_System w;
    prompts.answer(ui::Answer::Cancel);
    w.Command1_Click(3);
    EXPECT_EQ(prompts.shown.front().text, "Whether to cancel all staff [ Shoe Size ] info?");
    EXPECT_EQ(prompts.shown.front().icon, ui::Icon::None);
    EXPECT_EQ(prompts.shown.front().buttons, ui::Buttons::OkCancel);
    EXPECT_EQ(slotState(w, 3), "Shoe Size|Cancel|1");
    EXPECT_EQ(column("SELECT Custom_4 FROM HR_Personnel ORDER BY ID"), "size of Ann,size of Bob,size of Cid");

    prompts.clear();
    // No answer is queued this time, and the test prompt then confirms, so the close goes through.
    w.Command1_Click(3);
    EXPECT_EQ(slotState(w, 3), "|Open|0");
    EXPECT_EQ(column("SELECT Custom_Name FROM HR_Custom_Main WHERE Custom_No = 4"), "");
    EXPECT_EQ(column("SELECT Be_Open FROM HR_Custom_Main WHERE Custom_No = 4"), "0");
    // Three employees with empty values, joined by commas, read as ",,".
    EXPECT_EQ(column("SELECT Custom_4 FROM HR_Personnel ORDER BY ID"), ",,"); // deleted employees too
    EXPECT_EQ(column("SELECT Custom_5 FROM HR_Personnel ORDER BY ID"), "other of Ann,other of Bob,other of Cid");

    // The closed field's name blocks nothing; the reopened slot starts empty.
    prompts.answerInput(QString("Shoe Size"));
    w.Command1_Click(3);
    EXPECT_EQ(slotState(w, 3), "Shoe Size|Cancel|1");
    EXPECT_EQ(column("SELECT Custom_4 FROM HR_Personnel ORDER BY ID"), ",,");
}

TEST_P(EmpSystemTest, AFailedCloseLeavesTheFieldOpenWithItsValues)
{
    HR_Emp_System w;
    // With the table renamed, a statement on HR_Personnel fails while HR_Custom_Main can still be
    // written. Finding Be_Open at 1 and the old values afterwards shows that neither half of the
    // close has stayed.
    c().execute("ALTER TABLE HR_Personnel RENAME TO HR_Personnel_Away");
    w.Command1_Click(3);
    EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
    EXPECT_EQ(slotState(w, 3), "Shoe Size|Cancel|1");
    // The table needs its name back before the queries below can read it.
    c().execute("ALTER TABLE HR_Personnel_Away RENAME TO HR_Personnel");
    EXPECT_EQ(column("SELECT Be_Open FROM HR_Custom_Main WHERE Custom_No = 4"), "1");
    EXPECT_EQ(column("SELECT Custom_4 FROM HR_Personnel ORDER BY ID"), "size of Ann,size of Bob,size of Cid");
}

TEST_P(EmpSystemTest, ChineseTexts)
{
    core::state().Language_No = 0;
    HR_Emp_System w;
    EXPECT_EQ(w.windowTitle(), "员工信息参数定义");
    EXPECT_EQ(w.Label1[2]->text(), "员工信息 3");
    // Only the captions follow the language; the field name is shown as stored.
    EXPECT_EQ(slotState(w, 3), "Shoe Size|取消|1");
    EXPECT_EQ(slotState(w, 0), "|开启|0");
    w.Command1_Click(3);
    EXPECT_EQ(prompts.shown.front().text, "是否取消所有员工的 [ Shoe Size ] 信息?");
    prompts.clear();
    prompts.answerInput(QString(" "));
    w.Command1_Click(0);
    EXPECT_EQ(prompts.messages(), QStringList{"操作被取消!"});
}

// The window was loaded before another station opened or closed a slot: a click on that slot is
// refused as changed, never writes over the other station's field or empties its values, and
// the window then shows the slots as stored.
TEST_P(EmpSystemTest, ASlotAnotherStationChangedSinceTheWindowLoadedIsRefused)
{
    struct Case {
        const char* what;
        int slot;
        const char* meanwhile;
        const char* after; // the slot's controls afterwards
    };
    // In the third case the slot is open both when the window loads and when it is clicked. Only
    // the name differs, so comparing Be_Open alone would let this click empty the values of Boot
    // Size.
    const Case cases[] = {
        {"opened by the other", 6, "UPDATE HR_Custom_Main SET Be_Open = 1, Custom_Name = 'Badge' WHERE Custom_No = 7",
         "Badge|Cancel|1"},
        {"closed by the other", 3, "UPDATE HR_Custom_Main SET Be_Open = 0, Custom_Name = '' WHERE Custom_No = 4",
         "|Open|0"},
        {"closed and opened again under another name", 3,
         "UPDATE HR_Custom_Main SET Be_Open = 1, Custom_Name = 'Boot Size' WHERE Custom_No = 4", "Boot Size|Cancel|1"},
    };
    db::Connection other;
    other.open(db->connectionText());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Both slots are put back before the window is built, since the case before has changed
        // one of them. The window must load this state first and the other station's change must
        // come after it.
        other.execute("UPDATE HR_Custom_Main SET Be_Open = 0, Custom_Name = 'Empty7' WHERE Custom_No = 7");
        other.execute("UPDATE HR_Custom_Main SET Be_Open = 1, Custom_Name = 'Shoe Size' WHERE Custom_No = 4");
        HR_Emp_System w;
        other.execute(k.meanwhile);
        // Taken after the other station's change, so the comparison below checks that the click
        // itself wrote nothing.
        const QString fields = column("SELECT Custom_Name || ':' || Be_Open FROM HR_Custom_Main ORDER BY Custom_No");
        prompts.clear();
        // Used only for slot 6, which the window still takes for closed and so asks for a name.
        // Slot 3 asks for a confirmation instead.
        prompts.answerInput(QString("Locker"));
        w.Command1_Click(k.slot);
        // The last message is compared because a click on slot 3 may show its confirmation before
        // the refusal.
        EXPECT_EQ(prompts.messages().last(), db::changedRowText());
        EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
        EXPECT_EQ(column("SELECT Custom_Name || ':' || Be_Open FROM HR_Custom_Main ORDER BY Custom_No"), fields);
        EXPECT_EQ(column("SELECT Custom_4 FROM HR_Personnel ORDER BY ID"), "size of Ann,size of Bob,size of Cid");
        EXPECT_EQ(slotState(w, k.slot), k.after);
    }
}
