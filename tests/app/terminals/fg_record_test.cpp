// Punch collection: what a stored punch holds, the duplicate test, unknown staff, terminals
// without new punches, the rights refusal, the failure table, and the automatic collection's own
// hidden window.

#include "app/core/mainwindow/window_registry.h"
#include "app/core/terminal_guard.h"
#include "app/core/window_helpers.h"
#include "app/terminals/fg_mach.h"
#include "app/terminals/fg_record.h"
#include "app/terminals/pending_collection.h"
#include "app/terminals/register_windows.h"
#include "components/tq742e/CTQ742ECtrl.h"
#include "tessaly/components/records.h"
#include "tessaly/grid/flex_grid.h"
#include "terminals_test_support.h"
#include "tests/support/message_shot.h"
#include "tests/support/simulator/fake_modem.h"
#include "window_shots.h"

#include <QFrame>
#include <optional>

using namespace tessaly;
using namespace tessaly::terminals;
using tessaly::testing::TerminalsTest;

namespace {

// kReadNew and kReadAll tell the two kinds of collection apart, kEmptySLog shows whether the
// management log was cleared, and kEnable stands for both locking and unlocking the keypad.
constexpr int kEnable = 0x81, kStatus = 0xB4, kReadNew = 0xA1, kMark = 0xA2, kReadAll = 0xA4, kSetTime = 0xB3,
              kEmptySLog = 0xA7;

sim::Bytes glog(int enroll, int verify, int inOut, int y, int mo, int d, int h, int mi)
{
    return tessaly::testing::Punch_Log(enroll, verify, inOut, components::LogDate{y, mo, d, h, mi});
}

// Fixture for collection runs: punches() fills a terminal's log, window() opens the collection
// window with its strip of terminals, a tick and a button start the run, and the tests read
// TA_Record_Info, the ticks and the transcript. Its members are public because the arrange
// functions of the failure table call them from outside the class.
class FgRecordTest : public TerminalsTest {
public:
    void SetUp() override
    {
        TerminalsTest::SetUp();
        // One day shift for the punches to be judged against: clock-in from 07:00 to 09:00,
        // clock-out from 16:00 to 18:00. The shift refers to this row as 1 and the roster to the
        // shift as 1, so both must be the first rows of their tables.
        c().execute("INSERT INTO TA_TimeTable (BD_Name, BD_KuaTian, SB_Begin, SB_Time, ChiDao_K, ZaoTui_K, XB_Time, XB_End) "
                    "VALUES ('Day', 1000000, '07:00:00', '08:00:00', '09:00:00', '16:00:00', '17:00:00', '18:00:00')");
        c().execute("INSERT INTO TA_Shift (BC_Name, BD_1) VALUES ('Day shift', 1)");
        // A deleted employee with the same staff number goes in first. A lookup that forgot
        // Be_Power could pick her, and the check on Per_ID would then fail.
        c().execute("INSERT INTO HR_Personnel (Per_Name, Per_Code, Dept_Name, Be_Power) VALUES ('Old Ann', 101, 'Gone', 1)");
        c().execute("INSERT INTO HR_Personnel (Per_Name, Per_Code, Dept_Name, Be_Power) VALUES ('Ann', 101, 'Works', 0)");
        // Looked up by name, since the number 101 belongs to two rows.
        ann = number("SELECT ID AS N FROM HR_Personnel WHERE Per_Name = 'Ann'");
        // Column PB_17 is the 17th, so the roster covers 17 May 2024, the day nearly all the
        // punches here fall on.
        c().execute("INSERT INTO TA_PaiBan (User_ID, PB_Nian, PB_Yue, PB_17) VALUES (?, 2024, 5, 1)", {ann});
    }
    void punches(int machine, std::vector<sim::Bytes> logs)
    {
        // Logs are added at the end and stay unread until the model's generalRead count is moved
        // past them, so they are new to a collection.
        terminals.with(static_cast<uint8_t>(machine), [&](sim::tq710b::Model& m) {
            for (auto& l : logs) m.generalLogs.push_back(l);
        });
    }
    std::unique_ptr<Fg_Record> window()
    {
        auto w = std::make_unique<Fg_Record>(*main);
        return w;
    }
    int col(Fg_Record& w, int machName)
    {
        // Row 3 of the strip holds the terminal numbers. A terminal not shown gives -1.
        for (int k = 1; k < w.Grid2->cols(); ++k)
            if (w.Grid2->text(3, k) == QString::number(machName)) return k;
        return -1;
    }
    QString tick(Fg_Record& w, int machName) { return w.Grid2->text(1, col(w, machName)); }
    qint32 ann = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, FgRecordTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

TEST_P(FgRecordTest, LoadBuildsTheTerminalStripAndTheIndex)
{
    // Entered as 7 then 3 but expected as 3 then 7: the strip is in order of terminal number, not
    // of entry.
    tcpMach(7);
    tcpMach(3);
    c().execute("UPDATE Mach_Info SET Mach_Remark = 'Gate' WHERE Mach_Name = 7");
    // Terminal 9, with 1 as its last argument, must stay out of the strip: three columns are the
    // captions, 3 and 7.
    mach(9, 1, 0, "1", "9600", {}, {}, {}, {}, {}, {}, 1);
    auto w = window();
    ASSERT_EQ(w->Grid2->cols(), 3);
    EXPECT_EQ(w->Grid2->text(3, 1), "3");
    EXPECT_EQ(w->Grid2->text(3, 2), "7");
    EXPECT_EQ(w->Grid2->text(4, 2), "Gate");
    EXPECT_EQ(w->Grid2->text(1, 1), "0");
    EXPECT_EQ(w->Grid2->text(2, 1), "Mach_1");
    EXPECT_EQ(w->Grid2->columnWidth(1), 100);
    EXPECT_EQ(w->Grid1->text(0, 5), "Date Time");
    // A click toggles the tick from different rows of the column: row 3 sets it here and row 2
    // takes it off again.
    w->Grid2_Click(3, 2);
    EXPECT_EQ(tick(*w, 7), "1");
    w->Grid2_Click(2, 2);
    EXPECT_EQ(tick(*w, 7), "0");
    // Dropped index comes back at the next load.
    c().execute("DROP INDEX IX_TA_Record_Info_Code_Time");
    // Opening a window is enough to bring the index back; the object is dropped at once because
    // only its loading matters.
    window();
    // PostgreSQL folds unquoted names to lower case, so the same index is looked up under a
    // different spelling there.
    const QString sql = GetParam() == db::Engine::Sqlite
                            ? "SELECT COUNT(*) AS N FROM sqlite_master WHERE type = 'index' AND name = 'IX_TA_Record_Info_Code_Time'"
                            : "SELECT COUNT(*) AS N FROM pg_indexes WHERE indexname = 'ix_ta_record_info_code_time'";
    EXPECT_EQ(number(sql), 1);
}

TEST_P(FgRecordTest, StoresEveryColumnOfACollectedPunchAndSkipsDuplicates)
{
    tcpMach(1);
    tcpMach(2);
    // Ann clocks in (class 1) at 07:55 on terminal 1; the same punch reaches terminal 2; an
    // unknown staff number; a punch already typed in by hand.
    punches(1, {glog(101, 2, 1, 2024, 5, 17, 7, 55), glog(555, 3, 3, 2024, 5, 17, 12, 0)});
    punches(2, {glog(101, 1, 1, 2024, 5, 17, 7, 55), glog(101, 1, 2, 2024, 5, 17, 17, 5)});
    // R_Qian 1 marks the punch typed in by hand. Terminal 2 reports the same minute for the same
    // employee, so its copy has to be recognised as a duplicate although the terminal number
    // differs.
    c().execute("INSERT INTO TA_Record_Info (Mach_Name, Per_ID, Per_Code, Date_Time, R_Qian) VALUES (0, ?, 101, '2024-05-17 17:05:00', 1)",
                {ann});
    auto w = window();
    w->Tick_All(true);
    w->Toolbar1_ButtonClick(2);
    EXPECT_EQ(prompts.messages(), QStringList{"Upload done!"});
    EXPECT_EQ(tick(*w, 1), "0");
    EXPECT_EQ(tick(*w, 2), "0");
    // Four punches are read and two remain: terminal 1's 07:55 and the unknown 555. Terminal 2's
    // 07:55 repeats the first and its 17:05 the one typed in; the filter on R_Qian leaves the
    // latter out of the count.
    const db::Recordset rs = c().query("SELECT * FROM TA_Record_Info WHERE R_Qian = 0 ORDER BY ID");
    ASSERT_EQ(rs.recordCount(), 2);
    // The duplicate keeps the terminal that was collected first.
    EXPECT_EQ(rs.number("Mach_Name"), 1);
    EXPECT_EQ(rs.number("Per_ID"), ann);
    EXPECT_EQ(rs.number("Per_Code"), 101);
    EXPECT_EQ(rs.number("Per_Finger"), 10);
    EXPECT_EQ(rs.number("FP_Mode"), 10);
    EXPECT_EQ(rs.text("Date_Time"), "2024-05-17 07:55:00");
    EXPECT_EQ(rs.number("R_State"), 1);
    EXPECT_EQ(rs.number("R_Qian_Type"), 1);
    EXPECT_EQ(rs.number("In_Out"), 1);
    EXPECT_EQ(rs.number("Qian_Op"), 0);
    EXPECT_EQ(rs.number("TA_OR_AT"), 0);
    db::Recordset unknown = c().query("SELECT * FROM TA_Record_Info WHERE Per_Code = 555");
    // An unknown staff number is stored, not dropped: -1 as the employee and state 0, because
    // there is no roster to judge it by. Its direction still comes from the terminal, where 3
    // becomes 2, out.
    EXPECT_EQ(unknown.number("Per_ID"), -1);
    EXPECT_EQ(unknown.number("R_State"), 0);
    EXPECT_EQ(unknown.number("FP_Mode"), 11);
    EXPECT_EQ(unknown.number("In_Out"), 2);
    // Every punch read is listed, stored or not.
    ASSERT_EQ(w->Grid1->rows(), 5);
    EXPECT_EQ(w->Grid1->text(1, 1), "Ann");
    EXPECT_EQ(w->Grid1->text(1, 3), "Works");
    EXPECT_EQ(w->Grid1->text(1, 6), "In");
    EXPECT_EQ(w->Grid1->text(1, 7), "In");
    EXPECT_EQ(w->Grid1->text(2, 1), "");
    EXPECT_EQ(w->Grid1->text(2, 3), "");
    EXPECT_EQ(w->Grid1->text(2, 6), "Out");
    EXPECT_EQ(w->Grid1->text(4, 5), "2024-05-17 17:05:00");
    EXPECT_EQ(w->Grid1->text(4, 7), "Out");
    // The management log was emptied, the keypads are unlocked.
    terminals.with(1, [](sim::tq710b::Model& m) { EXPECT_TRUE(m.enabled); });
    const auto cmds = commands();
    // Once for each of the two terminals.
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), kEmptySLog), 2);
}

