// The periods and shifts window on both engines: the checks and what a save stores, names
// tested as the database compares them, the ordering of a shift's periods, deletion, the grid
// clicks that change nothing, and Modify and Delete acting on the row the keys moved to.

#include "app/core/window_helpers.h"
#include "app/setup/ta_shift_set.h"
#include "setup_test_support.h"
#include "tessaly/grid/flex_grid.h"
#include "tests/app/core/input_events.h"
#include "tests/app/terminals/window_shots.h"
#include "tests/support/message_shot.h"

#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimeEdit>

using namespace tessaly;
using namespace tessaly::setup;
using tessaly::testing::SetupTest;
using ui::Icon;

namespace {

// Runs each window test against real tables. Tests insert rows first and then build a window,
// because the lists and grids are filled when the window opens. They work the window through its
// handlers or input events and read the tables back as text. The recorder `prompts` stands in for
// the user: answers are queued before the click that asks, and messages are cleared before the
// step whose messages matter.
class ShiftSetTest : public SetupTest {
protected:
    // Arguments run in the order of the working day: start of the clock-in span, on-duty, end of
    // the late margin, start of the early-leave margin, off-duty, end of the clock-out span.
    // Swapping two still compiles, since all are plain strings.
    void setTimes(TA_Shift_Set& w, const char* begin, const char* on, const char* lateEnd, const char* earlyStart,
                  const char* off, const char* end)
    {
        // The numbers in the picker names do not follow the day, so this array fixes the pairing
        // with the values; both arrays must keep the same order and length.
        QTimeEdit* pickers[] = {w.DTPicker4, w.DTPicker2, w.DTPicker5, w.DTPicker6, w.DTPicker3, w.DTPicker7};
        const char* values[] = {begin, on, lateEnd, earlyStart, off, end};
        // The format takes two-digit hours and minutes only. Other text gives an invalid QTime,
        // which the picker ignores, keeping its previous value.
        for (int k = 0; k < 6; ++k) pickers[k]->setTime(QTime::fromString(values[k], "HH:mm"));
    }
    // Chooses the period by name in a list; "" is "None".
    static void choose(QComboBox* combo, const QString& name)
    {
        // Entry 0 is the "None" entry in whatever language the window uses, so it is chosen by
        // position. A missing name gives -1 from findText.
        const int i = name.isEmpty() ? 0 : combo->findText(name);
        // A fatal assertion leaves only this helper, not the calling test. It keeps -1 from
        // reaching the list, where it would clear the choice, and names the absent period in the
        // failure text.
        ASSERT_GE(i, 0) << name.toStdString();
        combo->setCurrentIndex(i);
    }
    // Finds a row by the name in column 2. Row 0 is the heading, so the search starts at 1 and 0
    // can mean "not found"; passed on to a click handler, 0 counts as a heading click and selects
    // nothing.
    int rowOf(grid::FlexGrid& g, const QString& name)
    {
        for (int r = 1; r < g.rows(); ++r)
            if (g.text(r, 2) == name) return r;
        return 0;
    }
    // The five period keys of the live shift with this name, joined by blanks, for example "3 7 0
    // 0 0"; 0 is an unused place. Without such a shift the result is "none", which the refusal
    // cases rely on.
    QString periodsOf(const QString& shiftName)
    {
        return rowText("SELECT BD_1, BD_2, BD_3, BD_4, BD_5 FROM TA_Shift WHERE BC_Name = ? AND Be_Del = 0 ORDER BY ID",
                       {shiftName});
    }
};

// Each TEST_P below runs once per engine, so an expected value has to hold for both of them,
// including name comparison and the text form of times.
INSTANTIATE_TEST_SUITE_P(Engines, ShiftSetTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

} // namespace

// Opens the window twice: on empty tables in English, then on filled tables in Chinese.
TEST_P(ShiftSetTest, OpensWithBothListsAndTheDesignValuesWhileThereIsNoPeriod)
{
    {
        // The inner block destroys this window before the language and the rows change, so the
        // second window starts from the new state.
        TA_Shift_Set w;
        EXPECT_EQ(w.windowTitle(), "Shift List");
        EXPECT_EQ(w.SSTab1->tabText(0), "Timetable Maintenance");
        // One row is the heading alone. With no period to load, the boxes keep their design
        // values, and the list holds only "None".
        EXPECT_EQ(w.Grid1->rows(), 1);
        EXPECT_EQ(w.Text5->text(), "1");
        EXPECT_EQ(w.Text6->text(), "480");
        EXPECT_EQ(w.Text1->text(), "30");
        EXPECT_EQ(w.Combo1->count(), 1);
        // Button 2 adds and button 6 saves. Save stays hidden while browsing, and Add is hidden
        // during an edit.
        EXPECT_TRUE(w.Toolbar1->isButtonVisible(2));
        EXPECT_FALSE(w.Toolbar1->isButtonVisible(6));
    }
    core::state().Language_No = 0;
    // Night is stored before Day, yet Day comes out as row 1: the grid follows the name, not the
    // key.
    const qint64 night = period("Night", "22:00", "06:00");
    period("Day", "08:00", "17:00");
    period("Gone", "09:00", "18:00", 1);
    shift("Both", night);
    TA_Shift_Set w;
    EXPECT_EQ(w.windowTitle(), "班次设定");
    EXPECT_EQ(w.SSTab1->tabText(0), "     时间段维护     ");
    EXPECT_EQ(w.SSTab1->tabText(1), "      班次维护      ");
    EXPECT_EQ(w.Toolbar2->caption(2), " 添加班次 ");
    // The heading plus Day and Night; the deleted period takes no row.
    ASSERT_EQ(w.Grid1->rows(), 3);
    EXPECT_EQ(w.Grid1->text(1, 2), "Day");
    EXPECT_EQ(w.Grid1->text(1, 3), "08:00");
    EXPECT_EQ(w.Grid1->columnWidth(1), 0);
    EXPECT_EQ(w.Period_Row(), 1);
    EXPECT_EQ(w.Text2->text(), "Day");
    // A loaded value is written with two decimals, unlike the bare "1" of the empty window above.
    EXPECT_EQ(w.Text5->text(), "1.00");
    EXPECT_EQ(w.Combo1->currentText(), "Night");
    EXPECT_EQ(w.Combo2->currentText(), "无");
    // "None" plus the two live periods.
    EXPECT_EQ(w.Combo2->count(), 3);
    EXPECT_EQ(w.Text11->text(), "Both");
    EXPECT_EQ(w.SSTab1->currentIndex(), 0);
}

// A save checks the name, then the workdays, then the work time, then the free overtime, and stops
// at the first failure. Only a complete entry reaches the table, with hours and days derived from
// what was typed.
TEST_P(ShiftSetTest, PeriodSaveChecksInOrderAndStoresTheDerivedValues)
{
    // Hours are stored in hundredths: 50 minutes is 50 * 100 / 60 = 83.3, stored as 83, and 1
    // minute is 1.67, stored as 2. Workdays are hundredths too: 0.125 gives 12.5 and is stored as
    // 12, so this half is not rounded up, and the box then shows 0.12. The row with 1.5 days and
    // no work time proves the order, as it reports the days.
    struct Case {
        const char *name, *workdays, *workTime, *freeOt;
        const char* message;   // empty: saved
        const char* focus;     // the box that gets the focus on refusal
        const char* stored;    // Work_Time_M Work_Time_H Work_Time_D Jia_Time
        const char* shown;     // the workdays box after the reload
    } cases[] = {
        {"", "", "", "", "Please name!", "Text2", nullptr, nullptr},
        {"   ", "1", "480", "30", "Please name!", "Text2", nullptr, nullptr},
        {"P1", " ", "480", "30", "Pls count workday!", "Text5", nullptr, nullptr},
        {"P1", "1.5", "", "", "More than one is invalid!", "Text5", nullptr, nullptr},
        {"P1", "1.01", "480", "30", "More than one is invalid!", "Text5", nullptr, nullptr},
        {"P1", "1", "", "30", "Pls count work time!", "Text6", nullptr, nullptr},
        {"P1", "1", "480", "", "Pls set free overtime time!", "Text1", nullptr, nullptr},
        {"P1", "0.5", "480", "30", "", nullptr, "480 800 50 30", "0.50"},
        {"P2", ".5", "50", "0", "", nullptr, "50 83 50 0", "0.50"},
        {"P3", "1", "45", "15", "", nullptr, "45 75 100 15", "1.00"},
        {"P4", "1.", "1", "30", "", nullptr, "1 2 100 30", "1.00"},
        {"P5", "0.125", "90", "30", "", nullptr, "90 150 12 30", "0.12"},
    };
    // The table is not emptied between cases. P1 can be used again because its earlier attempts
    // were refused and left no row behind.
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.name) + "/" + k.workdays);
        TA_Shift_Set w;
        w.Toolbar1_ButtonClick(2);
        w.Text2->setText(k.name);
        w.Text5->setText(k.workdays);
        w.Text6->setText(k.workTime);
        w.Text1->setText(k.freeOt);
        setTimes(w, "07:00", "08:00", "09:00", "16:00", "17:00", "18:00");
        // Taken afresh for each case, so a refusal is measured against the rows already there and
        // the cases can change order.
        const QString before = column("SELECT COUNT(*) FROM TA_TimeTable");
        prompts.clear();
        w.Toolbar1_ButtonClick(6);
        // An empty message text marks a case that must be saved; this tests its first character.
        if (*k.message) {
            EXPECT_EQ(prompts.messages(), QStringList{k.message});
            EXPECT_EQ(prompts.last().icon, Icon::Warning);
            // QWidget keeps the last child that was given the focus even when the window is not
            // shown, so this works without an active window. The assertion stops the test before a
            // null pointer is used.
            ASSERT_NE(w.focusWidget(), nullptr);
            EXPECT_EQ(w.focusWidget()->objectName(), k.focus);
            // A refusal leaves the window in Add mode, so the user can correct the entry and save
            // again.
            EXPECT_EQ(w.Period_Mode(), TA_Shift_Set::Mode::Adding);
            EXPECT_EQ(column("SELECT COUNT(*) FROM TA_TimeTable"), before);
            continue;
        }
        EXPECT_EQ(prompts.messages(), QStringList{"Operation done!"});
        EXPECT_EQ(rowText("SELECT Work_Time_M, Work_Time_H, Work_Time_D, Jia_Time FROM TA_TimeTable WHERE BD_Name = ?",
                          {k.name}),
                  k.stored);
        EXPECT_EQ(w.Period_Mode(), TA_Shift_Set::Mode::Browsing);
        // Loads the saved row back into the editor, so the text seen next comes from the stored
        // number and not from what was typed: ".5" returns as "0.50".
        w.Grid1_Click(rowOf(*w.Grid1, k.name));
        EXPECT_EQ(w.Text5->text(), k.shown);
    }
}

