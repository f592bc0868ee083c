// Leave and business-trip registration on both engines: the input checks with their texts and
// focus, the stored figures, whole-day ranges, deletes by day and range, the view, an add that
// fails halfway leaving nothing behind, and an add refused over a leave type or an employee
// another station changed since the window showed it.

#include "app/records/ta_qing_dengji.h"
#include "records_test_support.h"
#include "tests/support/message_shot.h"
#include "tests/support/screen_shots.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTest>
#include <QTimeEdit>

using namespace tessaly;
using namespace tessaly::records;
using tessaly::testing::RecordsTest;

namespace {

class LeaveTest : public RecordsTest {
protected:
    // Prepares an hour registration from 08:00 to 09:30 and leaves dates, reason and ticks to the
    // caller. The minutes are typed text, not worked out from the times: one case below types 1
    // for this same span and finds 1 stored.
    void hourEntry(TA_Qing_DengJi& w, const QString& minutes, const QString& workdays)
    {
        w.Combo1->setCurrentIndex(1);
        w.Combo1_Click();
        w.DTPicker3->setTime(QTime(8, 0, 0));
        w.DTPicker4->setTime(QTime(9, 30, 0));
        w.Text1->setText(minutes);
        w.Text3->setText(workdays);
    }
    // Columns come back joined with '|' in ID order, so an expected list also fixes the order of
    // the inserts. The last column is the moment of registering, which is comparable because the
    // tests' clock stands at 2024-01-05 09:30:00.
    QStringList stored()
    {
        return table("SELECT User_ID, Type_Main, Type_Zi, Type_JS, Date_B, Time_B, Time_E, Sum_XS_M, Sum_XS_H, Sum_XS_D, "
                     "Type_Say, CaoZuoYuan, DJ_Date FROM TA_Qing_DengJi ORDER BY ID");
    }
    // Goes past the window and its checks. Sum_XS_D is in hundredths, so 100 is one workday. unit
    // is 0 for day and 1 for hour; the times stay empty with either.
    void leaveRow(qint64 user, const QString& date, int unit)
    {
        c().execute("INSERT INTO TA_Qing_DengJi (User_ID, Type_Main, Type_Zi, Type_JS, Date_B, Time_B, Time_E, Sum_XS_D) "
                    "VALUES (?, 1, 'Sick', ?, ?, '', '', 100)",
                    {user, unit, date});
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, LeaveTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

struct Refusal {
    const char* name;
    std::function<void(TA_Qing_DengJi&)> entry;
    const char* text;
    const char* focus;
};

} // namespace

TEST_P(LeaveTest, CheckInputRefusesInItsOrderWithTextAndFocus)
{
    auto hour = [](const char* minutes, const char* workdays, QTime end = QTime(9, 30)) {
        return [=](TA_Qing_DengJi& w) {
            w.Combo1->setCurrentIndex(1);
            w.Combo1_Click();
            w.DTPicker3->setTime(QTime(8, 0));
            w.DTPicker4->setTime(end);
            w.Text1->setText(minutes);
            w.Text3->setText(workdays);
            tick(w, {"Ann"});
        };
    };
    // Two cases break more than one rule and so fix the order of the checks: a backward range with
    // nobody ticked reports the date, and two empty boxes report the minutes. Equal times are
    // refused, so the end must lie after the start. 1.01 workdays is refused while the next test
    // stores 1, so the limit itself is allowed.
    const Refusal cases[] = {
        {"range before ticks", [](TA_Qing_DengJi& w) { w.DTPicker2->setDate(QDate(2024, 1, 4)); }, "Date wrong!", "DTPicker1"},
        {"no tick", [](TA_Qing_DengJi&) {}, "Please select staff!", "Text2"},
        {"end equals start", hour("90", "0.2", QTime(8, 0)), "Time wrong!", "DTPicker3"},
        {"both boxes empty", hour("", ""), "Please input value of [ account to minutes ] !", "Text1"},
        {"workdays a point", hour("90", "."), "Please input value of [ account to workday ] !", "Text3"},
        {"workdays above one", hour("90", "1.01"), "More than is invalid!", "Text3"},
    };
    for (const Refusal& k : cases) {
        SCOPED_TRACE(k.name);
        TA_Qing_DengJi w;
        w.show();
        k.entry(w);
        prompts.clear();
        EXPECT_FALSE(w.Check_Input());
        EXPECT_EQ(prompts.messages(), QStringList{k.text});
        EXPECT_EQ(lastIcon(), ui::Icon::Warning);
        ASSERT_NE(w.focusWidget(), nullptr);
        EXPECT_EQ(w.focusWidget()->objectName(), k.focus);
        prompts.clear();
        // Add must give that one message again, so it stops ahead of its "Are you sure to append?"
        // question and of the first insert.
        w.Add();
        EXPECT_EQ(prompts.messages(), QStringList{k.text});
        EXPECT_TRUE(stored().isEmpty());
    }
}

TEST_P(LeaveTest, HourRegistrationStoresMinutesHoursAndWorkdaysRoundedHalfToEven)
{
    struct Case {
        const char* minutes;
        const char* workdays;
        const char* figures; // Sum_XS_M|Sum_XS_H|Sum_XS_D
    };
    // Hours are kept in hundredths, minutes * 100 / 60: 90 gives 150, and 1 gives 1.67, stored as
    // 2. Workdays are hundredths too: .125 is 12.5 and goes down to 12, .375 is 37.5 and goes up
    // to 38. Rounding halves up would give 13 for the first.
    const Case cases[] = {{"90", "0.2", "90|150|20"}, {"1", "1", "1|2|100"}, {"30", ".125", "30|50|12"}, {"45", ".375", "45|75|38"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.workdays);
        // The expected list holds this case's two rows alone, so those of the case before must go.
        c().execute("DELETE FROM TA_Qing_DengJi");
        TA_Qing_DengJi w;
        hourEntry(w, k.minutes, k.workdays);
        w.Text2->setText("Flu");
        tick(w, {"Ann", "Cid"});
        prompts.clear();
        w.Toolbar1_ButtonClick(2);
        // No answer was queued, yet the add went ahead: an unanswered question counts as consent
        // in these tests.
        EXPECT_EQ(prompts.messages(), (QStringList{"Are you sure to append?", "Operation done!"}));
        const QString same = QString("2|Business|1|2024-01-05|08:00:00|09:30:00|%1|Flu|%2|2024-01-05 09:30:00")
                                 .arg(k.figures)
                                 .arg(core::state().Login_ID);
        EXPECT_EQ(stored(), (QStringList{QString::number(ann) + "|" + same, QString::number(cid) + "|" + same}));
    }
}

TEST_P(LeaveTest, DayRangeWritesDaysOuterEmployeesInnerWithTheReasonAsTyped)
{
    c().execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('Sick')");
    c().execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('Annual')");
    TA_Qing_DengJi w;
    // The business trip at index 0 and two stored types make three. Annual comes after Sick, so
    // the list follows the order of adding, not the alphabet.
    ASSERT_EQ(w.Combo2->count(), 3);
    EXPECT_EQ(w.Combo2->itemText(2), "Annual");
    EXPECT_FALSE(w.DTPicker3->isVisibleTo(&w));
    w.Combo2->setCurrentIndex(2);
    // Crosses a leap day and a month's end: 27, 28 and 29 February, 1 and 2 March. Both ends
    // count, so two employees get ten rows.
    w.DTPicker1->setDate(QDate(2024, 2, 27));
    w.DTPicker2->setDate(QDate(2024, 3, 2));
    w.Text2->setText("O'k;");
    tick(w, {"Ann", "Bob"});
    w.Add();
    QStringList expected;
    // The loops repeat the order of the inserts, both employees for one day before the next day. A
    // whole day has no times, 0 minutes and hours, and 100 for one workday.
    for (const char* day : {"2024-02-27", "2024-02-28", "2024-02-29", "2024-03-01", "2024-03-02"})
        for (qint64 who : {ann, bob})
            expected << QString("%1|1|Annual|0|%2|||0|0|100|O'k;").arg(who).arg(day);
    EXPECT_EQ(table("SELECT User_ID, Type_Main, Type_Zi, Type_JS, Date_B, Time_B, Time_E, Sum_XS_M, Sum_XS_H, Sum_XS_D, "
                    "Type_Say FROM TA_Qing_DengJi ORDER BY ID"),
              expected);
}

TEST_P(LeaveTest, ChineseStoresTheBusinessTripAsShownAndRefusesARangeBackwards)
{
    chinese();
    TA_Qing_DengJi w;
    EXPECT_EQ(w.windowTitle(), u8"员工公出/请假处理");
    // No type is picked, so Combo2 stays on the business trip. Its text is stored as displayed, so
    // the language in use decides what Type_Zi holds: 公出 here, Business in the English hour test.
    tick(w, {"Bob"});
    w.Add();
    EXPECT_EQ(table("SELECT Type_Main, Type_Zi FROM TA_Qing_DengJi"), QStringList{u8"2|公出"});
    w.DTPicker1->setDate(QDate(2024, 1, 6));
    prompts.clear();
    w.Add();
    EXPECT_EQ(prompts.messages(), QStringList{u8"日期选择错误!"});
}

TEST_P(LeaveTest, DeleteByDayTakesEveryUnitAndByRangeRefusesABackwardRange)
{
    leaveRow(ann, "2024-01-05", 0);
    leaveRow(ann, "2024-01-05", 1);
    leaveRow(ann, "2024-01-06", 0);
    leaveRow(bob, "2024-01-05", 0);
    leaveRow(ann, "2024-01-08", 0);
    TA_Qing_DengJi w;
    prompts.clear();
    w.Delete();
    EXPECT_EQ(prompts.messages(), QStringList{"Please select staff!"});

    tick(w, {"Ann"});
    // With the hour unit the delete covers the single day in DTPicker1; with the day unit, set
    // further down, it covers the range.
    w.Combo1->setCurrentIndex(1);
    prompts.clear();
    // Serves one question: this Delete is cancelled and keeps the five rows, the next finds no
    // answer waiting and goes through.
    prompts.answer(ui::Answer::Cancel);
    w.Delete();
    EXPECT_EQ(prompts.messages(), QStringList{"Whether to delete Business/Leave Log of [ 05/01/2024 ] ?"});
    EXPECT_EQ(table("SELECT COUNT(*) FROM TA_Qing_DengJi"), QStringList{"5"});
    prompts.clear();
    w.Delete();
    EXPECT_EQ(prompts.messages().back(), "Deletion done!");
    // Ann's day leave of the 5th went along with her hour row, so the chosen unit decides between
    // day and range and doesn't filter rows.
    EXPECT_EQ(table("SELECT User_ID, Date_B FROM TA_Qing_DengJi ORDER BY ID"),
              (QStringList{QString("%1|2024-01-06").arg(ann), QString("%1|2024-01-05").arg(bob), QString("%1|2024-01-08").arg(ann)}));

    w.Combo1->setCurrentIndex(0);
    w.DTPicker1->setDate(QDate(2024, 1, 9));
    w.DTPicker2->setDate(QDate(2024, 1, 6));
    prompts.clear();
    w.Delete();
    EXPECT_EQ(prompts.messages(), QStringList{"Data wrong!"});
    w.DTPicker1->setDate(QDate(2024, 1, 6));
    w.DTPicker2->setDate(QDate(2024, 1, 8));
    prompts.clear();
    w.Delete();
    // The 1 counts ticked employees, not rows: Ann's rows of the 6th and the 8th both go, as the
    // range includes its ends.
    EXPECT_EQ(prompts.messages(), (QStringList{"Whether to delete Business/Leave Log of [ 1 ] staff from [ 06/01/2024 ] to [ 08/01/2024 ] ?",
                                               "Deletion done!"}));
    EXPECT_EQ(table("SELECT User_ID FROM TA_Qing_DengJi"), QStringList{QString::number(bob)});
}

TEST_P(LeaveTest, AnAddFailingHalfwayLeavesNothingOfIt)
{
    leaveRow(bob, "2024-01-01", 0);
    // Days run in the outer loop, so the 5th and 6th account for four inserts before the first one
    // for the 7th fails. Those must vanish too, while Bob's row of 1 January, stored beforehand,
    // stays.
    failInsertWhen("TA_Qing_DengJi", "Date_B", "2024-01-07");
    TA_Qing_DengJi w;
    w.DTPicker2->setDate(QDate(2024, 1, 8));
    tick(w, {"Ann", "Bob"});
    prompts.clear();
    w.Add();
    ASSERT_EQ(prompts.messages().size(), 2);
    EXPECT_TRUE(prompts.messages().back().contains("injected failure")) << prompts.messages().back().toStdString();
    EXPECT_EQ(lastIcon(), ui::Icon::Critical);
    EXPECT_EQ(table("SELECT User_ID, Date_B FROM TA_Qing_DengJi"), QStringList{QString("%1|2024-01-01").arg(bob)});
}

TEST_P(LeaveTest, ViewListsTheTickedEmployeesRegistrationsOfTheDayWithTheOperatorHidden)
{
    leaveRow(ann, "2024-01-05", 0);
    c().execute("INSERT INTO TA_Qing_DengJi (User_ID, Type_Main, Type_Zi, Type_JS, Date_B, Time_B, Time_E, Sum_XS_M, "
                "Sum_XS_D, Type_Say, CaoZuoYuan, DJ_Date) VALUES (?, 2, 'Business', 1, '2024-01-05', '08:00:00', "
                "'09:30:00', 90, 20, 'Visit', 7, '2024-01-04 17:02:03')",
                {ann});
    leaveRow(ann, "2024-01-06", 0);
    leaveRow(bob, "2024-01-05", 0);
    TA_Qing_DengJi w;
    w.Combo1->setCurrentIndex(1);
    tick(w, {"Ann"});
    TA_Qing_View v(w);
    EXPECT_EQ(v.Grid1->cols(), 15);
    // Column 11 shows the stored hundredths as workdays, 100 as 1.00 and 20 as 0.20. The day leave
    // is listed although the hour unit is chosen. Column 13 still holds the operator's ID and is
    // hidden by its zero width alone.
    EXPECT_EQ(rows(*v.Grid1, 1, 14),
              (QStringList{"Ann|1234|Head|Sick|05/01/2024|Friday|Day|||0|1.00||0|",
                           "Ann|1234|Head|Business|05/01/2024|Friday|Hour|08:00:00|09:30:00|90|0.20|Visit|7|04/01/2024 17:02:03"}));
    EXPECT_EQ(v.Grid1->columnWidth(13), 0);
    EXPECT_EQ(v.Grid1->text(0, 11), "Amount to workday(s)");

    // Nobody ticked: the warning and no view.
    tick(w, {});
    prompts.clear();
    w.Toolbar1_ButtonClick(3);
    EXPECT_EQ(prompts.messages(), QStringList{"Please select staff!"});
}

TEST_P(LeaveTest, NumberBoxesDropOtherKeysWithABeep)
{
    TA_Qing_DengJi w;
    w.Combo1->setCurrentIndex(1);
    w.Combo1_Click();
    w.show();
    // Minutes refuse both the point and the a; workdays accept a point and refuse the x. That
    // makes the three beeps.
    QTest::keyClicks(w.Text1, "1.a5");
    QTest::keyClicks(w.Text3, "0x.5");
    EXPECT_EQ(w.Text1->text(), "15");
    EXPECT_EQ(w.Text3->text(), "0.5");
    EXPECT_EQ(prompts.beeps, 3);
    QTest::keyClick(w.Text3, Qt::Key_Backspace);
    EXPECT_EQ(w.Text3->text(), "0.");
}

TEST_P(LeaveTest, ATypeOrEmployeeChangedSinceShownIsRefusedAndShownAsStored)
{
    // What another station does after the window listed the types and staff. The month
    // calculation finds a leave by its type's name byte for byte: "sick" deleted and "Sick" added
    // left a registration of "sick" counted under no type.
    struct Case {
        const char* name;
        int language;
        QStringList theirs;
        QStringList typesAfter; // after the business trip
        QString chosenAfter;    // the type row kept its ID: chosen again under its stored name
        QStringList staffAfter;
        // Ticks survive a changed type; after a changed employee the staff are listed afresh with
        // nobody ticked.
        int tickedAfter;
    };
    const QString longType = u8("病假 (需医院证明, 不带薪) Sick leave, doctor's note");
    // A type deleted and added again has a new ID, so the choice falls back to the first entry,
    // Business; one renamed in place stays chosen as SICK. The employee cases change Bob, who is
    // ticked, and leave the types as they were.
    const Case cases[] = {
        {"type deleted and added again in another case", 1,
         {"DELETE FROM TA_QJ_Type WHERE QJ_Name = 'sick'", "INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('Sick')"},
         {longType, "Sick"}, "Business", {"Ann", "Bob", "Cid"}, 2},
        {"type renamed in case only", 0, {"UPDATE TA_QJ_Type SET QJ_Name = 'SICK' WHERE QJ_Name = 'sick'"},
         {longType, "SICK"}, "SICK", {"Ann", "Bob", "Cid"}, 2},
        {"a ticked employee renamed", 1, {"UPDATE HR_Personnel SET Per_Name = 'Bob Longfellow-Smythe' WHERE Per_Name = 'Bob'"},
         {longType, "sick"}, "sick", {"Ann", "Bob Longfellow-Smythe", "Cid"}, 0},
        {"a ticked employee renumbered", 0, {"UPDATE HR_Personnel SET Per_Code = 78 WHERE Per_Name = 'Bob'"},
         {longType, "sick"}, "sick", {"Ann", "Bob", "Cid"}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c().execute("DELETE FROM TA_QJ_Type");
        // Found by ID, since an earlier case may have left Bob under another name.
        c().execute("UPDATE HR_Personnel SET Per_Name = 'Bob', Per_Code = 77 WHERE ID = ?", {bob});
        c().execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES (?)", {longType});
        c().execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('sick')");
        core::state().Language_No = k.language;
        TA_Qing_DengJi w;
        w.show();
        tick(w, {"Ann", "Bob"});
        w.Combo2->setCurrentIndex(w.Combo2->findText("sick"));
        // Must come between the window's listing and the append; any sooner, and the window would
        // already list the changed rows.
        for (const QString& sql : k.theirs) c().execute(sql);
        prompts.clear();
        w.Toolbar1_ButtonClick(2);
        EXPECT_EQ(lastMessage(), db::changedRowText());
        EXPECT_EQ(lastIcon(), ui::Icon::Critical);
        EXPECT_TRUE(stored().isEmpty());
        QStringList types;
        for (int i = 1; i < w.Combo2->count(); ++i) types << w.Combo2->itemText(i);
        EXPECT_EQ(types, k.typesAfter);
        EXPECT_EQ(w.Combo2->currentText(), k.chosenAfter);
        EXPECT_EQ(rows(*w.Grid1, 3, 3), k.staffAfter);
        EXPECT_EQ(w.Count_Ticks(), k.tickedAfter);
        const QString shot = QString("TA_Qing_DengJi_refused_%1_%2").arg(QString(k.name).replace(' ', '_')).arg(k.language);
        tessaly::testing::Message_Shot(lastMessage(), ui::Icon::Critical, ui::Buttons::Ok, shot + "_box");
        tessaly::testing::Grab_Shot(w, shot);
        if (k.tickedAfter > 0 && !tessaly::testing::shotPath(shot).isEmpty()) {
            // The types' list as stored now, the longest name whole.
            w.Combo2->showPopup();
            QWidget* list = w.Combo2->view()->window();
            // The popup is a window of its own and can reach past w's frame, so the picture takes
            // in both.
            tessaly::testing::Screen_Shot(*list, shot + "_list", w.frameGeometry().united(list->frameGeometry()));
            w.Combo2->hidePopup();
        }

        // Chosen again from the list as it is now, the leave is stored under the name as stored.
        tick(w, k.staffAfter.mid(0, 2));
        w.Combo2->setCurrentIndex(w.Combo2->count() - 1);
        prompts.clear();
        w.Toolbar1_ButtonClick(2);
        EXPECT_EQ(lastIcon(), ui::Icon::Information);
        EXPECT_EQ(table("SELECT Type_Zi FROM TA_Qing_DengJi ORDER BY User_ID"), QStringList(2, k.typesAfter.back()));
        c().execute("DELETE FROM TA_Qing_DengJi");
    }
}