TEST_P(FgRecordTest, ATerminalWithoutNewPunchesIsNeitherReadNorEmptied)
{
    tcpMach(1);
    auto w = window();
    w->Tick_All(true);
    // Calls the collection directly, without the button, which is why no closing message is
    // expected.
    w->CJ_Record();
    // The first kEnable locks the keypad and the last unlocks it. The status reports no new
    // punches, so neither a read nor the emptying of the management log follows.
    EXPECT_EQ(commands(), (std::vector<int>{kEnable, kSetTime, kStatus, kEnable}));
    EXPECT_EQ(tick(*w, 1), "0");
    EXPECT_TRUE(prompts.messages().isEmpty());
}

TEST_P(FgRecordTest, AllPunchesReadsEveryLogAndKeepsTheManagementLog)
{
    tcpMach(1);
    punches(1, {glog(101, 1, 1, 2024, 5, 17, 7, 55), glog(101, 1, 2, 2024, 5, 17, 17, 5)});
    // Marks both punches as already read. A collection of new punches would find nothing, so the
    // two rows stored must come from the full read.
    terminals.with(1, [](sim::tq710b::Model& m) { m.generalRead = 2; });
    auto w = window();
    w->Tick_All(true);
    w->Toolbar1_ButtonClick(3);
    EXPECT_EQ(prompts.messages(), QStringList{"Upload done!"});
    EXPECT_EQ(number("SELECT COUNT(*) AS N FROM TA_Record_Info"), 2);
    const auto cmds = commands();
    EXPECT_NE(std::find(cmds.begin(), cmds.end(), kReadAll), cmds.end());
    EXPECT_EQ(std::find(cmds.begin(), cmds.end(), kEmptySLog), cmds.end());
}