// A time earlier than the one before it belongs to the next day, and BD_KuaTian records where that
// happens. A period within one day stores 1000000. Passing midnight between the late margin and
// the early-leave margin sets the second and seventh digits; passing it between the start of the
// span and on-duty sets the third.
TEST_P(ShiftSetTest, PeriodSaveStoresTimesFlagsAndDayCrossings)
{
    // The last row has no time near midnight. Its early-leave margin starts at 07:00, after a late
    // margin ending at 09:00, so it is taken as the next day and gives the same digits as the
    // night period.
    struct Case {
        const char *begin, *on, *lateEnd, *earlyStart, *off, *end;
        const char* kuaTian;
    } cases[] = {
        {"07:00", "08:00", "09:00", "16:00", "17:00", "18:00", "1000000"},
        {"21:00", "22:00", "22:30", "05:30", "06:00", "07:00", "1100001"},
        {"23:30", "00:30", "01:00", "08:00", "08:30", "09:30", "1010000"},
        {"07:00", "08:00", "09:00", "07:00", "08:00", "09:00", "1100001"},
    };
    // Numbers the names K1 to K4. Saved periods stay in the table, so a repeated name would be
    // refused, and the name is also the key of the query below.
    int n = 0;
    for (const Case& k : cases) {
        TA_Shift_Set w;
        w.Toolbar1_ButtonClick(2);
        const QString name = QString("K%1").arg(++n);
        w.Text2->setText(name);
        w.Text5->setText("1");
        w.Text6->setText("480");
        w.Text1->setText("30");
        // The boxes are set to a mixture, so that the stored flags are not all alike and a flag
        // written to the wrong column can show.
        w.Check1->setChecked(false);
        w.Check3->setChecked(true);
        w.Check5->setChecked(true);
        setTimes(w, k.begin, k.on, k.lateEnd, k.earlyStart, k.off, k.end);
        w.Toolbar1_ButtonClick(6);
        // Times are stored with seconds. Marker %6, the off-duty time, appears twice because the
        // save also writes it to Jia_Begin, for which setTimes has no argument of its own.
        EXPECT_EQ(rowText("SELECT BD_KuaTian, BD_KuaTian_S, SB_Begin, SB_Time, ChiDao_K, ZaoTui_K, XB_Time, XB_End, Jia_Begin, "
                          "SB_ShuaKa, XB_ShuaKa, Be_JiaBan, Be_JiaBan_Xian, BD_ZD_Jia, Be_Del FROM TA_TimeTable WHERE BD_Name = ?",
                          {name}),
                  QString("%1 0 %2:00 %3:00 %4:00 %5:00 %6:00 %7:00 %6:00 0 1 1 0 1 0")
                      .arg(k.kuaTian, k.begin, k.on, k.lateEnd, k.earlyStart, k.off, k.end));
    }
}

