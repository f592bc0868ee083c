// Overtime registration and manual punches on both engines: what an add stores and replaces,
// the refusals, the views with their deletes (refused over rows or staff another station
// changed since listed), and an overtime add failing halfway.

#include "app/records/ta_jiaban.h"
#include "app/records/ta_qianka.h"
#include "records_test_support.h"
#include "tests/support/screen_shots.h"

#include <QComboBox>
#include <QDateEdit>
#include <QTimeEdit>

using namespace tessaly;
using namespace tessaly::records;
using tessaly::testing::RecordsTest;

namespace {

class OvertimeTest : public RecordsTest {
protected:
    // Defaults to a live overtime period. The highest BD_ID is the new row's because IDs rise and
    // nothing else inserts in between.
    qint64 period(const QString& name, int overtime = 1, int deleted = 0)
    {
        c().execute("INSERT INTO TA_TimeTable (BD_Name, Be_JiaBan, Be_Del) VALUES (?, ?, ?)", {name, overtime, deleted});
        return c().query("SELECT MAX(BD_ID) AS M FROM TA_TimeTable").number("M");
    }
    QStringList overtime() { return table("SELECT User_ID, Time_ID, Date_Time FROM TA_JiaBan ORDER BY ID"); }
    QString row(qint64 user, qint64 time, const QString& day) { return QString("%1|%2|%3").arg(user).arg(time).arg(day); }
};
using PunchTest = OvertimeTest;

INSTANTIATE_TEST_SUITE_P(Engines, OvertimeTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);
// PunchTest is the same class under a second name, but gtest keeps suites by the name written in
// TEST_P. Without its own instantiation the punch tests would not run on either engine.
INSTANTIATE_TEST_SUITE_P(Engines, PunchTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

} // namespace

TEST_P(OvertimeTest, AddWritesEachEmployeesDaysInTurnAndReplacesTheDaysPeriod)
{
    // Of the four periods, Night is not overtime and Old is marked deleted, so the box offers just
    // Evening and Weekend.
    period("Night", 0);
    const qint64 a = period("Evening");
    period("Old", 1, 1);
    const qint64 b = period("Weekend");
    TA_JiaBan w;
    ASSERT_EQ(w.Combo1->count(), 2);
    EXPECT_EQ(w.Combo1->currentText(), "Evening");
    w.DTPicker2->setDate(QDate(2024, 1, 7));
    tick(w, {"Ann", "Cid"});
    prompts.clear();
    w.Toolbar1_ButtonClick(2);
    EXPECT_EQ(prompts.messages(), (QStringList{"Are you sure to append [ 2 ] staff from [ 05/01/2024 to  07/01/2024 ] for [ Evening ] ?",
                                               "Operation done!"}));
    EXPECT_EQ(prompts.shown.front().icon, ui::Icon::None);
    // Three days for two employees, both ends of the range included. Here the employee is the
    // outer loop and the day the inner one, the reverse of the leave window.
    EXPECT_EQ(overtime(), (QStringList{row(ann, a, "2024-01-05"), row(ann, a, "2024-01-06"), row(ann, a, "2024-01-07"),
                                       row(cid, a, "2024-01-05"), row(cid, a, "2024-01-06"), row(cid, a, "2024-01-07")}));

    // Period B over A on one day leaves one row, with B.
    w.Combo1->setCurrentIndex(1);
    w.DTPicker1->setDate(QDate(2024, 1, 6));
    w.DTPicker2->setDate(QDate(2024, 1, 6));
    tick(w, {"Ann"});
    w.Add();
    // Employee and day together identify a registration: adding Weekend for Ann's 6th takes the
    // place of Evening there, so the total stays at six.
    EXPECT_EQ(table("SELECT Time_ID FROM TA_JiaBan WHERE User_ID = ? AND Date_Time = '2024-01-06'", {ann}),
              QStringList{QString::number(b)});
    EXPECT_EQ(overtime().size(), 6);
}

TEST_P(OvertimeTest, RefusalsComeInTheirOrderAndWriteNothing)
{
    {
        // The range is backward and nobody is ticked as well, yet the missing period is what gets
        // reported, so that check comes first. The block closes this window before a period exists
        // and the language changes.
        TA_JiaBan w; // no live overtime period
        w.DTPicker1->setDate(QDate(2024, 1, 9));
        prompts.clear();
        w.Add();
        EXPECT_EQ(prompts.messages(), QStringList{"Pls select OT Timetable!"});
    }
    period("Evening");
    chinese();
    TA_JiaBan w;
    w.show();
    w.DTPicker1->setDate(QDate(2024, 1, 9));
    prompts.clear();
    w.Add();
    // Button 3 opens the view and makes its own checks in the same order, dates before staff. For
    // staff its text differs from that of the add.
    w.Toolbar1_ButtonClick(3);
    EXPECT_EQ(prompts.messages(), (QStringList{u8"日期段错误!", u8"日期段错误!"}));
    w.DTPicker1->setDate(QDate(2024, 1, 5));
    prompts.clear();
    w.Add();
    w.Toolbar1_ButtonClick(3);
    EXPECT_EQ(prompts.messages(), (QStringList{u8"请选择要登记加班的员工.", u8"请选择员工!"}));
    tick(w, {"Bob"});
    prompts.clear();
    prompts.answer(ui::Answer::Cancel);
    w.Add();
    // A refused question leaves just itself in the list, with no closing message, and nothing is
    // written.
    EXPECT_EQ(prompts.messages(), QStringList{u8"确定为 [ 1 ] 个员工添加在 [ 05/01/2024 至  05/01/2024 ] 的 [ Evening ] 吗?"});
    EXPECT_TRUE(overtime().isEmpty());
}

TEST_P(OvertimeTest, AnAddFailingHalfwayKeepsTheEarlierRegistration)
{
    const qint64 a = period("Evening");
    const qint64 b = period("Weekend");
    c().execute("INSERT INTO TA_JiaBan (User_ID, Time_ID, Date_Time) VALUES (?, ?, '2024-01-06')", {ann, a});
    // Must follow the insert above, which uses the very date that is made to fail.
    failInsertWhen("TA_JiaBan", "Date_Time", "2024-01-06");
    TA_JiaBan w;
    w.Combo1->setCurrentIndex(1);
    w.DTPicker2->setDate(QDate(2024, 1, 7));
    tick(w, {"Ann", "Bob"});
    prompts.clear();
    w.Add();
    EXPECT_TRUE(lastMessage().contains("injected failure")) << lastMessage().toStdString();
    EXPECT_EQ(lastIcon(), ui::Icon::Critical);
    // Ann's day 2024-01-05 was written and her old 2024-01-06 deleted before the failure.
    EXPECT_EQ(overtime(), QStringList{row(ann, a, "2024-01-06")});
    (void)b;
}

TEST_P(OvertimeTest, ViewListsTickedEmployeesByDateSkipsOrphansAndDeletesTicked)
{
    const qint64 a = period("Evening");
    // A period marked deleted is no longer offered for new registrations, but rows that refer to
    // it are still listed. Compare 999 below, which has no period row and drops out of the view.
    const qint64 gone = period("Gone", 1, 1);
    auto add = [&](qint64 user, qint64 time, const char* day) {
        c().execute("INSERT INTO TA_JiaBan (User_ID, Time_ID, Date_Time) VALUES (?, ?, ?)", {user, time, day});
    };
    add(bob, a, "2024-01-06");
    add(ann, gone, "2024-01-07");
    add(ann, a, "2024-01-05");
    add(ann, 999, "2024-01-06"); // its period row no longer exists
    add(ann, a, "2024-01-09");   // outside the range
    add(cid, a, "2024-01-05");   // not ticked
    TA_JiaBan w;
    w.DTPicker2->setDate(QDate(2024, 1, 8));
    tick(w, {"Bob", "Ann"});
    auto view = std::make_unique<TA_JiaBan_View>(w);
    auto& g = *view->Grid1;
    // Ann comes before Bob although his row was added first and his name ticked first, and her
    // rows run by date. The leading 0 is the tick in column 2; column 1 before it is kept in the
    // grid at zero width.
    EXPECT_EQ(rows(g, 2, 8), (QStringList{"0|Ann|1234|Head|05/01/2024|Friday|Evening", "0|Ann|1234|Head|07/01/2024|Sunday|Gone",
                                          "0|Bob|77|Works|06/01/2024|Saturday|Evening"}));
    EXPECT_EQ(g.columnWidth(1), 0);
    EXPECT_EQ(view->Print_Header(), "Acme Works    ------    Staff OT Register");

    prompts.clear();
    view->Toolbar1_ButtonClick(4);
    EXPECT_EQ(prompts.messages(), QStringList{"Pls select OT register."});
    // Ticks the three rows; the toggle then takes row 2, Ann's 7th, out again. The delete so
    // covers row 1 and row 3, Ann's 5th and Bob's 6th.
    view->Toolbar1_ButtonClick(11);
    g.setActiveCell(2, 3);
    personnel::Toggle_Tick(g); // the click on row 2 unticks it
    prompts.clear();
    view->Toolbar1_ButtonClick(4);
    EXPECT_EQ(prompts.messages(), (QStringList{"Are you sure to delete [ 2 ] OT register?", "Deletion done!"}));
    EXPECT_EQ(rows(g, 3, 3), QStringList{"Ann"});
    // The delete reaches the ticked rows alone: the orphan of the 6th and the row of the 9th,
    // neither of them listed, are still stored.
    EXPECT_EQ(table("SELECT Date_Time FROM TA_JiaBan WHERE User_ID = ? ORDER BY Date_Time", {ann}),
              (QStringList{"2024-01-06", "2024-01-07", "2024-01-09"}));

    // A new registration replaces the orphan of its day.
    w.DTPicker1->setDate(QDate(2024, 1, 6));
    w.DTPicker2->setDate(QDate(2024, 1, 6));
    tick(w, {"Ann"});
    w.Add();
    // One row is left for the day, now with a live period, so the replacement finds the old row by
    // employee and day and needs no matching period.
    EXPECT_EQ(table("SELECT Time_ID FROM TA_JiaBan WHERE User_ID = ? AND Date_Time = '2024-01-06'", {ann}),
              QStringList{QString::number(a)});
}

TEST_P(PunchTest, AddStoresOneManualPunchPerEmployeeUnlessAManualOneExists)
{
    // Ann has a terminal punch at the same second; Bob a manual one in another state.
    c().execute("INSERT INTO TA_Record_Info (Mach_Name, Per_ID, Per_Code, Date_Time, R_Qian) VALUES (3, ?, 1234, "
                "'2024-01-05 08:00:00', 0)",
                {ann});
    c().execute("INSERT INTO TA_Record_Info (Mach_Name, Per_ID, Per_Code, Date_Time, R_Qian, R_Qian_Type) VALUES (0, ?, 77, "
                "'2024-01-05 08:00:00', 1, 2)",
                {bob});
    TA_QianKa w;
    EXPECT_EQ(w.DTPicker3->time(), QTime(8, 0));
    EXPECT_EQ(w.DTPicker1->date(), QDate(2024, 1, 5));
    ASSERT_EQ(w.Combo1->count(), 6);
    EXPECT_EQ(w.Combo1->itemText(5), "Resume");
    // Index 5 is the sixth state and is stored as R_Qian_Type 6, one more than the index.
    w.Combo1->setCurrentIndex(5);
    prompts.clear();
    w.Toolbar1_ButtonClick(2);
    EXPECT_EQ(prompts.messages(), QStringList{"Please staff."});
    tick(w, {"Ann", "Bob"});
    prompts.clear();
    w.Toolbar1_ButtonClick(2);
    EXPECT_EQ(prompts.messages(),
              (QStringList{"Are you sure [ 2 ] staff belonging to [ 05/01/2024  08:00:00 ] for [ Resume ] ?", "OK!"}));
    // Ann's terminal punch of the same second doesn't stand in the way, as its R_Qian is 0. The
    // manual punch beside it has Mach_Name 0, R_Qian 1 and the operator in Qian_Op.
    EXPECT_EQ(table("SELECT Mach_Name, Per_ID, Per_Code, Date_Time, R_State, In_Out, R_Qian, R_Qian_Type, Qian_Op, "
                    "Per_Finger, FP_Mode, TA_OR_AT FROM TA_Record_Info WHERE Per_ID = ? ORDER BY ID",
                    {ann}),
              (QStringList{QString("3|%1|1234|2024-01-05 08:00:00|0|0|0|0|0|0|0|0").arg(ann),
                           QString("0|%1|1234|2024-01-05 08:00:00|2|2|1|6|%2|0|0|0").arg(ann).arg(core::state().Login_ID)}));
    // Bob's manual punch blocks a second one at that time even though its state differs, and the
    // window still ends with "OK!".
    EXPECT_EQ(table("SELECT COUNT(*) FROM TA_Record_Info WHERE Per_ID = ?", {bob}), QStringList{"1"});
    // Again, in another state: still one manual punch each.
    w.Combo1->setCurrentIndex(0);
    w.Add();
    // Ann's two and Bob's one: the manual punch just added for Ann now blocks hers in turn.
    EXPECT_EQ(table("SELECT COUNT(*) FROM TA_Record_Info"), QStringList{"3"});
}

TEST_P(PunchTest, ViewListsEveryManualPunchOfTheTickedAndDeletesTicked)
{
    auto punch = [&](qint64 who, int code, const char* at, int manual, int type) {
        c().execute("INSERT INTO TA_Record_Info (Mach_Name, Per_ID, Per_Code, Date_Time, R_Qian, R_Qian_Type) VALUES "
                    "(0, ?, ?, ?, ?, ?)",
                    {who, code, at, manual, type});
    };
    // The dates lie well away from the window's 5 January 2024, and the view lists them still: it
    // goes by employee and by R_Qian, not by the chosen day.
    punch(ann, 1234, "2023-12-31 17:00:00", 1, 2);
    punch(bob, 77, "2024-01-02 08:00:00", 1, 1);
    punch(ann, 1234, "2023-06-01 07:59:00", 1, 5);
    punch(ann, 1234, "2024-01-01 08:00:00", 0, 1); // collected
    chinese();
    TA_QianKa w;
    tick(w, {"Ann", "Bob"});
    TA_QianKa_View v(w);
    EXPECT_EQ(v.windowTitle(), u8"查看删除签到/签退记录");
    EXPECT_EQ(rows(*v.Grid1, 3, 9),
              (QStringList{u8"Ann|1234|Head|01/06/2023|星期四|07:59:00|外出", u8"Ann|1234|Head|31/12/2023|星期日|17:00:00|下班签退",
                           u8"Bob|77|Works|02/01/2024|星期二|08:00:00|上班签到"}));
    // Column 2 holds the tick as the text "1", so setting it does what a click would.
    v.Grid1->setText(1, 2, "1");
    v.Grid1->setText(3, 2, "1");
    prompts.clear();
    v.Toolbar1_ButtonClick(4);
    EXPECT_EQ(prompts.messages(), (QStringList{u8"确定删除 [ 2 ] 条签卡记录吗?", u8"删除完成!"}));
    EXPECT_EQ(prompts.shown.front().icon, ui::Icon::None);
    EXPECT_EQ(table("SELECT Date_Time FROM TA_Record_Info ORDER BY Date_Time"),
              (QStringList{"2023-12-31 17:00:00", "2024-01-01 08:00:00"}));
    // The count includes the heading row, so 2 means one punch is left in the view.
    EXPECT_EQ(v.Grid1->rows(), 2);
}

TEST_P(PunchTest, AViewDeleteFailingHalfwayDeletesNothing)
{
    for (const auto& [who, code] : {std::pair{ann, 1234}, std::pair{bob, 77}})
        c().execute("INSERT INTO TA_Record_Info (Mach_Name, Per_ID, Per_Code, Date_Time, R_Qian, R_Qian_Type) VALUES "
                    "(0, ?, ?, '2024-01-02 08:00:00', 1, 1)",
                    {who, code});
    // Ann's punch cannot be deleted; Bob's, in the row below, goes first.
    if (GetParam() == db::Engine::Sqlite) {
        c().execute("CREATE TRIGGER fail_delete BEFORE DELETE ON TA_Record_Info WHEN OLD.Per_Code = 1234 "
                    "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    } else {
        // PostgreSQL needs a function behind the trigger, and a BEFORE DELETE trigger has to
        // return OLD to let a row go. With NULL, Bob's delete would be skipped silently and the
        // test would no longer show one being undone.
        c().execute("CREATE FUNCTION fail_delete() RETURNS trigger AS $f$ BEGIN "
                    "IF OLD.per_code = 1234 THEN RAISE EXCEPTION 'injected failure'; END IF; RETURN OLD; END $f$ LANGUAGE plpgsql");
        c().execute("CREATE TRIGGER fail_delete BEFORE DELETE ON TA_Record_Info FOR EACH ROW EXECUTE FUNCTION fail_delete()");
    }
    TA_QianKa w;
    tick(w, {"Ann", "Bob"});
    TA_QianKa_View v(w);
    v.Toolbar1_ButtonClick(11);
    prompts.clear();
    v.Toolbar1_ButtonClick(4);
    EXPECT_TRUE(lastMessage().contains("injected failure")) << lastMessage().toStdString();
    EXPECT_EQ(lastIcon(), ui::Icon::Critical);
    // Bob's punch is back: the deletes of one click stand or fall together. The view keeps its two
    // rows under the heading.
    EXPECT_EQ(table("SELECT COUNT(*) FROM TA_Record_Info"), QStringList{"2"});
    EXPECT_EQ(v.Grid1->rows(), 3);
}

TEST_P(OvertimeTest, AViewDeleteOverRowsOrStaffChangedSinceListedIsRefused)
{
    // What another station does after the view listed Ann's and Bob's registrations. A changed
    // row: nothing deleted, the view lists the rows again. A changed employee: the view closes and
    // the window lists its staff again, unticked.
    const qint64 a = period("Evening");
    const qint64 b = period("Weekend");
    struct Case {
        const char* name;
        int language;
        QStringList theirs;
        QStringList viewAfter; // empty: the view closed
        QStringList staffAfter;
    };
    const QString annsFifth = QString("User_ID = %1 AND Date_Time = '2024-01-05'").arg(ann);
    // The second case puts back a row with the same employee, period and day, so the list reads
    // the same as before and the delete is still refused: equal contents don't make it the listed
    // row. In the third, moving Bob to another department is enough, though no registration
    // changed.
    const Case cases[] = {
        {"a listed registration given another period", 1,
         {QString("UPDATE TA_JiaBan SET Time_ID = %1 WHERE ").arg(b) + annsFifth},
         {"Ann|05/01/2024|Weekend", "Ann|06/01/2024|Evening", "Bob|05/01/2024|Evening"},
         {"Ann", "Bob", "Cid"}},
        {"a listed registration deleted and registered again", 0,
         {"DELETE FROM TA_JiaBan WHERE " + annsFifth,
          QString("INSERT INTO TA_JiaBan (User_ID, Time_ID, Date_Time) VALUES (%1, %2, '2024-01-05')").arg(ann).arg(a)},
         {"Ann|05/01/2024|Evening", "Ann|06/01/2024|Evening", "Bob|05/01/2024|Evening"},
         {"Ann", "Bob", "Cid"}},
        {"a listed employee moved", 0, {QString("UPDATE HR_Personnel SET Dept_Name = 'Head' WHERE ID = %1").arg(bob)}, {},
         {"Ann", "Bob", "Cid"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        core::state().Language_No = k.language;
        c().execute("DELETE FROM TA_JiaBan");
        // The last case moves Bob to Head, so his department is put back before the window lists
        // the staff.
        c().execute("UPDATE HR_Personnel SET Dept_Name = 'Works' WHERE ID = ?", {bob});
        for (const auto& [who, day] : {std::pair{ann, "2024-01-05"}, std::pair{ann, "2024-01-06"}, std::pair{bob, "2024-01-05"}})
            c().execute("INSERT INTO TA_JiaBan (User_ID, Time_ID, Date_Time) VALUES (?, ?, ?)", {who, a, QString(day)});
        TA_JiaBan w;
        w.show();
        w.DTPicker2->setDate(QDate(2024, 1, 6));
        tick(w, {"Ann", "Bob"});
        bool open = false;
        QStringList listed;
        prompts.clear();
        // Runs while the view is open over the window, after it has listed its rows. What the
        // checks need is copied out here, because the view is not at hand once the click on button
        // 3 returns.
        prompts.onModal([&](QDialog& d) {
            auto& v = static_cast<TA_JiaBan_View&>(d);
            for (const QString& sql : k.theirs) c().execute(sql);
            v.Toolbar1_ButtonClick(11);
            v.Toolbar1_ButtonClick(4);
            // False once the refusal has closed the view, which is how the employee case is told
            // from the other two.
            open = v.isVisible();
            for (int r = 1; r < v.Grid1->rows(); ++r)
                listed << v.Grid1->text(r, 3) + "|" + v.Grid1->text(r, 6) + "|" + v.Grid1->text(r, 8);
            if (open) tessaly::testing::Grab_Shot(v, QString("TA_JiaBan_View_refused_relisted_%1").arg(k.language));
        });
        w.Toolbar1_ButtonClick(3);
        EXPECT_EQ(prompts.messages(), (QStringList{k.language == 0 ? QString(u8"确定删除 [ 3 ] 条加班登记吗?") : QString("Are you sure to delete [ 3 ] OT register?"),
                                                   db::changedRowText()}));
        EXPECT_EQ(lastIcon(), ui::Icon::Critical);
        // Three in each case: the second case's own delete and insert cancel out, and the refused
        // delete takes none.
        EXPECT_EQ(table("SELECT COUNT(*) FROM TA_JiaBan"), QStringList{"3"});
        EXPECT_EQ(open, !k.viewAfter.isEmpty());
        if (open) {
            EXPECT_EQ(listed, k.viewAfter);
        }
        EXPECT_EQ(rows(*w.Grid1, 3, 3), k.staffAfter);
        // With the view still open, the window under it keeps Ann and Bob ticked; after a changed
        // employee its list is read again and the ticks are gone.
        EXPECT_EQ(w.Count_Ticks(), open ? 2 : 0);
        if (!open) tessaly::testing::Grab_Shot(w, QString("TA_JiaBan_refused_staff_listed_again_%1").arg(k.language));
    }
}