TEST_P(FgRecordTest, RefusedTickedTerminalsAreNamedAndNothingIsCollected)
{
    for (int n : {3, 5, 7, 9}) tcpMach(n);
    // An operator of grade 1, whose terminals are limited by Sys_OP_Mach. The row added below
    // leaves terminal 5 open to him and 3, 7 and 9 refused.
    c().execute("INSERT INTO Sys_Operator (Op_Name, Op_Grade, Be_Delete) VALUES ('Clerk', 1, 0)");
    const qint32 clerk = number("SELECT ID AS N FROM Sys_Operator WHERE Op_Name = 'Clerk'");
    core::state().Login_ID = clerk;
    core::state().Login_Name = "Clerk";
    for (int n : {5}) c().execute("INSERT INTO Sys_OP_Mach (OP_ID, Mach_ID, Be_Power) SELECT ?, ID, 1 FROM Mach_Info WHERE Mach_Name = ?",
                                  {clerk, n});
    auto w = window();
    for (int n : {3, 5, 7}) w->Grid2_Click(1, col(*w, n)); // 9 refused but not ticked
    w->Toolbar1_ButtonClick(2);
    // The refused numbers are joined with a hyphen: 3 and 7, not a range that would include 5.
    EXPECT_EQ(prompts.messages(), QStringList{"3-7 - Right Limited!"});
    // Terminal 5 is permitted and ticked, yet it is not collected either: one refused terminal
    // holds back the whole run.
    EXPECT_TRUE(simulator.requests().empty());

    prompts.clear();
    w->Tick_All(false);
    w->Toolbar1_ButtonClick(2);
    w->Toolbar1_ButtonClick(3);
    // The two buttons end their message differently, one with a full stop and one with an
    // exclamation mark, so both texts are compared exactly.
    EXPECT_EQ(prompts.messages(), (QStringList{"Please select terminal.", "Please select terminal!"}));
}