// Follows one Add from start to cancel, in Chinese: the boxes are emptied, the save is refused,
// and button 7 returns to browsing with nothing stored.
TEST_P(ShiftSetTest, AddThenSaveIsRefusedForTheEmptyName)
{
    core::state().Language_No = 0;
    period("Day", "08:00", "17:00");
    TA_Shift_Set w;
    w.Toolbar1_ButtonClick(2);
    EXPECT_TRUE(w.Text2->text().isEmpty());
    EXPECT_TRUE(w.Check1->isChecked());
    EXPECT_FALSE(w.Check3->isChecked());
    // While an entry is open the grid takes no input, so the selected row cannot move under the
    // editor.
    EXPECT_FALSE(w.Grid1->isEnabled());
    EXPECT_FALSE(w.Toolbar1->isButtonVisible(2));
    EXPECT_TRUE(w.Toolbar1->isButtonVisible(7));
    w.Toolbar1_ButtonClick(6);
    EXPECT_EQ(prompts.messages(), QStringList{"时间段名称不能为空!"});
    // The refused save has left Add mode on, so Cancel is still there to end it and bring back the
    // grid and the Modify button.
    w.Toolbar1_ButtonClick(7);
    EXPECT_TRUE(w.Grid1->isEnabled());
    EXPECT_TRUE(w.Toolbar1->isButtonVisible(3));
}

// Two names are equal when they differ only in case or in blanks at the ends, and this must hold
// on both engines. Deleted periods do not count, and a period being modified does not collide with
// itself.
TEST_P(ShiftSetTest, PeriodNamesAreTestedAgainstLivePeriodsAsTheDatabaseCompares)
{
    struct Case {
        const char* target; // empty: add; else modify this period
        const char* name;
        bool accepted;
    } cases[] = {
        {"", "Old", true},       // a deleted period's name
        {"", "Day", false},
        {"", "day", false},
        {"", "  DAY ", false},
        {"Late", "DAY", false},  // renamed to another live period's name
        {"Late", " late ", true}, // its own name, other case and blanks
        {"Late", "Later", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.target) + "->" + k.name);
        // An accepted case changes the set of live names, so each case starts again from Day, Late
        // and the deleted Old.
        c().execute("DELETE FROM TA_TimeTable");
        period("Day", "08:00", "17:00");
        period("Late", "12:00", "21:00");
        period("Old", "09:00", "18:00", 1);
        TA_Shift_Set w;
        prompts.clear();
        if (*k.target) {
            // Modify works on the selected row, so the click has to come first; it also loads the
            // numbers, which is why only the Add branch fills them in.
            w.Grid1_Click(rowOf(*w.Grid1, k.target));
            w.Toolbar1_ButtonClick(3);
            EXPECT_EQ(w.Period_Mode(), TA_Shift_Set::Mode::Modifying);
        } else {
            w.Toolbar1_ButtonClick(2);
            // Valid numbers leave the name as the only possible ground for a refusal.
            w.Text5->setText("1");
            w.Text6->setText("480");
            w.Text1->setText("30");
        }
        w.Text2->setText(k.name);
        w.Toolbar1_ButtonClick(6);
        if (k.accepted) {
            EXPECT_EQ(prompts.messages(), QStringList{"Operation done!"});
            // The name is stored as typed, blanks included: " late " comes back with both blanks
            // although it was compared without them.
            EXPECT_EQ(column("SELECT BD_Name FROM TA_TimeTable WHERE BD_Name = ? AND Be_Del = 0", {k.name}), k.name);
        } else {
            EXPECT_EQ(prompts.messages(), QStringList{"This one is existent, pls name again!"});
            // Day and Late only: the refused entry added no row, and Old is deleted.
            EXPECT_EQ(column("SELECT COUNT(*) FROM TA_TimeTable WHERE Be_Del = 0"), "2");
            EXPECT_NE(w.Period_Mode(), TA_Shift_Set::Mode::Browsing);
        }
    }
}

