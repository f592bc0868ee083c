// The terminal register and its editor: the list, the buttons' select and rights messages, the
// soft delete, the editor's rules and checks, and the three on-line actions against the
// simulated terminal, with the commands they send.

#include "app/core/terminal_guard.h"
#include "app/terminals/fg_mach.h"
#include "app/terminals/fg_mach_a_u.h"
#include "app/terminals/mach_link.h"
#include "platform/db/write_lock.h"
#include "tessaly/grid/flex_grid.h"
#include "terminals_test_support.h"
#include "tests/app/core/input_events.h"
#include "tests/support/message_shot.h"
#include "tests/support/wait_watch.h"
#include "window_shots.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using namespace tessaly;
using namespace tessaly::terminals;
using namespace std::chrono_literals;
using tessaly::testing::TerminalsTest;

namespace {

// Exercises the terminal list and its editor on both database engines, with prompts answered from
// a queue and a simulator recording what is sent. List tests insert rows, open Fg_Mach, select a
// row and press a toolbar button or call an action by row ID. Editor tests fill the boxes and call
// Save. Results are read from the prompts, the Mach_Info rows and the recorded commands. Several
// tests change a row behind an open window, as another station would, and expect a refusal with
// nothing sent or overwritten.
class FgMachTest : public TerminalsTest {
protected:
    std::unique_ptr<Fg_Mach> window()
    {
        auto w = std::make_unique<Fg_Mach>(*main);
        return w;
    }
    // Column 2 holds the terminal number and is visible, unlike columns 1 and 3, whose width is 0.
    void select(Fg_Mach& w, int row) { w.Grid1->setActiveCell(row, 2); }
};

INSTANTIATE_TEST_SUITE_P(Engines, FgMachTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

TEST_P(FgMachTest, ListsLiveTerminalsByNumberWithThePasswordMasked)
{
    // Inserted as 7, 3, 4, so the order 3, 7 in the grid has to come from sorting by number.
    mach(7, 2, 2, {}, {}, "5005", "12345", "10.0.0.7", {}, {}, "Gate");
    mach(3, 1, 0, "2", "9600");
    mach(4, 0, 3, "1", "38400", {}, {}, {}, "555-1234", "30", {}, 1); // deleted
    c().execute("UPDATE Mach_Info SET Mach_Type = 1 WHERE Mach_Name = 4");
    auto w = window();
    // The header and two live terminals; number 4 carries the deleted mark and is left out.
    ASSERT_EQ(w->Grid1->rows(), 3);
    EXPECT_EQ(w->windowTitle(), "Connect To Terminal");
    EXPECT_EQ(w->Grid1->text(0, 2), "Dev. No");
    EXPECT_EQ(w->Grid1->text(1, 2), "3");
    EXPECT_EQ(w->Grid1->text(1, 4), "Vireo-B&24Bell");
    EXPECT_EQ(w->Grid1->text(1, 5), "485/232");
    EXPECT_EQ(w->Grid1->text(2, 2), "7");
    EXPECT_EQ(w->Grid1->text(2, 5), "TCP/IP");
    // The stored password has five characters and the mask six, so the mask does not give away the
    // length.
    EXPECT_EQ(w->Grid1->text(2, 9), "******");
    EXPECT_EQ(w->Grid1->text(2, 13), "Gate");
    EXPECT_EQ(w->Grid1->columnWidth(1), 0);
    EXPECT_EQ(w->Grid1->columnWidth(3), 0);
}

TEST_P(FgMachTest, EveryButtonButAddNeedsASelectedRowAndTheTerminalRight)
{
    mach(3, 1, 0, "2", "9600");
    core::state().Language_No = 0;
    auto w = window();
    const std::pair<int, const char*> selects[] = {
        {3, "请选择一台考勤机来修改!"},           {4, "请选择一台考勤机来删除!"},
        {6, "请选择要测试连接和校对机器时钟的考勤机!"}, {8, "请选择要清除管理员的考勤机!"},
        {10, "请选择要初始化的考勤机!"},          {11, "请选择要设置响铃时间的考勤机!"},
        {12, "请选择要开锁设置的考勤机!"}};
    // Nothing has been selected yet, so each button stops at its own request to choose a terminal.
    for (const auto& [button, text] : selects) {
        prompts.clear();
        w->Toolbar1_ButtonClick(button);
        EXPECT_EQ(prompts.messages(), QStringList{QString::fromUtf8(text)}) << button;
    }
    // A grade-1 operator without a grant on the terminal.
    c().execute("INSERT INTO Sys_Operator (Op_Name, Op_Grade, Be_Delete) VALUES ('Clerk', 1, 0)");
    core::state().Login_ID = static_cast<qint32>(c().query("SELECT ID FROM Sys_Operator WHERE Op_Name = 'Clerk'").number("ID"));
    core::state().Login_Name = "Clerk";
    // With a row selected the first check passes, which leaves the missing right as the reason for
    // the refusal.
    select(*w, 1);
    for (int button : {3, 4, 6, 8, 10, 11, 12}) {
        prompts.clear();
        w->Toolbar1_ButtonClick(button);
        EXPECT_EQ(prompts.messages(), QStringList{QString::fromUtf8("你没有使用的权限!")}) << button;
    }
    EXPECT_TRUE(simulator.requests().empty());
}

TEST_P(FgMachTest, DeleteAsksThenMarksTheRowDeleted)
{
    const qint32 id = mach(5, 1, 0, "2", "9600");
    auto w = window();
    select(*w, 1);
    prompts.answer(ui::Answer::Cancel);
    w->Toolbar1_ButtonClick(4);
    EXPECT_EQ(prompts.messages().front(), "Are you sure to deleting the Dev. No [ 5 ] ?");
    EXPECT_EQ(number("SELECT Be_Power AS N FROM Mach_Info WHERE ID = ?", {id}), 0);
    prompts.clear();
    // No answer is queued this time, and the prompt then counts as accepted: the same click that
    // was cancelled above now deletes.
    w->Toolbar1_ButtonClick(4);
    EXPECT_EQ(prompts.messages().back(), "Deletion done!");
    // Deleting sets Be_Power to 1 and keeps the row in the table, so the list is left with its
    // header alone.
    EXPECT_EQ(number("SELECT Be_Power AS N FROM Mach_Info WHERE ID = ?", {id}), 1);
    EXPECT_EQ(w->Grid1->rows(), 1);
}

TEST_P(FgMachTest, ADeleteActsOnlyOnTheTerminalTheQuestionNamed)
{
    struct Case {
        const char* name;
        const char* other; // what another station wrote after the list was shown
        // A null message stands for db::changedRowText(), the refusal text for a row that changed
        // since it was listed.
        const char* message;
        const char* after; // Be_Power and number afterwards
    };
    const Case cases[] = {
        // Nothing left to delete: refused too, and the list shows it gone.
        {"deleted already", "UPDATE Mach_Info SET Be_Power = 1 WHERE ID = ?", nullptr, "1|5"},
        {"given another number", "UPDATE Mach_Info SET Mach_Name = 6 WHERE ID = ?", nullptr, "0|6"},
        {"replaced by a new terminal of the number", "DELETE FROM Mach_Info WHERE ID = ?", nullptr, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        prompts.clear();
        c().execute("DELETE FROM Mach_Info");
        const qint32 id = mach(5, 1, 0, "2", "9600");
        auto w = window();
        select(*w, 1);
        c().execute(k.other, {id});
        // The new row has the same number, 5, but another ID. A delete that looked its target up
        // by number would hit a terminal the operator never chose.
        if (QString(k.name).startsWith("replaced")) mach(5, 1, 0, "2", "9600");
        w->Toolbar1_ButtonClick(4);
        const QString message = k.message ? QString(k.message) : db::changedRowText();
        EXPECT_EQ(prompts.messages().back(), message);
        const db::Recordset rs = c().query("SELECT Be_Power, Mach_Name FROM Mach_Info WHERE ID = ?", {id});
        EXPECT_EQ(rs.isEmpty() ? QString() : rs.text("Be_Power") + "|" + rs.text("Mach_Name"), k.after);
        // A refusal shows the terminals as they are now.
        if (!k.message) {
            EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
            // The header is not counted: the grid has to match the live rows in the table, which
            // shows it was read again after the refusal.
            EXPECT_EQ(number("SELECT COUNT(*) AS N FROM Mach_Info WHERE Be_Power = 0"), w->Grid1->rows() - 1);
            // In the replaced case the count must be 0, which proves that the new terminal
            // numbered 5 was not marked deleted.
            EXPECT_EQ(number("SELECT COUNT(*) AS N FROM Mach_Info WHERE Be_Power = 1"), QString(k.name).startsWith("deleted") ? 1 : 0);
        }
    }
}

// Every on-line action and the editor work on the terminal the selected row shows, read again
// once the questions are answered: a row another station changed meanwhile is refused before
// anything reaches a terminal, and the list shows the terminals as they are now.
TEST_P(FgMachTest, ActionsOnARowAnotherStationChangedMeanwhileAreRefused)
{
    struct Change {
        const char* name;
        const char* other; // on the row's ID
        const char* shown; // the list's first number afterwards
    };
    const Change changes[] = {
        {"renumbered", "UPDATE Mach_Info SET Mach_Name = 6 WHERE ID = ?", "6"},
        {"relinked", "UPDATE Mach_Info SET Com_IP = '127.0.0.2' WHERE ID = ?", "5"},
        {"given another remark", "UPDATE Mach_Info SET Mach_Remark = 'Lobby' WHERE ID = ?", "5"},
        {"deleted", "UPDATE Mach_Info SET Be_Power = 1 WHERE ID = ?", ""},
        {"replaced by a new terminal of the number", "DELETE FROM Mach_Info WHERE ID = ?", "5"},
    };
    const std::pair<int, const char*> buttons[] = {{3, "modify"}, {6, "test"},  {8, "clear managers"},
                                                   {10, "initialise"}, {11, "bells"}, {12, "lock times"}};
    // The bell and lock windows are replaced by functions that fail the test, so a changed row
    // that got past the check is noticed even though these two buttons send nothing by themselves
    // here.
    Fg_Mach::Set_Bell_Window([](core::Sys_Main&, qint32, QWidget*) { ADD_FAILURE() << "the bell window opened"; });
    Fg_Mach::Set_Lock_Window([](core::Sys_Main&, qint32, QWidget*) { ADD_FAILURE() << "the lock window opened"; });
    // Terminal 5 exists in the simulator, so an action that slipped through would be recorded as a
    // request.
    terminals.add(5);
    for (const Change& k : changes)
        for (const auto& [button, action] : buttons) {
            SCOPED_TRACE(std::string(action) + ", the row " + k.name);
            c().execute("DELETE FROM Mach_Info");
            const qint32 id = mach(5, 1, 2, {}, {}, QString::number(tcpPort), "0", "127.0.0.1", {}, {}, "Hall");
            // The window reads the list before the row is changed below; the other way round it
            // would show the new values and there would be nothing to refuse.
            auto w = window();
            select(*w, 1);
            c().execute(k.other, {id});
            if (QString(k.name).startsWith("replaced")) mach(5, 1, 2, {}, {}, QString::number(tcpPort), "0", "127.0.0.1", {}, {}, "Hall");
            prompts.clear();
            simulator.clearTranscript();
            // Button 10 asks two questions and 8 asks one. Answering Ok throughout takes the
            // action past them, to the point where the row is read again.
            for (int n = 0; n < 3; ++n) prompts.answer(ui::Answer::Ok); // the questions of 8 and 10
            w->Toolbar1_ButtonClick(button);
            ASSERT_FALSE(prompts.shown.empty());
            EXPECT_EQ(prompts.last().text, db::changedRowText());
            EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
            EXPECT_TRUE(simulator.requests().empty());
            // Column 2 of the first data row shows the list was refreshed: "6" after the
            // renumbering, and no data row at all after the deletion.
            EXPECT_EQ(w->Grid1->rows() > 1 ? w->Grid1->text(1, 2) : QString(), k.shown);
        }
    // The row as shown: the action goes on.
    c().execute("DELETE FROM Mach_Info");
    mach(5, 1, 2, {}, {}, QString::number(tcpPort), "0", "127.0.0.1", {}, {}, "Hall");
    auto w = window();
    select(*w, 1);
    // Ok answers the loop did not use must not reach the clock question, so the clear comes before
    // the two Cancels are queued.
    prompts.clear();
    prompts.answer(ui::Answer::Cancel);
    prompts.answer(ui::Answer::Cancel);
    w->Toolbar1_ButtonClick(6);
    EXPECT_EQ(commands(), (std::vector<int>{0x81, 0x81})); // the keypad locked and unlocked
    // The replacements are set on the class, not on one window, and would otherwise stay in place
    // for later tests.
    Fg_Mach::Set_Bell_Window({});
    Fg_Mach::Set_Lock_Window({});

    // Pictures of a refusal in both languages: the box, then the list as it is now.
    for (int language : {0, 1}) {
        core::state().Language_No = language;
        c().execute("DELETE FROM Mach_Info");
        const qint32 id = mach(5, 1, 2, {}, {}, QString::number(tcpPort), "0", "127.0.0.1", {}, {}, "Hall");
        auto shown = window();
        select(*shown, 1);
        // A three-digit number and 60 wide characters make the refreshed row a demanding one for
        // the picture.
        c().execute("UPDATE Mach_Info SET Mach_Name = 250, Mach_Remark = ? WHERE ID = ?", {QString(60, QChar(0x5927)), id});
        prompts.clear();
        shown->Toolbar1_ButtonClick(6);
        EXPECT_EQ(prompts.messages(), QStringList{db::changedRowText()});
        tessaly::testing::Message_Shot(prompts.last().text, prompts.last().icon, prompts.last().buttons,
                                       QString("fg-mach-row-changed-box-%1").arg(language));
        tessaly::testing::Window_Shot(*shown, QString("fg-mach-row-changed-%1").arg(language));
    }
}

TEST_P(FgMachTest, TheTerminalActedOnIsTheRowTheKeysMovedTo)
{
    // Sorted by number, the terminals 3, 5 and 7 fill rows 1, 2 and 3.
    const qint32 three = mach(3, 1, 0, "2", "9600");
    const qint32 five = mach(5, 1, 0, "2", "9600");
    const qint32 seven = mach(7, 1, 0, "2", "9600");
    auto w = window();
    tessaly::testing::showForInput(*w);
    tessaly::testing::clickCell(*w->Grid1, 1, 2);
    // The click makes row 1 current and the key moves on to row 2, so the delete must name number
    // 5 and not the clicked 3.
    tessaly::testing::gridKey(*w->Grid1, Qt::Key_Down);
    EXPECT_EQ(w->Selected_Row(), 2);
    // The selection spans all columns of the row, so what is highlighted and what Selected_Row
    // returns agree.
    EXPECT_EQ(w->Grid1->selection(), (grid::CellRange{2, 0, 2, w->Grid1->cols() - 1}));
    prompts.answer(ui::Answer::Ok);
    tessaly::testing::clickButton(*w->Toolbar1, 4);
    EXPECT_EQ(prompts.messages().front(), "Are you sure to deleting the Dev. No [ 5 ] ?");
    EXPECT_EQ(number("SELECT Be_Power AS N FROM Mach_Info WHERE ID = ?", {five}), 1);
    // A sum of 0 over both neighbours means that neither was marked deleted.
    EXPECT_EQ(number("SELECT SUM(Be_Power) AS N FROM Mach_Info WHERE ID IN (?, ?)", {three, seven}), 0);
    // The row the grid makes current after the deletion is the one shown selected.
    const int row = w->Selected_Row();
    EXPECT_EQ(w->Grid1->selection(), (grid::CellRange{row, 0, row, w->Grid1->cols() - 1}));
}

// ---- the editor ----

class EditorTest : public TerminalsTest {};
INSTANTIATE_TEST_SUITE_P(Engines, EditorTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

TEST_P(EditorTest, AddReplacesDeletedRowsOfTheNumberAndRefusesALiveOne)
{
    // A row of number 5 that is already marked deleted: it must not block the add, and the add
    // removes it.
    mach(5, 1, 0, "2", "9600", {}, {}, {}, {}, {}, "old", 1);
    Fg_Mach_A_U e;
    e.Text_Add_Up->setText("add");
    // The list starts at number 1, so index 4 is terminal 5.
    e.Combo_No->setCurrentIndex(4);
    e.Combo_Model->setCurrentIndex(2);
    // The model's click handler is called by hand after the index is set, since it adjusts the
    // connection kinds and the rate.
    e.Combo_Model_Click();
    e.Combo_Connent->setCurrentIndex(2);
    e.Text_TX->setText(" 5005 ");
    e.Text_Password->setText("777");
    e.Text_IP->setText("10.1.1.5");
    e.Text_Remark->setText("Hall");
    e.Save();
    EXPECT_EQ(prompts.messages(), QStringList{"Append successfully!"});
    const db::Recordset rs = c().query("SELECT * FROM Mach_Info ORDER BY ID");
    // One row in total: the old deleted one is gone and not merely hidden beside the new one.
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.number("Mach_Name"), 5);
    EXPECT_EQ(rs.number("Mach_Model"), 2);
    EXPECT_EQ(rs.number("Mach_Connent"), 2);
    // The port was typed with blanks on both sides and is stored trimmed.
    EXPECT_EQ(rs.text("Com_TX"), "5005");
    EXPECT_EQ(rs.text("Com_Password"), "777");
    // The serial port column stays empty for a TCP terminal.
    EXPECT_EQ(rs.text("Com_Num"), "");
    EXPECT_EQ(rs.text("Mach_Remark"), "Hall");
    EXPECT_EQ(rs.number("Be_Power"), 0);

    prompts.clear();
    Fg_Mach_A_U again;
    again.Text_Add_Up->setText("add");
    // Number 5 now belongs to a live terminal, so this second add is refused and the row count
    // stays at 1.
    again.Combo_No->setCurrentIndex(4);
    again.Combo_Connent->setCurrentIndex(0);
    again.Save();
    EXPECT_EQ(prompts.messages(), QStringList{"The terminal is existent."});
    EXPECT_EQ(number("SELECT COUNT(*) AS N FROM Mach_Info"), 1);
}

TEST_P(EditorTest, ModifyRefusesAnotherLiveNumberAndKeepsItsOwn)
{
    mach(3, 1, 0, "2", "9600");
    const qint32 id = mach(4, 1, 0, "3", "19200");
    // Each call uses a fresh editor filled from the stored row, so the refused attempt leaves
    // nothing behind for the next one.
    auto edit = [&](int number) {
        Fg_Mach_A_U e;
        e.Text_Add_Up->setText("update");
        e.Text_ID->setText(QString::number(id));
        e.Fill(*Read_Mach_By_ID(id, false));
        EXPECT_EQ(e.Combo_Com->currentText(), "Com 3");
        EXPECT_EQ(e.Combo_Bo->currentText(), "19200");
        e.Combo_No->setCurrentIndex(number - 1);
        e.Save();
    };
    // Number 3 belongs to the other live row. Keeping 4, below, must pass: the duplicate check may
    // not count the edited row itself.
    edit(3);
    EXPECT_EQ(prompts.messages(), QStringList{"The terminal is existent."});
    prompts.clear();
    edit(4);
    EXPECT_EQ(prompts.messages(), QStringList{"Modify successfully!"});
    EXPECT_EQ(number("SELECT Com_Num AS N FROM Mach_Info WHERE ID = ?", {id}), 3);
}

TEST_P(EditorTest, AModifyOverARowAnotherStationChangedOrDeletedIsRefusedAndTheEditorCloses)
{
    struct Case {
        const char* name;
        const char* other; // what another station wrote after the editor loaded the row
        // Fields are joined with a bar, and an empty string means the row no longer exists.
        // "Gate", the text typed in the editor, appears in none of them, because a refused save
        // may not write any part of the row.
        const char* after; // Be_Power, number and remark afterwards
    };
    const Case cases[] = {
        {"deleted", "UPDATE Mach_Info SET Be_Power = 1 WHERE ID = ?", "1|4|Hall"},
        {"given another number", "UPDATE Mach_Info SET Mach_Name = 6 WHERE ID = ?", "0|6|Hall"},
        {"given another remark", "UPDATE Mach_Info SET Mach_Remark = 'Yard' WHERE ID = ?", "0|4|Yard"},
        {"removed", "DELETE FROM Mach_Info WHERE ID = ?", ""},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // In either language.
        core::state().Language_No = n++ % 2;
        prompts.clear();
        c().execute("DELETE FROM Mach_Info");
        const qint32 id = mach(4, 1, 0, "3", "19200", {}, {}, {}, {}, {}, "Hall");
        Fg_Mach_A_U e;
        e.Text_Add_Up->setText("update");
        // Load keeps what Save later compares with the table, so it has to run before the other
        // station's change.
        ASSERT_TRUE(e.Load(id));
        EXPECT_EQ(e.Text_ID->text(), QString::number(id));
        EXPECT_EQ(e.Text_Remark->text(), "Hall");
        c().execute(k.other, {id});
        // The editor is shown first, so that finding it invisible after Save proves it was closed.
        e.show();
        e.Text_Remark->setText("Gate");
        e.Save();
        EXPECT_EQ(prompts.messages(), QStringList{db::changedRowText()});
        EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
        EXPECT_FALSE(e.isVisible());
        tessaly::testing::Message_Shot(prompts.last().text, prompts.last().icon, prompts.last().buttons,
                                       QString("terminal-changed-%1").arg(core::state().Language_No));
        const db::Recordset rs = c().query("SELECT Be_Power, Mach_Name, Mach_Remark FROM Mach_Info WHERE ID = ?", {id});
        EXPECT_EQ(rs.isEmpty() ? QString() : rs.text("Be_Power") + "|" + rs.text("Mach_Name") + "|" + rs.text("Mach_Remark"),
                  k.after);
    }
    // Unchanged since it was loaded, it saves.
    core::state().Language_No = 1;
    prompts.clear();
    // The last case removed its row, so the table is empty and number 4 is free again.
    const qint32 id = mach(4, 1, 0, "3", "19200", {}, {}, {}, {}, {}, "Hall");
    Fg_Mach_A_U e;
    e.Text_Add_Up->setText("update");
    ASSERT_TRUE(e.Load(id));
    e.Text_Remark->setText("Gate");
    e.Save();
    EXPECT_EQ(prompts.messages(), QStringList{"Modify successfully!"});
    EXPECT_EQ(c().query("SELECT Mach_Remark FROM Mach_Info WHERE ID = ?", {id}).text("Mach_Remark"), "Gate");
    // An ID with no row makes Load return false, so the caller can avoid showing an empty editor.
    EXPECT_FALSE(Fg_Mach_A_U().Load(id + 100));
}

TEST_P(EditorTest, AnAddWaitsForAnotherStationAndRefusesTheNumberItStored)
{
    // The limits leave the save time to wait for the other connection; the defaults are put back
    // right after Save.
    db::setWaitLimits({10000ms, 5000ms, 10ms});
    db::Connection other;
    other.open(db->connectionText());
    // The second connection holds the setup lock with its insert not yet committed, so the
    // editor's save has to wait before it can look for number 5.
    other.beginLockedTransaction(db::WriteLock::Setup);
    other.execute("INSERT INTO Mach_Info (Mach_Name, Mach_Type, Mach_Model, Mach_Connent, Mach_Remark, Be_Power) "
                  "VALUES (5, 0, 0, 1, 'Theirs', 0)");
    // Save does not return while it waits, so the commit has to come from this watch once the
    // waiting text appears.
    tessaly::testing::Wait_Watch watch([&] { other.commit(); });
    Fg_Mach_A_U e;
    e.Text_Add_Up->setText("add");
    e.Combo_No->setCurrentIndex(4);
    e.Combo_Connent->setCurrentIndex(1);
    e.Text_Remark->setText("Ours");
    e.Save();
    db::setWaitLimits({});
    EXPECT_EQ(watch.text, "Waiting for another station...");
    // The number is checked after the wait has ended. A check made before it would have missed the
    // uncommitted row and stored a second terminal 5.
    EXPECT_EQ(prompts.messages(), QStringList{"The terminal is existent."});
    EXPECT_EQ(c().query("SELECT Mach_Remark FROM Mach_Info").text("Mach_Remark"), "Theirs");
    EXPECT_EQ(number("SELECT COUNT(*) AS N FROM Mach_Info"), 1);
}

TEST_P(EditorTest, ModelOneDropsTheModemKindOnceAndNeverLeavesNoKind)
{
    Fg_Mach_A_U e;
    // Index 3 is the modem kind, the one model 1 does not offer. Starting on it tests what happens
    // when the chosen entry disappears.
    e.Combo_Connent->setCurrentIndex(3);
    e.Combo_Model->setCurrentIndex(1);
    e.Combo_Model_Click();
    EXPECT_EQ(e.Combo_Connent->count(), 3);
    // The selection moves to the first kind and not to -1, which would leave a save without any
    // kind.
    EXPECT_EQ(e.Combo_Connent->currentIndex(), 0);
    EXPECT_EQ(e.Combo_Bo->currentText(), "9600");
    // A second click on the same model must not take another entry off the list.
    e.Combo_Model_Click();
    EXPECT_EQ(e.Combo_Connent->count(), 3);
    // Going from model 0 to 2 and back checks that the modem entry is put back once: the count
    // stays at 4 and does not grow.
    for (int model : {0, 2, 0}) {
        e.Combo_Model->setCurrentIndex(model);
        e.Combo_Model_Click();
        EXPECT_EQ(e.Combo_Connent->count(), 4);
    }
    EXPECT_EQ(e.Combo_Bo->currentText(), "38400");
}

TEST_P(EditorTest, SaveChecksTheBoxesOfTheKindInOrder)
{
    struct Case {
        int kind;
        const char* tx;
        const char* password;
        const char* ip;
        const char* tel;
        const char* wait;
        const char* message;
    };
    // Each case leaves out or spoils the box next in line, so its message shows the order of the
    // checks. A password of one blank counts as empty. For the dial time, 9 and 201 fall outside
    // while 10 and 200 are accepted, and "abc" gets the range message.
    const Case cases[] = {
        {2, "", "1", "1.2.3.4", "", "", "Please input value of TCP/IP Port!"},
        {2, "5005", " ", "1.2.3.4", "", "", "Please input value of Comm. Password!"},
        {2, "5005", "1", "", "", "", "Please input IP Address!"},
        {3, "", "", "", "", "30", "Please input Tel. No!"},
        {3, "", "", "", "555", "", "Please input Dial Time(Second)!"},
        {3, "", "", "", "555", "9", "Should be 10~200!"},
        {3, "", "", "", "555", "201", "Should be 10~200!"},
        {3, "", "", "", "555", "abc", "Should be 10~200!"},
        {3, "", "", "", "555", "10", "Append successfully!"},
        {3, "", "", "", "555", "200", "Append successfully!"},
    };
    int n = 0;
    for (const Case& k : cases) {
        prompts.clear();
        Fg_Mach_A_U e;
        e.Text_Add_Up->setText("add");
        // Each case takes a number of its own, so the two successful adds do not meet the
        // duplicate check.
        e.Combo_No->setCurrentIndex(n++);
        e.Combo_Connent->setCurrentIndex(k.kind);
        e.Text_TX->setText(k.tx);
        e.Text_Password->setText(k.password);
        e.Text_IP->setText(k.ip);
        e.Text_Tel->setText(k.tel);
        e.Text_Wait->setText(k.wait);
        e.Save();
        EXPECT_EQ(prompts.messages(), QStringList{k.message}) << k.message << " " << k.wait;
    }
    // Two rows match the two accepted cases; none of the failed checks stored anything.
    EXPECT_EQ(number("SELECT COUNT(*) AS N FROM Mach_Info"), 2);
}

TEST_P(EditorTest, NumberBoxesFilterKeysAndBoxesKeepTheirLengths)
{
    Fg_Mach_A_U e;
    e.show();
    // The letter and the dot are dropped from a port, leaving 5005; the address box below drops
    // the letter but keeps its dots.
    QTest::keyClicks(e.Text_TX, "5a0.05");
    EXPECT_EQ(e.Text_TX->text(), "5005");
    QTest::keyClicks(e.Text_IP, "10.x0.1");
    EXPECT_EQ(e.Text_IP->text(), "10.0.1");
    EXPECT_GT(prompts.beeps, 0);
    EXPECT_EQ(e.Text_TX->maxLength(), 10);
    EXPECT_EQ(e.Text_Password->maxLength(), 20);
    EXPECT_EQ(e.Text_IP->maxLength(), 30);
    EXPECT_EQ(e.Text_Tel->maxLength(), 50);
    EXPECT_EQ(e.Text_Wait->maxLength(), 10);
    EXPECT_EQ(e.Text_Remark->maxLength(), 200);
    EXPECT_EQ(e.Text_Password->echoMode(), QLineEdit::Password);
}

// ---- on-line actions ----

constexpr int kStatus = 0xB4, kEnable = 0x81, kSetTime = 0xB3, kUsers = 0x97, kDelete = 0x93, kEmptyEnroll = 0xC1, kEmptyGLog = 0xA8,
              kEmptySLog = 0xA7;

TEST_P(FgMachTest, TestLinkLocksSetsTheClockUnlocksAndAsksForTheEnrollmentWindow)
{
    const qint32 id = tcpMach(1);
    auto w = window();
    // Nothing is queued, so both questions are accepted: the clock is set and the second question
    // follows.
    w->Test_Link(id);
    EXPECT_EQ(commands(), (std::vector<int>{kEnable, kSetTime, kEnable}));
    EXPECT_TRUE(keypadEnabled(1));
    EXPECT_EQ(prompts.messages(), (QStringList{"If setting the time of device?",
                                               "Communication and Time Synchronization done; \nEnter into fingerprint management?"}));
    EXPECT_FALSE(w->Pic_1->isVisible());

    // Cancel at the clock question: no clock, the completion question still follows.
    simulator.clearTranscript();
    prompts.clear();
    // One Cancel answers the clock question alone. The list then holds the two keypad commands
    // without kSetTime between them.
    prompts.answer(ui::Answer::Cancel);
    w->Test_Link(id);
    EXPECT_EQ(commands(), (std::vector<int>{kEnable, kEnable}));
    EXPECT_EQ(prompts.messages().size(), 2);
}

TEST_P(FgMachTest, TestLinkFailuresUnlockAndShowTheirTexts)
{
    const qint32 id = tcpMach(1);
    auto w = window();
    simulator.addFault({sim::FaultKind::Refuse, 1, 0, static_cast<std::uint8_t>(kSetTime)});
    w->Test_Link(id);
    EXPECT_EQ(prompts.messages().back(), "Time Synchronization failed!");
    // The unlock is sent even though setting the clock failed; without it the terminal would be
    // left with a locked keypad.
    EXPECT_EQ(commands(), (std::vector<int>{kEnable, kSetTime, kEnable}));
    EXPECT_TRUE(keypadEnabled(1));

    // Lock refused: unlocked and closed, the failure text.
    simulator.clearTranscript();
    prompts.clear();
    simulator.addFault({sim::FaultKind::Refuse, 1, 0, static_cast<std::uint8_t>(kEnable)});
    w->Test_Link(id);
    EXPECT_EQ(prompts.messages(), QStringList{"Communicate unsuccessfully!"});
    // The second kEnable is sent although the first was refused, so a terminal that did lock its
    // keypad is still released.
    EXPECT_EQ(commands(), (std::vector<int>{kEnable, kEnable}));
}

// Rows that never reach the terminal: each gives the failure text of the action, nothing is sent.
TEST_P(FgMachTest, BadRowsAreOpenFailuresThatSendNothing)
{
    // Terminal 1 is present in the simulator, so a bad row that was acted on after all would leave
    // a request behind.
    terminals.add(1);
    struct Case {
        const char* name;
        // A function and not an ID, because the row must be inserted inside the loop, after the
        // previous case's row has been deleted.
        std::function<qint32()> row;
        const char* test;
        const char* clear;
        const char* init;
    };
    const QString port = QString::number(tcpPort);
    // Most rows fail alike in all three actions. A U-disk terminal and a missing row get separate
    // texts for the test, the clear and the initialisation. Port 70000 lies above 65535, the
    // highest TCP port.
    const Case cases[] = {
        {"model 3", [&] { return mach(1, 3, 2, {}, {}, port, "0", "127.0.0.1"); }, "Communicate unsuccessfully!",
         "Communicate unsuccessfully!", "Communicate unsuccessfully!"},
        {"port 0", [&] { return mach(1, 1, 0, "0", "9600"); }, "Communicate unsuccessfully!", "Communicate unsuccessfully!",
         "Communicate unsuccessfully!"},
        {"odd rate", [&] { return mach(1, 1, 0, "2", "1234"); }, "Communicate unsuccessfully!",
         "Communicate unsuccessfully!", "Communicate unsuccessfully!"},
        {"no address", [&] { return mach(1, 1, 2, {}, {}, port, "0", " "); }, "Communicate unsuccessfully!",
         "Communicate unsuccessfully!", "Communicate unsuccessfully!"},
        {"TCP port 70000", [&] { return mach(1, 1, 2, {}, {}, "70000", "0", "127.0.0.1"); },
         "Communicate unsuccessfully!", "Communicate unsuccessfully!", "Communicate unsuccessfully!"},
        {"USB disk", [&] { return mach(1, 1, 1); }, "Communicate unsuccessfully by U-Disk!",
         "Can't clear when communication is by U-Disk!", "Can't initialize terminal when communication is by U-Disk!"},
        {"no row", [] { return 9999; }, "Communicate unsuccessfully!", "Clear unsuccessfully!",
         "Initialize terminal unsuccessfully!"},
    };
    // A good TCP terminal first leaves the control's TCP link settings behind.
    const qint32 good = mach(2, 1, 2, {}, {}, port, "0", "127.0.0.1");
    terminals.add(2);
    auto w = window();
    for (const Case& k : cases) {
        c().execute("DELETE FROM Mach_Info WHERE ID <> ?", {good});
        // Run before each bad row, so that working TCP settings are in place. An action that
        // failed to stop at the bad row could then reach the simulator through them, and the
        // request check would show it.
        w->Test_Link(good);
        simulator.clearTranscript();
        const qint32 id = k.row();
        prompts.clear();
        w->Test_Link(id);
        w->Clear_Admin(id);
        w->Init_Mach(id);
        EXPECT_EQ(prompts.messages(), (QStringList{k.test, k.clear, k.init})) << k.name;
        EXPECT_TRUE(simulator.requests().empty()) << k.name;
    }
}

TEST_P(FgMachTest, ClearAdminDeletesEveryManagerAndReportsFailures)
{
    const qint32 id = tcpMach(1);
    terminals.with(1, [](sim::tq710b::Model& m) {
        // The last value is the privilege: users 10 and 12 have 1 and 3 and count as managers,
        // while user 11 has 0 and must survive.
        m.enrollments[{10, 0}] = {sim::Bytes(1836, 0), true, 1};
        m.enrollments[{11, 0}] = {sim::Bytes(1836, 0), true, 0};
        m.enrollments[{12, 10}] = {sim::Bytes(16, 0), true, 3};
    });
    auto w = window();
    w->Clear_Admin(id);
    EXPECT_EQ(prompts.messages(), QStringList{"Clear done!"});
    // One user read is followed by two deletes, one for each manager; the plain user causes none.
    EXPECT_EQ(commands(), (std::vector<int>{kEnable, kStatus, kStatus, kStatus, kUsers, kDelete, kDelete, kEnable}));
    terminals.with(1, [](sim::tq710b::Model& m) { EXPECT_EQ(m.enrollments.size(), 1u); });

    // No users at all.
    terminals.with(1, [](sim::tq710b::Model& m) { m.enrollments.clear(); });
    prompts.clear();
    // An empty terminal gets its own message, which the next step tells apart from a read that
    // failed.
    w->Clear_Admin(id);
    EXPECT_EQ(prompts.messages(), QStringList{"No fingerprint data!"});

    // The user read lost on the link is a failure, never "no data".
    terminals.with(1, [](sim::tq710b::Model& m) { m.enrollments[{10, 0}] = {sim::Bytes(1836, 0), true, 1}; });
    prompts.clear();
    simulator.clearTranscript();
    // User 10 is enrolled again, so "No fingerprint data!" would be untrue here: the lost reply
    // has to be reported as a failure.
    simulator.addFault({sim::FaultKind::LoseAck, 3, 0, static_cast<std::uint8_t>(kUsers)});
    w->Clear_Admin(id);
    EXPECT_EQ(prompts.messages(), QStringList{"Clear unsuccessfully!"});
    EXPECT_TRUE(keypadEnabled(1));

    // A refused delete.
    prompts.clear();
    // Drops whatever remains of the lost-reply fault, so that the refused delete is the one
    // failure at work.
    simulator.clearFaults();
    simulator.addFault({sim::FaultKind::Refuse, 1, 0, static_cast<std::uint8_t>(kDelete)});
    // User 10 is still enrolled as a manager, since the failed read above deleted nothing, so this
    // run does get as far as a delete.
    w->Clear_Admin(id);
    EXPECT_EQ(prompts.messages(), QStringList{"Clear unsuccessfully!"});
}

TEST_P(FgMachTest, InitMachEmptiesTheStoresInOrderAndStopsAtARefusal)
{
    const qint32 id = tcpMach(1);
    auto w = window();
    w->Init_Mach(id);
    EXPECT_EQ(prompts.messages(), QStringList{"Initialization done!"});
    // The two logs are emptied before the enrollments. This order decides what is left when a step
    // fails.
    EXPECT_EQ(commands(), (std::vector<int>{kEnable, kEmptyGLog, kEmptySLog, kEmptyEnroll, kEnable}));

    prompts.clear();
    simulator.clearTranscript();
    simulator.addFault({sim::FaultKind::Refuse, 1, 0, static_cast<std::uint8_t>(kEmptySLog)});
    w->Init_Mach(id);
    EXPECT_EQ(prompts.messages(), QStringList{"Delete Management Log unsuccessfully!"});
    // After the second log is refused, kEmptyEnroll is not sent, so the enrollments stay, but the
    // keypad is still unlocked.
    EXPECT_EQ(commands(), (std::vector<int>{kEnable, kEmptyGLog, kEmptySLog, kEnable}));
    EXPECT_TRUE(keypadEnabled(1));
}

TEST_P(FgMachTest, ButtonsAskBeforeClearingAndInitialising)
{
    tcpMach(4);
    auto w = window();
    select(*w, 1);
    prompts.answer(ui::Answer::Cancel);
    w->Toolbar1_ButtonClick(8);
    EXPECT_EQ(prompts.messages(), QStringList{"Are you sure to delete all Manager?"});
    prompts.clear();
    // Initialising asks twice. Ok to the general warning and Cancel to the question naming
    // terminal 4 must still stop it.
    prompts.answer(ui::Answer::Ok);
    prompts.answer(ui::Answer::Cancel);
    w->Toolbar1_ButtonClick(10);
    EXPECT_EQ(prompts.messages(), (QStringList{"It will clear all Log on the terminal, are sure to initialize,Are sure to initialize?",
                                               "Are sure to initialize the Dev.No [ 4 ] ?"}));
    EXPECT_TRUE(simulator.requests().empty());
}

TEST_P(FgMachTest, AnOperationFindingTheTerminalsBusyIsRefused)
{
    const qint32 id = tcpMach(1);
    auto w = window();
    // Holding the guard plays an operation already under way. It stays held to the end of the
    // test, so all three actions find the terminals taken.
    core::Terminal_Guard other;
    ASSERT_TRUE(other.held());
    w->Test_Link(id);
    w->Clear_Admin(id);
    w->Init_Mach(id);
    EXPECT_EQ(prompts.messages(), (QStringList{"Terminals busy, try again later!", "Terminals busy, try again later!",
                                               "Terminals busy, try again later!"}));
    // The guard is asked for before the link is opened, so a refused action does not disturb the
    // operation in progress.
    EXPECT_TRUE(simulator.requests().empty());
}

TEST_P(FgMachTest, ASerialTerminalAfterATcpOneSendsNothingToTheTcpAddress)
{
    const qint32 tcp = tcpMach(1);
    const qint32 serial = serialMach(2, 4);
    auto w = window();
    // The TCP run comes first so that its link settings are there to be left over; the serial run
    // has to replace them.
    w->Init_Mach(tcp);
    simulator.clearTranscript();
    w->Init_Mach(serial);
    EXPECT_EQ(prompts.messages(), (QStringList{"Initialization done!", "Initialization done!"}));
    // Success alone would not show which link was used, so the frames are checked as well: none
    // over TCP, and each request addressed to terminal 2.
    for (const auto& f : simulator.transcript()) EXPECT_FALSE(f.tcp);
    for (const auto& r : simulator.requests()) EXPECT_EQ(r.machine, 2);
}

} // namespace