// A ticked terminal another station renumbered after the strip showed it: no terminal is asked,
// nothing is stored, and the strip shows the terminals as they are now. Pictures of the box and of
// the window in both languages.
TEST_P(FgRecordTest, ARunOverATerminalChangedSinceTheStripWasFilledCollectsNothing)
{
    tcpMach(1);
    const qint32 two = tcpMach(2);
    punches(1, {glog(101, 1, 1, 2024, 5, 17, 7, 55)});
    for (int language : {0, 1}) {
        SCOPED_TRACE(language);
        core::state().Language_No = language;
        prompts.clear();
        // Undoes the renumbering of the previous pass, so the window first shows terminal 2 again.
        c().execute("UPDATE Mach_Info SET Mach_Name = 2, Mach_Remark = '' WHERE ID = ?", {two});
        auto w = window();
        w->Tick_All(true);
        // Comes after the strip was filled and ticked. The 60 wide characters also test the width
        // of the strip in the picture.
        c().execute("UPDATE Mach_Info SET Mach_Name = 250, Mach_Remark = ? WHERE ID = ?", {QString(60, QChar(0x5927)), two});
        w->Toolbar1_ButtonClick(2);
        EXPECT_EQ(prompts.messages(), QStringList{db::changedRowText()});
        EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
        // Terminal 1 did not change and has a punch waiting, but it is not asked either: the
        // ticked rows are checked together before the first terminal is opened.
        EXPECT_TRUE(simulator.requests().empty());
        EXPECT_EQ(number("SELECT COUNT(*) AS N FROM TA_Record_Info"), 0);
        ASSERT_EQ(w->Grid2->cols(), 3);
        EXPECT_EQ(w->Grid2->text(3, 2), "250");
        // Refilling the strip drops the ticks, so the operator has to choose again from the
        // current terminals.
        EXPECT_EQ(w->Ticked_Count(), 0);
        tessaly::testing::Message_Shot(prompts.last().text, prompts.last().icon, prompts.last().buttons,
                                       QString("fg-record-terminal-changed-box-%1").arg(language));
        tessaly::testing::Window_Shot(*w, QString("fg-record-terminal-changed-%1").arg(language));
    }
}