// On save, the chosen periods are sorted by on-duty time, empty places are closed up, and the rest
// is filled with 0. The sort keeps list order for equal times: Night, Day, Early is stored as Day,
// Early, Night, since Day and Early both start at 08:00.
TEST_P(ShiftSetTest, ShiftSaveChecksAndOrdersThePeriodsByOnDutyTime)
{
    const qint64 day = period("Day", "08:00", "17:00");
    const qint64 early = period("Early", "08:00", "12:00");
    const qint64 night = period("Night", "22:00", "06:00");
    // Builds the expected text for five places; the last two are 0 because no case chooses more
    // than three periods.
    auto ids = [&](qint64 a, qint64 b = 0, qint64 c3 = 0) { return QString("%1 %2 %3 0 0").arg(a).arg(b).arg(c3); };
    // The name is checked before the periods. A period chosen twice is refused wherever the two
    // stand: S9 has an empty list between them and S10 another period, and both name T3, while
    // equal neighbours name T2.
    struct Case {
        const char *name, *l1, *l2, *l3;
        const char* message; // empty: saved
        QString stored;
    } cases[] = {
        {"S1", "Night", "Day", "", "", ids(day, night)},
        {"S2", "", "Day", "", "", ids(day)},
        {"S3", "Night", "", "Day", "", ids(day, night)},
        {"S4", "Early", "Day", "", "", ids(early, day)}, // equal on-duty times side by side, in list order
        {"S5", "Night", "Day", "Early", "", ids(day, early, night)},
        {"", "Day", "", "", "Pls name shift!", {}},
        {"S6", "", "", "", "Pls select timetable!", {}},
        {"S7", "Day", "Day", "", "Pls differentiate from T2!", {}},
        {"S8", "", "Night", "Night", "Pls differentiate from T2!", {}},
        {"S9", "Day", "", "Day", "Pls differentiate from T3!", {}},
        {"S10", "Day", "Night", "Day", "Pls differentiate from T3!", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TA_Shift_Set w;
        w.Toolbar2_ButtonClick(2);
        w.Text11->setText(k.name);
        choose(w.Combo1, k.l1);
        choose(w.Combo2, k.l2);
        choose(w.Combo3, k.l3);
        prompts.clear();
        w.Toolbar2_ButtonClick(6);
        if (*k.message) {
            EXPECT_EQ(prompts.messages(), QStringList{k.message});
            EXPECT_EQ(prompts.last().icon, Icon::Warning);
            EXPECT_EQ(w.Shift_Mode(), TA_Shift_Set::Mode::Adding);
            // A refused save stores nothing. This also covers the case with the empty name, since
            // no shift is stored under it.
            EXPECT_EQ(periodsOf(k.name), "none");
            continue;
        }
        EXPECT_EQ(prompts.messages(), QStringList{"Operation done!"});
        EXPECT_EQ(periodsOf(k.name), k.stored);
        // The reload after a save stays on the shifts tab and does not fall back to the first one.
        EXPECT_EQ(w.SSTab1->currentIndex(), 1);
        EXPECT_EQ(w.Shift_Mode(), TA_Shift_Set::Mode::Browsing);
    }
    // After all these saves, refused ones included, Temp_1 holds no rows.
    EXPECT_EQ(column("SELECT COUNT(*) FROM Temp_1"), "0");
}

// Shift names follow the same rule as period names: case and outer blanks are ignored, and a
// deleted shift does not block its name.
TEST_P(ShiftSetTest, ShiftNamesAreUniqueAmongLiveShifts)
{
    const qint64 day = period("Day", "08:00", "17:00");
    shift("Office", day);
    shift("Retired", day, 0, 0, 1);
    struct Case {
        const char* name;
        bool accepted;
    } cases[] = {{"office", false}, {" Office  ", false}, {"Retired", true}};
    // Each case chooses a valid period, so the name alone decides the outcome.
    for (const Case& k : cases) {
        TA_Shift_Set w;
        w.Toolbar2_ButtonClick(2);
        w.Text11->setText(k.name);
        choose(w.Combo1, "Day");
        prompts.clear();
        w.Toolbar2_ButtonClick(6);
        EXPECT_EQ(prompts.messages(),
                  QStringList{k.accepted ? "Operation done!" : "This one is existent, pls name again!"})
            << k.name;
    }
    // The deleted shift and the new one stand side by side; saving under a freed name adds a row
    // and does not revive the old one.
    EXPECT_EQ(column("SELECT COUNT(*) FROM TA_Shift WHERE BC_Name = 'Retired'"), "2");
}

// Both halves use one window on purpose: what matters is how a save treats a choice that its lists
// still offer but the table no longer has as live.
TEST_P(ShiftSetTest, APeriodDeletedHereContributesNothingAndOneDeletedElsewhereRefusesTheSave)
{
    const qint64 day = period("Day", "08:00", "17:00");
    const qint64 night = period("Night", "22:00", "06:00");
    TA_Shift_Set w;
    // Deleted on the periods tab: the lists keep offering it until the window reloads.
    w.Grid1_Click(rowOf(*w.Grid1, "Night"));
    // Delete asks for confirmation, so the answer has to be waiting before the button is pressed.
    prompts.answer(ui::Answer::Ok);
    w.Toolbar1_ButtonClick(4);
    EXPECT_EQ(rowOf(*w.Grid1, "Night"), 0);
    // Position 0 is "None", so 1 or more means that the deleted period is still on offer.
    EXPECT_GE(w.Combo1->findText("Night"), 1);
    EXPECT_EQ(w.Text2->text(), "Night"); // the editor is not refreshed

    w.Toolbar2_ButtonClick(2);
    w.Text11->setText("Mixed");
    choose(w.Combo1, "Night");
    choose(w.Combo2, "Day");
    w.Toolbar2_ButtonClick(6);
    // The first list held the deleted Night, which is left out, and Day moves up into BD_1.
    EXPECT_EQ(periodsOf("Mixed"), QString("%1 0 0 0 0").arg(day));

    // Deleted by another station since the lists were filled: never a shift without periods. The
    // save is refused, nothing is stored, and the lists show the periods as they are now.
    c().execute("UPDATE TA_TimeTable SET Be_Del = 1 WHERE BD_ID = ?", {day});
    // The change went straight to the table, so the window's lists still offer Day and it can be
    // chosen.
    w.Toolbar2_ButtonClick(2);
    w.Text11->setText("Empty");
    choose(w.Combo1, "Day");
    prompts.clear();
    w.Toolbar2_ButtonClick(6);
    EXPECT_EQ(prompts.messages(), QStringList{db::changedRowText()});
    EXPECT_EQ(column("SELECT COUNT(*) FROM TA_Shift WHERE BC_Name = 'Empty'"), "0");
    // The refusal has refilled the lists. The edit is over as well, because its choice refers to a
    // period that is gone.
    EXPECT_EQ(w.Combo1->findText("Day"), -1);
    EXPECT_EQ(w.Shift_Mode(), TA_Shift_Set::Mode::Browsing);
    EXPECT_EQ(w.SSTab1->currentIndex(), 1);
    (void)night;
}

// The grid names a shift's periods even when one is deleted, but the editor can only offer live
// ones.
TEST_P(ShiftSetTest, AShiftShowsItsDeletedPeriodInTheGridAndNoneInTheEditor)
{
    const qint64 day = period("Day", "08:00", "17:00");
    const qint64 gone = period("Gone", "06:00", "10:00", 1);
    const qint64 s = shift("Office", gone, day);
    TA_Shift_Set w;
    ASSERT_EQ(w.Grid2->rows(), 2);
    EXPECT_EQ(w.Grid2->text(1, 3), "Gone");
    EXPECT_EQ(w.Grid2->text(1, 4), "Day");
    // The deleted first period shows as "None" and Day keeps the second list: loading does not
    // close the gap, saving does.
    EXPECT_EQ(w.Combo1->currentIndex(), 0);
    EXPECT_EQ(w.Combo2->currentText(), "Day");
    // Saved after Modify, the shift drops it.
    w.Toolbar2_ButtonClick(3);
    w.Toolbar2_ButtonClick(6);
    // Day has moved from BD_2 to BD_1, and the key of the deleted period is gone from the row.
    EXPECT_EQ(rowText("SELECT BD_1, BD_2 FROM TA_Shift WHERE ID = ?", {s}), QString("%1 0").arg(day));
}

// Clicking a shift must not drop a period merely because the lists are older than the table. A
// wrong "None" here would be written back by the next save and lose the period.
TEST_P(ShiftSetTest, AShiftWhosePeriodsTheListsDoNotHoldIsShownFromFreshListsAndSavedWhole)
{
    // Another station, after the window filled its lists and before the shift is clicked.
    struct Case {
        const char* name;
        const char* other; // %1 the shift's key, %2 the first period's
        const char* shown; // the three lists then
    };
    const Case cases[] = {
        {"a period added and given to the shift",
         "INSERT INTO TA_TimeTable (BD_Name, SB_Time, XB_Time, Be_Del) VALUES ('Late', '18:00:00', '22:00:00', 0);"
         "UPDATE TA_Shift SET BD_2 = (SELECT MAX(BD_ID) FROM TA_TimeTable) WHERE ID = %1",
         "Day|Late|None"},
        {"its period renamed", "UPDATE TA_TimeTable SET BD_Name = 'Early' WHERE BD_ID = %2", "Early|None|None"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c().execute("DELETE FROM TA_Shift");
        c().execute("DELETE FROM TA_TimeTable");
        const qint64 day = period("Day", "08:00", "17:00");
        const qint64 regular = shift("Regular", day);
        TA_Shift_Set w;
        tessaly::testing::showForInput(w);
        w.SSTab1->setCurrentIndex(1);
        QApplication::processEvents();
        // QString::arg gives its first value to the lowest marker present, so a text holding only
        // %2 would receive the shift's key. Replacing by name puts each key where it belongs.
        const QString other = QString(k.other).replace("%1", QString::number(regular)).replace("%2", QString::number(day));
        // The other station's change may be several statements, separated by semicolons and run
        // one at a time.
        for (const QString& sql : other.split(';')) c().execute(sql);
        // Read after the other station's change, so it includes the period added there; the rename
        // below must leave exactly these keys.
        const QString stored = rowText("SELECT BD_1, BD_2 FROM TA_Shift WHERE ID = ?", {regular});
        prompts.clear();
        // A real mouse click needs the grid visible and laid out, hence the tab change and event
        // processing before it.
        tessaly::testing::clickCell(*w.Grid2, 1, 2);
        EXPECT_EQ(QStringList({w.Combo1->currentText(), w.Combo2->currentText(), w.Combo3->currentText()}).join('|'),
                  k.shown);
        // A rename keeps every period the shift has.
        tessaly::testing::clickButton(*w.Toolbar2, 3);
        w.Text11->setText("Regular 2");
        tessaly::testing::clickButton(*w.Toolbar2, 6);
        EXPECT_EQ(prompts.messages(), QStringList{"Operation done!"});
        EXPECT_EQ(rowText("SELECT BD_1, BD_2 FROM TA_Shift WHERE BC_Name = 'Regular 2'"), stored);
    }
}

// After a deletion nothing is selected, although other rows remain. A Modify or Save that fell
// through to the next row would change the wrong record, so the surviving rows are compared before
// and after.
TEST_P(ShiftSetTest, DeleteThenModifyWarnsAndLeavesTheOtherRows)
{
    const qint64 a = period("A", "08:00", "12:00");
    const qint64 b = period("B", "13:00", "17:00");
    shift("First", a);
    shift("Second", b);
    // All columns are read, so a change to any field of the surviving row is noticed.
    const QString periodsBefore = rowText("SELECT * FROM TA_TimeTable WHERE BD_ID = ?", {b});
    const QString shiftsBefore = rowText("SELECT * FROM TA_Shift WHERE BC_Name = 'Second'");
    TA_Shift_Set w;
    ASSERT_EQ(w.Period_Row(), 1);
    prompts.answer(ui::Answer::Ok);
    w.Toolbar1_ButtonClick(4);
    EXPECT_EQ(prompts.messages(), (QStringList{"Are you sure to delete?", "Deletion done!"}));
    // Row 0 means no selection. The selection does not pass to B, which now stands in row 1.
    EXPECT_EQ(w.Period_Row(), 0);
    prompts.clear();
    w.Toolbar1_ButtonClick(3);
    EXPECT_EQ(prompts.messages(), QStringList{"Pls select one timetable to modify!"});
    EXPECT_EQ(w.Period_Mode(), TA_Shift_Set::Mode::Browsing);
    w.Toolbar1_ButtonClick(6); // hidden while browsing: does nothing
    EXPECT_EQ(rowText("SELECT * FROM TA_TimeTable WHERE BD_ID = ?", {b}), periodsBefore);
    EXPECT_EQ(column("SELECT Be_Del FROM TA_TimeTable WHERE BD_ID = ?", {a}), "1");

    // Same sequence on the shifts tab. Its selection is separate, so deleting a period has not
    // cleared it.
    ASSERT_EQ(w.Shift_Row(), 1);
    prompts.clear();
    prompts.answer(ui::Answer::Ok);
    w.Toolbar2_ButtonClick(4);
    EXPECT_EQ(w.Shift_Row(), 0);
    prompts.clear();
    w.Toolbar2_ButtonClick(3);
    EXPECT_EQ(prompts.messages(), QStringList{"Pls select one shift to modify!"});
    w.Toolbar2_ButtonClick(6);
    EXPECT_EQ(rowText("SELECT * FROM TA_Shift WHERE BC_Name = 'Second'"), shiftsBefore);
    EXPECT_EQ(column("SELECT Be_Del FROM TA_Shift WHERE BC_Name = 'First'"), "1");

    // A refused question deletes nothing.
    prompts.clear();
    // B has moved up to row 1 and must be clicked, since the deletion left nothing selected.
    w.Grid1_Click(1);
    prompts.answer(ui::Answer::Cancel);
    w.Toolbar1_ButtonClick(4);
    EXPECT_EQ(column("SELECT Be_Del FROM TA_TimeTable WHERE BD_ID = ?", {b}), "0");
    EXPECT_EQ(w.Grid1->rows(), 2);
}

// A click on a row looks at the table before it moves the selection. If the record is no longer
// live, or the click is on the heading, the previous row stays both selected and shown.
TEST_P(ShiftSetTest, HeaderClicksAndRowsWithoutALivePeriodChangeNothing)
{
    period("A", "08:00", "12:00");
    const qint64 b = period("B", "13:00", "17:00");
    shift("First", b);
    TA_Shift_Set w;
    w.Grid1_Click(0);
    EXPECT_EQ(w.Period_Row(), 1);
    EXPECT_EQ(w.Text2->text(), "A");
    // Changed behind the window's back: the grid still has B in row 2, but the click finds no live
    // period.
    c().execute("UPDATE TA_TimeTable SET Be_Del = 1 WHERE BD_ID = ?", {b});
    w.Grid1_Click(2);
    EXPECT_EQ(w.Period_Row(), 1);
    EXPECT_EQ(w.Text2->text(), "A");
    // The highlight has to return to row 1 too, or the user would see one row marked while Modify
    // acts on another.
    EXPECT_EQ(w.Grid1->selection().row1, 1);
    c().execute("UPDATE TA_Shift SET Be_Del = 1");
    // Text that no shift has. Loading any row would replace it, so its survival shows that the
    // click did nothing.
    w.Text11->setText("typed");
    w.Grid2_Click(1);
    EXPECT_EQ(w.Text11->text(), "typed");
    EXPECT_TRUE(prompts.messages().isEmpty());
}

// Ticking Check4 clears Check5 and the other way round; unticking one does not tick the other.
TEST_P(ShiftSetTest, ForcedAndFreeOvertimeExcludeEachOther)
{
    TA_Shift_Set w;
    // click() toggles the box as a user would and emits clicked, which setChecked does not.
    w.Check4->click();
    EXPECT_TRUE(w.Check4->isChecked());
    w.Check5->click();
    EXPECT_TRUE(w.Check5->isChecked());
    EXPECT_FALSE(w.Check4->isChecked());
    w.Check4->click();
    EXPECT_FALSE(w.Check5->isChecked());
    w.Check4->click(); // unticking changes nothing else
    EXPECT_FALSE(w.Check5->isChecked());
    w.Check3->click();
    EXPECT_FALSE(w.Check4->isChecked());
}

// Keys are filtered one by one as they arrive. The workdays box takes a decimal point, the work
// time box does not, and the name box accepts everything typed here.
TEST_P(ShiftSetTest, NumberBoxesSwallowRefusedKeys)
{
    TA_Shift_Set w;
    struct Case {
        QLineEdit* box;
        const char* typed;
        const char* result;
    } cases[] = {{w.Text5, "0.5x", "0.5"}, {w.Text6, "4a8.0", "480"}, {w.Text1, "12345", "1234"}, {w.Text2, "Night shift",
                                                                                                     "Night shift"}};
    for (const Case& k : cases) {
        k.box->clear();
        for (QChar ch : QString(k.typed)) {
            // The key code is 0, so only the text identifies the character. sendEvent delivers at
            // once, so an event on the stack is enough.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(k.box, &press);
        }
        EXPECT_EQ(k.box->text(), k.result) << k.typed;
    }
    // Four characters are dropped in all: x, a, the point in "4a8.0" and the fifth digit of
    // "12345". With three beeps expected, one of them goes silently.
    EXPECT_EQ(prompts.beeps, 3);
}

// When the database fails, the user gets an error and stays in Add mode, so the entry is not lost
// and can be saved again.
TEST_P(ShiftSetTest, ADatabaseFailureKeepsTheEditMode)
{
    TA_Shift_Set w;
    w.Toolbar1_ButtonClick(2);
    w.Text2->setText("P");
    w.Text5->setText("1");
    w.Text6->setText("480");
    w.Text1->setText("30");
    // With the table renamed, the save's statements fail for real on either engine.
    c().execute("ALTER TABLE TA_TimeTable RENAME TO TA_TimeTable_Gone");
    w.Toolbar1_ButtonClick(6);
    // Restored before any check, so that the count at the end can read the table.
    c().execute("ALTER TABLE TA_TimeTable_Gone RENAME TO TA_TimeTable");
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.last().icon, Icon::Critical);
    EXPECT_EQ(w.Period_Mode(), TA_Shift_Set::Mode::Adding);
    EXPECT_EQ(column("SELECT COUNT(*) FROM TA_TimeTable"), "0");
}

// The limit of 30 characters applies to typing only. QLineEdit's own maximum length would also cut
// text set by code, and an untouched Modify and Save would then shorten the stored name.
TEST_P(ShiftSetTest, AStoredNameLongerThanTheBoxTakesIsSavedBackWhole)
{
    // The phrase has 23 characters, so twice is 46; taking 45 removes the final blank and leaves a
    // name above the limit that does not end in a blank.
    const QString longName = QString("Period named at length ").repeated(2).left(45);
    const qint64 p = period(longName, "08:00", "17:00");
    shift(longName, p);
    TA_Shift_Set w;
    EXPECT_EQ(w.Text2->text(), longName);
    EXPECT_EQ(w.Text11->text(), longName);
    w.Toolbar1_ButtonClick(3);
    w.Toolbar1_ButtonClick(6);
    w.Toolbar2_ButtonClick(3);
    w.Toolbar2_ButtonClick(6);
    EXPECT_EQ(prompts.messages(), (QStringList{"Operation done!", "Operation done!"}));
    EXPECT_EQ(column("SELECT BD_Name FROM TA_TimeTable"), longName);
    EXPECT_EQ(column("SELECT BC_Name FROM TA_Shift"), longName);
    // Typing stops at 30 characters.
    w.Text11->clear();
    // Of 35 keys the last five are refused.
    for (int k = 0; k < 35; ++k) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        QApplication::sendEvent(w.Text11, &press);
    }
    EXPECT_EQ(w.Text11->text().size(), 30);
}