// Another station swaps two staff numbers while a run goes from terminal 1 to terminal 2: each
// terminal's punches go to the employees carrying the numbers when they are stored, listed so, and
// no personnel write can change a number until the terminal's punches are committed.
TEST_P(FgRecordTest, PunchesGoToTheEmployeeCarryingTheirNumberWhenTheyAreStored)
{
    // Sets the database waits for this test. The blocked write below runs inside the collection's
    // own pause, so the lock it waits for cannot be released meanwhile; it has to give up as busy.
    // The empty limits after the run put the defaults back.
    db::setWaitLimits({std::chrono::milliseconds(300), std::chrono::milliseconds(5000), std::chrono::milliseconds(10)});
    c().execute("INSERT INTO HR_Personnel (Per_Name, Per_Code, Dept_Name, Be_Power) VALUES ('Bob', 102, 'Yard', 0)");
    const qint32 bob = number("SELECT ID AS N FROM HR_Personnel WHERE Per_Name = 'Bob'");
    tcpMach(1);
    tcpMach(2);
    punches(1, {glog(101, 1, 1, 2024, 5, 17, 7, 55), glog(102, 1, 1, 2024, 5, 17, 7, 56)});
    // Enough for terminal 2's walk to let events through once before its commit.
    std::vector<sim::Bytes> late;
    // Even k is 102 and odd k is 101, so the first late punch is 102 at 17:00 and the second 101
    // at 17:01. k = 63 gives 17 + 1 hours and 3 minutes, 18:03.
    for (int k = 0; k < 64; ++k) late.push_back(glog(k % 2 ? 101 : 102, 1, 2, 2024, 5, 17, 17 + k / 60, k % 60));
    punches(2, late);
    // A second connection stands for the other station; the test's own connection would not be
    // held up by its own lock.
    db::Connection other;
    other.open(db->connectionText());
    int reads = 0;
    std::optional<bool> staffWriteWaited;
    onPause = [&](int ms) {
        // The 500 ms pauses are counted to tell the terminals apart, and the second one comes
        // before terminal 2 is read. The hook depends on that length: if the pause in the
        // collection changes, this number must follow.
        if (ms == 500 && ++reads == 2) {
            // Before terminal 2 is read, well after the run began.
            db::Transaction swap(other, db::WriteLock::Staff);
            // The swap goes through 0, so at no step do two present employees carry the same
            // number.
            other.execute("UPDATE HR_Personnel SET Per_Code = 0 WHERE ID = ?", {ann});
            other.execute("UPDATE HR_Personnel SET Per_Code = 101 WHERE ID = ?", {bob});
            other.execute("UPDATE HR_Personnel SET Per_Code = 102 WHERE ID = ?", {ann});
            swap.commit();
        } else if (ms == 0 && reads == 2 && !staffWriteWaited) {
            try {
                db::Transaction tx(other, db::WriteLock::Staff);
                staffWriteWaited = false;
            } catch (const db::DbError& e) {
                staffWriteWaited = e.busy();
            }
        }
    };
    auto w = window();
    w->Tick_All(true);
    w->Toolbar1_ButtonClick(3);
    // The hook refers to local variables, so it is removed before they go.
    onPause = nullptr;
    db::setWaitLimits({});
    EXPECT_EQ(prompts.messages(), QStringList{"Upload done!"});
    EXPECT_EQ(staffWriteWaited, std::optional<bool>(true));
    // Every punch of a terminal and staff number went to one employee.
    const auto owner = [&](int mach, int code) {
        // Lowest and highest employee are equal when every punch went to the same one. A mixture
        // gives -2, which is neither an ID nor the -1 of an unknown number.
        const db::Recordset rs = c().query("SELECT MIN(Per_ID) AS L, MAX(Per_ID) AS H FROM TA_Record_Info "
                                           "WHERE Mach_Name = ? AND Per_Code = ?",
                                           {mach, code});
        return rs.number("L") == rs.number("H") ? rs.number("L") : -2;
    };
    EXPECT_EQ(owner(1, 101), ann);
    EXPECT_EQ(owner(1, 102), bob);
    EXPECT_EQ(owner(2, 101), bob);
    EXPECT_EQ(owner(2, 102), ann);
    ASSERT_EQ(w->Grid1->rows(), 1 + 2 + 64);
    // Rows 1 and 2 are terminal 1's punches of 101 and 102, under the old numbers. Rows 3 and 4
    // are terminal 2's first two, 102 and 101, which after the swap are Ann and Bob.
    EXPECT_EQ(w->Grid1->text(1, 1) + "|" + w->Grid1->text(2, 1) + "|" + w->Grid1->text(3, 1) + "|" + w->Grid1->text(4, 1),
              "Ann|Bob|Ann|Bob");
    EXPECT_EQ(w->Grid1->text(3, 2) + "|" + w->Grid1->text(4, 2), "102|101");
    tessaly::testing::Window_Shot(*w, "fg-record-numbers-swapped-between-terminals");
}

// One row per way a terminal's collection can fail. Terminal 1 fails as the row says; terminal 2
// after it is collected normally, except where the row ends the whole run.
struct Failure {
    const char* name;
    // Runs after the usual punches are loaded and before the window opens, so it can add punches,
    // change the terminal's row or set a fault.
    std::function<void(FgRecordTest&)> arrange;
    bool tick1;             // terminal 1 still ticked
    bool tick2;             // terminal 2 still ticked
    int stored1;            // punches of terminal 1 stored
    QStringList messages;   // after "Upload New Log"
    bool unlocked1;         // terminal 1's keypad unlocked in the simulator
    bool pending1;          // terminal 1 left waiting for a whole read: its new punches may be marked read
};

// A suite of its own, so the failure table runs on both engines next to the plain collection
// tests.
class FailureTest : public FgRecordTest {};
INSTANTIATE_TEST_SUITE_P(Engines, FailureTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

TEST_P(FailureTest, EachFailureLeavesItsColumnTickedAndKeepsWhatWasStored)
{
    // Builds an arrange function for a simulator fault. Kind, code and times are captured by value
    // because the returned function runs long after this call has ended.
    const auto fault = [](sim::FaultKind kind, int code, int times = 1) {
        return [=](FgRecordTest& t) { t.simulator.addFault({kind, times, 0, static_cast<std::uint8_t>(code)}); };
    };
    const QString failed1 = "terminal [ 1 ] is/are failed!";
    // In the "bad date" row 30 February is skipped, but 07:50, 07:51 and 12:00 are stored, hence
    // 3, and the terminal counts as collected. The USB disk and model 3 rows leave the keypad
    // unlocked, and the rows that fail during the read leave a pending entry.
    const std::vector<Failure> rows = {
        {"open refused", [](FgRecordTest& t) { t.c().execute("UPDATE Mach_Info SET Com_TX = '1' WHERE Mach_Name = 1"); },
         true, false, 0, {failed1, "Upload done!"}, true, false},
        {"lock refused", fault(sim::FaultKind::Refuse, kEnable), true, false, 0, {failed1, "Upload done!"}, true, false},
        // The dropped connection cannot carry the unlock any more.
        {"dropped mid-walk", fault(sim::FaultKind::CloseMidReply, kReadNew), true, false, 0, {failed1, "Upload done!"}, false, true},
        {"lost mid-walk", fault(sim::FaultKind::LoseAck, kReadNew, 6), true, false, 0, {failed1, "Upload done!"}, true, true},
        {"USB disk", [](FgRecordTest& t) { t.c().execute("UPDATE Mach_Info SET Mach_Connent = 1 WHERE Mach_Name = 1"); }, true,
         false, 0, {failed1, "Upload done!"}, true, false},
        {"model 3", [](FgRecordTest& t) { t.c().execute("UPDATE Mach_Info SET Mach_Model = 3 WHERE Mach_Name = 1"); }, true,
         false, 0, {failed1, "Upload done!"}, true, false},
        {"bad date",
         [](FgRecordTest& t) { t.punches(1, {glog(101, 1, 1, 2024, 2, 30, 8, 0), glog(101, 1, 1, 2024, 5, 17, 12, 0)}); },
         false, false, 3, {"[ 1 ] record(s) with invalid date skipped!", "Upload done!"}, true, false},
        {"database error",
         [](FgRecordTest& t) {
             // The two earlier punches are valid, yet the row expects none stored: a terminal's
             // punches are kept or dropped together. This error also ends the run, so terminal 2
             // stays ticked.
             t.punches(1, {glog(101, 1, 7, 2024, 5, 17, 12, 0)}); // in/out 7 stays 7; the column refuses it below
             // Both forms refuse the noon punch in the database itself: a trigger in SQLite, a
             // check constraint in PostgreSQL.
             t.c().execute(t.GetParam() == db::Engine::Sqlite
                               ? "CREATE TRIGGER no_noon BEFORE INSERT ON TA_Record_Info WHEN NEW.Date_Time = '2024-05-17 12:00:00' "
                                 "BEGIN SELECT RAISE(ABORT, 'no noon punches'); END"
                               : "ALTER TABLE TA_Record_Info ADD CONSTRAINT no_noon CHECK (Date_Time <> '2024-05-17 12:00:00')");
         },
         true, true, 0, {}, true, true},
    };
    for (const Failure& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one database and one simulator, so terminals, punches, pending entries
        // and faults are cleared before each.
        c().execute("DELETE FROM Mach_Info");
        c().execute("DELETE FROM TA_Record_Info");
        // Makes sure the table is there before the delete, whether or not a collection has already
        // needed it.
        Pending_Collections::Create_Table(c());
        c().execute("DELETE FROM TA_Record_Pending");
        simulator.clearFaults();
        tcpMach(1);
        tcpMach(2);
        // The keypad is put back as well, because the row with the dropped connection leaves
        // terminal 1 locked.
        terminals.with(1, [](sim::tq710b::Model& m) {
            m.generalLogs.clear();
            m.generalRead = 0;
            m.enabled = true;
        });
        terminals.with(2, [](sim::tq710b::Model& m) {
            m.generalLogs.clear();
            m.generalRead = 0;
        });
        punches(1, {glog(101, 1, 1, 2024, 5, 17, 7, 50), glog(101, 1, 1, 2024, 5, 17, 7, 51)});
        punches(2, {glog(101, 1, 2, 2024, 5, 17, 17, 30)});
        row.arrange(*this);
        auto w = window();
        w->Tick_All(true);
        prompts.clear();
        w->Toolbar1_ButtonClick(2);
        if (std::string(row.name) == "database error") {
            // Asserted before front() is used. The first text comes from the database and differs
            // between the engines, so only its icon is checked, and the remaining messages are
            // compared from the second on.
            ASSERT_GE(prompts.shown.size(), 3u);
            EXPECT_EQ(prompts.shown.front().icon, ui::Icon::Critical);
            EXPECT_EQ(prompts.messages().mid(1), (QStringList{"terminal [ 2 ] is/are failed!", "Upload done!"}));
        } else {
            EXPECT_EQ(prompts.messages(), row.messages);
        }
        EXPECT_EQ(tick(*w, 1), row.tick1 ? "1" : "0");
        EXPECT_EQ(tick(*w, 2), row.tick2 ? "1" : "0");
        EXPECT_EQ(number("SELECT COUNT(*) AS N FROM TA_Record_Info WHERE Mach_Name = 1"), row.stored1);
        // Terminal 2 has one punch: stored if its tick went, still waiting if the tick stayed.
        EXPECT_EQ(number("SELECT COUNT(*) AS N FROM TA_Record_Info WHERE Mach_Name = 2"), row.tick2 ? 0 : 1);
        EXPECT_EQ(keypadEnabled(1), row.unlocked1);
        // A pending entry is expected where reading had begun, because the terminal may already
        // count those punches as read and a later collection of new ones would miss them.
        EXPECT_EQ(number("SELECT COUNT(*) AS N FROM TA_Record_Pending WHERE Mach_Name = 1"), row.pending1 ? 1 : 0);
        EXPECT_FALSE(w->Pic_1->isVisible());
        EXPECT_TRUE(w->Toolbar1->isEnabled());
        // Takes the refusal out again, each engine in its own way.
        if (std::string(row.name) == "database error")
            c().execute(GetParam() == db::Engine::Sqlite ? "DROP TRIGGER no_noon" : "ALTER TABLE TA_Record_Info DROP CONSTRAINT no_noon");
    }
}

TEST_P(FgRecordTest, TheTimerCollectsInAHiddenWindowOfItsOwnAndWaitsWhileTerminalsAreBusy)
{
    Register_Terminal_Windows();
    tcpMach(1);
    punches(1, {glog(101, 1, 1, 2024, 5, 17, 7, 50)});
    // A collection every minute: each tick finds one due.
    core::state().Collect_By_Interval = 1;
    core::state().Collect_Times[11] = "1";
    // The operator's open window keeps its ticks.
    auto open = window();
    {
        // While the guard is held the tick sends nothing. The collection is not lost, since the
        // next tick after the guard is released picks up the punch.
        core::Terminal_Guard busy;
        main->Timer_Auto_Timer();
        EXPECT_TRUE(simulator.requests().empty());
    }
    main->Timer_Auto_Timer();
    EXPECT_EQ(number("SELECT COUNT(*) AS N FROM TA_Record_Info"), 1);
    // The operator's window was open all the time, yet its tick and its list are as before, so the
    // automatic run used another window.
    EXPECT_EQ(tick(*open, 1), "0");
    EXPECT_EQ(open->Grid1->rows(), 1);
    EXPECT_TRUE(prompts.shown.empty());
    // The timer's work and the window register are shared by the whole program, so both are
    // emptied for the tests that follow.
    core::Set_Timer_Auto_Work({});
    for (const QString& name : core::Registered_Windows()) core::Unregister_Window(name);
}

TEST_P(FgRecordTest, ATimerTickDuringAConnectionTestSendsNothing)
{
    Register_Terminal_Windows();
    const qint32 id = tcpMach(1);
    punches(1, {glog(101, 1, 1, 2024, 5, 17, 7, 50)});
    Fg_Mach w(*main);
    std::vector<int> duringTick;
    // Fires the timer at each pause of the connection test and notes how many requests the tick
    // itself added, apart from those of the test.
    onPause = [&](int) {
        const size_t before = simulator.requests().size();
        main->Timer_Auto_Timer();
        duringTick.push_back(static_cast<int>(simulator.requests().size() - before));
    };
    // Answers are queued and used in this order by the questions the connection test asks.
    prompts.answer(ui::Answer::Ok);
    prompts.answer(ui::Answer::Cancel);
    w.Test_Link(id);
    onPause = nullptr;
    // Without at least one pause the loop below would pass with nothing checked.
    ASSERT_FALSE(duringTick.empty());
    for (int n : duringTick) EXPECT_EQ(n, 0);
    EXPECT_EQ(number("SELECT COUNT(*) AS N FROM TA_Record_Info"), 0);
    core::Set_Timer_Auto_Work({});
    for (const QString& name : core::Registered_Windows()) core::Unregister_Window(name);
}

TEST_P(FgRecordTest, AModelZeroTerminalIsCollectedThroughTheStandIn)
{
    legacylinks::LinkState ownLinks;
    // Limits the waiting on this control's network links, so a failed exchange does not hold up
    // the test.
    ownLinks.net.setTimeoutCap(400);
    components::CTQ742ECtrl::Options o;
    o.lockDirectory = std::filesystem::path(folder.path().toStdString()) / "locks742";
    o.links = &ownLinks;
    o.clock = &clock;
    main->TQ742E1 = std::make_shared<components::CTQ742ECtrl>(o);
    tcpMach(4, 0);
    // In/out 2 of a model-0 terminal is no direction; 3 is out.
    punches(4, {glog(101, 1, 2, 2024, 5, 17, 7, 50), glog(101, 1, 3, 2024, 5, 17, 17, 30)});
    auto w = window();
    w->Tick_All(true);
    w->CJ_Record();
    EXPECT_EQ(tick(*w, 4), "0");
    // The same code 2 that means out in the other tests is stored as 0 for this model and listed
    // as "Auto", while 3 is stored as 2.
    EXPECT_EQ(number("SELECT In_Out AS N FROM TA_Record_Info WHERE Date_Time = '2024-05-17 07:50:00'"), 0);
    EXPECT_EQ(number("SELECT In_Out AS N FROM TA_Record_Info WHERE Date_Time = '2024-05-17 17:30:00'"), 2);
    EXPECT_EQ(number("SELECT Mach_Name AS N FROM TA_Record_Info WHERE Date_Time = '2024-05-17 17:30:00'"), 4);
    EXPECT_EQ(w->Grid1->text(1, 6), "Auto");
    EXPECT_TRUE(keypadEnabled(4));
    // The TQ710B control's own links were never touched.
    EXPECT_FALSE(links.tcpOpen);
    // The control points at the local ownLinks, so it is released before that variable goes out of
    // scope.
    main->TQ742E1.reset();
}

TEST_P(FgRecordTest, AModemTerminalIsDialledAndCollected)
{
    sim::FakeModem modem(simulator);
    const std::string device = modem.start();
    // The ports profile maps COM6 to the fake modem's device, which is how the terminal's port "6"
    // below reaches it.
    auto ini = winapi::IniFile::load(winapi::portsProfilePath());
    ini.set("Devices", "COM6", device);
    // The folder is created before saving, as it may not exist yet.
    std::filesystem::create_directories(winapi::portsProfilePath().parent_path());
    ASSERT_TRUE(ini.saveAtomically(winapi::portsProfilePath()));
    terminals.add(3);
    mach(3, 2, 3, "6", "9600", {}, {}, {}, "5551234", "10");
    punches(3, {glog(101, 1, 1, 2024, 5, 17, 7, 50)});
    auto w = window();
    w->Tick_All(true);
    w->CJ_Record();
    EXPECT_EQ(tick(*w, 3), "0");
    EXPECT_EQ(modem.dialledNumber(), "5551234");
    EXPECT_EQ(number("SELECT COUNT(*) AS N FROM TA_Record_Info WHERE Mach_Name = 3"), 1);
    EXPECT_TRUE(keypadEnabled(3));
    // The port's default line settings were written before the open.
    EXPECT_EQ(winapi::IniFile::load(winapi::portsProfilePath()).get("Ports", "COM6:").value_or(""), "9600,n,8,1");
    modem.stop();
}

TEST_P(FgRecordTest, TwoMachineNumbersOnOneSerialLine)
{
    // Both terminals use port 5 and differ by machine number alone, so each one's punches must be
    // fetched under its own number over the shared line.
    serialMach(1, 5);
    serialMach(2, 5);
    punches(1, {glog(101, 1, 1, 2024, 5, 17, 7, 50)});
    punches(2, {glog(101, 1, 2, 2024, 5, 17, 17, 30)});
    auto w = window();
    w->Tick_All(true);
    w->CJ_Record();
    EXPECT_EQ(tick(*w, 1), "0");
    EXPECT_EQ(tick(*w, 2), "0");
    EXPECT_EQ(number("SELECT COUNT(*) AS N FROM TA_Record_Info"), 2);
    // 17:30 lies in the clock-out part of the shift set up above, so the state is 2, where a
    // morning punch gets 1.
    EXPECT_EQ(number("SELECT R_State AS N FROM TA_Record_Info WHERE Mach_Name = 2"), 2);
}

} // namespace