// A save or delete goes through only if the row is still as the window loaded it. Otherwise the
// other station's version stands, the user is told, and the window reloads.
TEST_P(ShiftSetTest, ASaveOrDeleteOverARowAnotherStationChangedOrDeletedIsRefused)
{
    struct Case {
        const char* name;
        bool shiftTab;
        const char* other; // another station's committed change; %1 the row's key
        bool modify;       // Modify then Save; otherwise Delete
        int language;
    };
    const Case cases[] = {
        {"period changed, then saved", false, "UPDATE TA_TimeTable SET SB_Time = '09:00:00' WHERE BD_ID = %1", true, 1},
        {"period deleted, then saved", false, "UPDATE TA_TimeTable SET Be_Del = 1 WHERE BD_ID = %1", true, 1},
        {"period changed, then deleted", false, "UPDATE TA_TimeTable SET BD_Name = 'Day shift' WHERE BD_ID = %1", false, 1},
        {"period deleted, then deleted", false, "UPDATE TA_TimeTable SET Be_Del = 1 WHERE BD_ID = %1", false, 1},
        {"shift changed, then saved", true, "UPDATE TA_Shift SET BD_2 = BD_1 + 1 WHERE ID = %1", true, 1},
        {"shift deleted, then saved", true, "UPDATE TA_Shift SET Be_Del = 1 WHERE ID = %1", true, 0},
        {"shift changed, then deleted", true, "UPDATE TA_Shift SET BC_Name = 'Regular 2' WHERE ID = %1", false, 0},
        {"shift deleted, then deleted", true, "UPDATE TA_Shift SET Be_Del = 1 WHERE ID = %1", false, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        core::state().Language_No = k.language;
        c().execute("DELETE FROM TA_Shift");
        c().execute("DELETE FROM TA_TimeTable");
        const qint64 day = period("Day", "08:00", "17:00");
        const qint64 regular = shift("Regular", day);
        const qint64 key = k.shiftTab ? regular : day;
        // Covers the columns that the changes above touch, plus the deletion mark and, by way of
        // the name, anything the refused save would have written.
        const QString row = k.shiftTab ? "SELECT BC_Name, BD_1, BD_2, Be_Del FROM TA_Shift WHERE ID = ?"
                                       : "SELECT BD_Name, SB_Time, Be_Del FROM TA_TimeTable WHERE BD_ID = ?";
        TA_Shift_Set w;
        // Must follow the construction of the window, which then holds values that are out of
        // date.
        c().execute(QString(k.other).arg(key));
        const QString theirs = rowText(row, {key});
        prompts.clear();
        // Both toolbars number their buttons alike: 3 is Modify, 4 Delete and 6 Save, so one
        // sequence serves both tabs.
        auto click = [&](int index) { k.shiftTab ? w.Toolbar2_ButtonClick(index) : w.Toolbar1_ButtonClick(index); };
        if (k.modify) {
            click(3);
            (k.shiftTab ? w.Text11 : w.Text2)->setText("Mine");
            click(6);
        } else {
            click(4);
        }
        // The last message is used because Delete puts its question first.
        EXPECT_EQ(prompts.last().text, db::changedRowText());
        EXPECT_EQ(prompts.last().icon, Icon::Critical);
        // Never saved over, never revived; the window shows what is stored now, on the same tab.
        EXPECT_EQ(rowText(row, {key}), theirs);
        EXPECT_EQ(k.shiftTab ? w.Shift_Mode() : w.Period_Mode(), TA_Shift_Set::Mode::Browsing);
        EXPECT_EQ(w.SSTab1->currentIndex(), k.shiftTab ? 1 : 0);
        // The other station either changed the row, which leaves one live name and a grid of two
        // rows, or deleted it, which leaves no name and the heading only.
        const QString live = k.shiftTab ? column("SELECT BC_Name FROM TA_Shift WHERE Be_Del = 0")
                                         : column("SELECT BD_Name FROM TA_TimeTable WHERE Be_Del = 0");
        grid::FlexGrid& g = k.shiftTab ? *w.Grid2 : *w.Grid1;
        EXPECT_EQ(g.rows(), live.isEmpty() ? 1 : 2);
        if (!live.isEmpty()) {
            EXPECT_EQ(g.text(1, 2), live);
            EXPECT_EQ((k.shiftTab ? w.Text11 : w.Text2)->text(), live);
        }
        // Deleted rows count as well, so a refused save that had inserted a new record would show
        // here.
        EXPECT_EQ(column("SELECT COUNT(*) FROM TA_TimeTable"), "1");
        EXPECT_EQ(column("SELECT COUNT(*) FROM TA_Shift"), "1");
        tessaly::testing::Message_Shot(prompts.last().text, prompts.last().icon, ui::Buttons::Ok,
                                       QString("shift-set-changed-%1").arg(k.language == 0 ? "zh" : "en"));
        // True for two cases, one in each language, so the two pictures get different names.
        if (k.modify && k.shiftTab)
            tessaly::testing::Window_Shot(w, QString("shift-set-reloaded-%1").arg(k.language == 0 ? "zh" : "en"));
    }
}

namespace {

// One way of moving by keyboard: the row clicked first, the key pressed next, and the name of the
// row that Modify or Delete must then act on. End alone moves along the columns and stays on B,
// while with Ctrl it reaches the last row. PageDown from row 1 reaches D because four rows fit
// within a page.
struct Move {
    const char* name;
    int clicked;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* actedOn;
};

// Four rows A..D, in name order.
const Move kMoves[] = {
    {"Down", 1, Qt::Key_Down, {}, "B"},
    {"Up", 3, Qt::Key_Up, {}, "B"},
    {"Up on the first row", 1, Qt::Key_Up, {}, "A"},
    {"End within the row", 2, Qt::Key_End, {}, "B"},
    {"Ctrl+End", 1, Qt::Key_End, Qt::ControlModifier, "D"},
    {"Ctrl+Home", 3, Qt::Key_Home, Qt::ControlModifier, "A"},
    {"PageDown", 1, Qt::Key_PageDown, {}, "D"},
};

} // namespace

// The row highlighted, the row in the editor and the row saved must stay the same one after a key
// press, not only after a click.
TEST_P(ShiftSetTest, ModifySavesThePeriodTheKeysMovedTo)
{
    for (const char* name : {"A", "B", "C", "D"}) period(name, "08:00", "12:00");
    // Goes up by one per move, so the seven moves save 41 to 47. Earlier values stay in the table,
    // and a repeated one could match a row from a previous move.
    int marker = 40;
    for (const Move& k : kMoves) {
        SCOPED_TRACE(k.name);
        TA_Shift_Set w;
        tessaly::testing::showForInput(w);
        tessaly::testing::clickCell(*w.Grid1, k.clicked, 2);
        tessaly::testing::gridKey(*w.Grid1, k.key, k.mods);
        // The editor shows the row the grid highlights, and that row is the one acted on.
        EXPECT_EQ(w.Text2->text(), k.actedOn);
        // Read after the key press, since the key and not the click decides the row.
        const int row = w.Period_Row();
        EXPECT_EQ(w.Grid1->text(row, 2), k.actedOn);
        EXPECT_EQ(w.Grid1->selection(), (grid::CellRange{row, 0, row, w.Grid1->cols() - 1}));

        tessaly::testing::clickButton(*w.Toolbar1, 3);
        ASSERT_EQ(w.Period_Mode(), TA_Shift_Set::Mode::Modifying);
        w.Text1->setText(QString::number(++marker));
        tessaly::testing::clickButton(*w.Toolbar1, 6);
        // Finds the saved row by the marker, which shows which record was really written, whatever
        // the window displays.
        EXPECT_EQ(column("SELECT BD_Name FROM TA_TimeTable WHERE Jia_Time = ?", {marker}), k.actedOn);
        EXPECT_EQ(column("SELECT COUNT(*) FROM TA_TimeTable WHERE Be_Del = 0"), "4");
    }
}

// Repeats the moves on the shifts tab with Delete, where acting on the row clicked first would
// mark the wrong shift.
TEST_P(ShiftSetTest, DeleteMarksTheShiftTheKeysMovedTo)
{
    const qint64 p = period("P", "08:00", "12:00");
    for (const char* name : {"A", "B", "C", "D"}) shift(name, p);
    for (const Move& k : kMoves) {
        SCOPED_TRACE(k.name);
        // Revives the shift deleted by the previous move. It comes before the window opens, so the
        // grid has all four rows again and the query below finds only this move's deletion.
        c().execute("UPDATE TA_Shift SET Be_Del = 0");
        TA_Shift_Set w;
        tessaly::testing::showForInput(w);
        // The shifts grid sits on the second tab and can take mouse and key input only once that
        // tab is shown and laid out.
        w.SSTab1->setCurrentIndex(1);
        QApplication::processEvents();
        tessaly::testing::clickCell(*w.Grid2, k.clicked, 2);
        tessaly::testing::gridKey(*w.Grid2, k.key, k.mods);
        EXPECT_EQ(w.Text11->text(), k.actedOn);
        prompts.answer(ui::Answer::Ok);
        tessaly::testing::clickButton(*w.Toolbar2, 4);
        EXPECT_EQ(column("SELECT BC_Name FROM TA_Shift WHERE Be_Del = 1"), k.actedOn);
        // Nothing is selected after the deletion: Modify now warns.
        prompts.clear();
        tessaly::testing::clickButton(*w.Toolbar2, 3);
        EXPECT_EQ(prompts.messages(), QStringList{"Pls select one shift to modify!"});
    }
}

// The same rule as for direct handler calls, now with real input: the grid moves its own highlight
// first, and the window has to put it back when the new row cannot be loaded.
TEST_P(ShiftSetTest, KeysOntoARowWithoutALivePeriodAndHeadingClicksChangeNothing)
{
    period("A", "08:00", "12:00");
    const qint64 b = period("B", "13:00", "17:00");
    period("C", "18:00", "22:00");
    TA_Shift_Set w;
    tessaly::testing::showForInput(w);
    c().execute("UPDATE TA_TimeTable SET Be_Del = 1 WHERE BD_ID = ?", {b}); // another station
    // No click comes first: the window opens with row 1 selected, and the view needs the focus for
    // the key to reach it.
    w.Grid1->view()->setFocus();
    tessaly::testing::gridKey(*w.Grid1, Qt::Key_Down);
    // Down would land on B, which is no longer live, so the selection returns to A and does not
    // skip ahead to C.
    EXPECT_EQ(w.Period_Row(), 1);
    EXPECT_EQ(w.Text2->text(), "A");
    EXPECT_EQ(w.Grid1->selection(), (grid::CellRange{1, 0, 1, w.Grid1->cols() - 1}));
    // C can still be reached by clicking it, so the refused move has not blocked the grid.
    tessaly::testing::clickCell(*w.Grid1, 3, 2);
    EXPECT_EQ(w.Text2->text(), "C");
    tessaly::testing::clickCell(*w.Grid1, 0, 2);
    // The heading click leaves row 3 as it was, where a position of 0 would have meant that
    // nothing is selected.
    EXPECT_EQ(w.Period_Row(), 3);
    EXPECT_EQ(w.Text2->text(), "C");
    EXPECT_EQ(w.Grid1->selection(), (grid::CellRange{3, 0, 3, w.Grid1->cols() - 1}));
    EXPECT_TRUE(prompts.messages().isEmpty());
}

