// The staff schedule window, the generation of schedules from a week or day cycle, and the
// month view that writes each changed day at once.

#include "app/core/mainwindow/sys_main.h"
#include "app/core/mainwindow/window_registry.h"
#include "app/personnel/staff_picker.h"
#include "app/setup/pb_code.h"
#include "app/setup/register_windows.h"
#include "app/setup/ta_paiban.h"
#include "app/setup/ta_paiban_add.h"
#include "app/setup/ta_paiban_up.h"
#include "setup_test_support.h"
#include "tests/app/terminals/window_shots.h"

#include "tessaly/grid/flex_grid.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

using namespace tessaly;
using tessaly::testing::SetupTest;

namespace {

// Checks three windows that share one table of day codes. Ta_PaiBan, the host, holds the date
// range and the ticked staff, and the other two are built on it: TA_PaiBan_Add fills the range
// from a cycle of picks, and TA_PaiBan_Up edits single days. Each employee has one row for a month
// with a column for each day. A code is a shift's key, or -1 for rest, -2 for a holiday, -5 for
// keys and 0 for nothing set. The host must be created first and outlive the use of a window built
// on it.
QDate d(int y, int m, int day) { return QDate(y, m, day); }

// Ann and Bob sit in different departments, so grants and ticks can tell them apart. Early has a
// time period and Late has none, which shows whether a window copes with a shift without one.
class ScheduleTest : public SetupTest {
protected:
    void SetUp() override
    {
        SetupTest::SetUp();
        dept("Sales", 1);
        dept("Works", 2);
        ann = staff("Ann", 1, "Sales");
        bob = staff("Bob", 2, "Works");
        dayPeriod = period("Day", "08:00", "17:00");
        early = shift("Early", dayPeriod);
        late = shift("Late", 0);
    }
    // The range goes in through the two date pickers. The host is returned by pointer because the
    // generation window and the month view are given a reference to it and need it to stay in
    // place.
    std::unique_ptr<setup::Ta_PaiBan> host(const QDate& from, const QDate& to)
    {
        auto w = std::make_unique<setup::Ta_PaiBan>();
        w->DTPicker1->setDate(from);
        w->DTPicker2->setDate(to);
        return w;
    }
    // Only the named employee stays ticked.
    void tickOnly(setup::Ta_PaiBan& w, const QString& name)
    {
        // Column 2 holds the tick and column 3 the name. Row 0 is the heading and is skipped.
        for (int r = 1; r < w.Grid1->rows(); ++r) w.Grid1->setText(r, 2, w.Grid1->text(r, 3) == name ? "1" : "0");
    }
    // Keys of the rows made in SetUp. A shift's key is also the code stored for a day, so the
    // tests compare codes with early and late directly.
    qint64 ann = 0, bob = 0, dayPeriod = 0, early = 0, late = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, ScheduleTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

// ---- the schedule window ----

TEST_P(ScheduleTest, OpensOnTheCurrentMonthWithEveryStaffRowTicked)
{
    // February is tried in a leap year and in a common one, so the last day must come from the
    // calendar: 29 in 2024 and 28 in 2023.
    struct Case { QDate today; QDate from; QDate to; };
    for (const Case& k : {Case{d(2024, 12, 9), d(2024, 12, 1), d(2024, 12, 31)},
                          Case{d(2024, 2, 10), d(2024, 2, 1), d(2024, 2, 29)},
                          Case{d(2023, 2, 28), d(2023, 2, 1), d(2023, 2, 28)}}) {
        // The day is set before the window is created, because the range is chosen as it opens.
        setToday(k.today);
        setup::Ta_PaiBan w;
        EXPECT_EQ(w.From(), k.from);
        EXPECT_EQ(w.To(), k.to);
        EXPECT_EQ(w.Picker->Picked().size(), 2u);
    }
}

// Append may span months but Modify must stay inside one month of one year, so March 2023 to March
// 2024 is refused. For Modify the month is checked before the order: 5 April to 9 March gets the
// month text, and only a reversed range within one month gets "Data wrong!".
TEST_P(ScheduleTest, ButtonsCheckTheRangeAndTheTicksBeforeOpening)
{
    struct Case {
        QDate from, to;
        int button;
        const char* warning; // "" opens the window
    };
    const Case cases[] = {
        {d(2024, 3, 5), d(2024, 3, 5), setup::Ta_PaiBan::Button_Append, ""},
        {d(2024, 3, 5), d(2024, 3, 5), setup::Ta_PaiBan::Button_Modify, ""},
        {d(2024, 3, 5), d(2024, 4, 2), setup::Ta_PaiBan::Button_Append, ""},
        {d(2024, 3, 5), d(2024, 4, 2), setup::Ta_PaiBan::Button_Modify, "Don't search beyond one month!"},
        {d(2023, 3, 5), d(2024, 3, 9), setup::Ta_PaiBan::Button_Modify, "Don't search beyond one month!"},
        {d(2024, 4, 5), d(2024, 3, 9), setup::Ta_PaiBan::Button_Modify, "Don't search beyond one month!"},
        {d(2024, 3, 9), d(2024, 3, 5), setup::Ta_PaiBan::Button_Modify, "Data wrong!"},
        {d(2024, 3, 9), d(2024, 3, 5), setup::Ta_PaiBan::Button_Append, "Data wrong!"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE((k.from.toString(Qt::ISODate) + " " + k.to.toString(Qt::ISODate) + " button " + QString::number(k.button)).toStdString());
        auto w = host(k.from, k.to);
        prompts.clear();
        QString opened;
        // Notes which window would open, by its object name. The name stays empty when the button
        // stops at a warning.
        prompts.onModal([&](QDialog& dlg) { opened = dlg.objectName(); });
        w->Toolbar1_ButtonClick(k.button);
        // Tests the first character, so an empty warning means that the window is expected to
        // open.
        if (*k.warning) {
            EXPECT_EQ(prompts.messages(), QStringList{k.warning});
            EXPECT_TRUE(opened.isEmpty());
        } else {
            EXPECT_TRUE(prompts.messages().isEmpty());
            EXPECT_EQ(opened, k.button == setup::Ta_PaiBan::Button_Append ? "TA_PaiBan_Add" : "TA_PaiBan_Up");
        }
    }
}

TEST_P(ScheduleTest, AppendLabelsTheGenerationWindowWithCountAndRange)
{
    auto w = host(d(2024, 3, 5), d(2024, 3, 9));
    tickOnly(*w, "Bob");
    QString amount, range;
    // The labels are read inside the callback, while the generation window is open.
    prompts.onModal([&](QDialog& dlg) {
        amount = dlg.findChild<QLabel*>("Label1")->text();
        range = dlg.findChild<QLabel*>("Label2")->text();
    });
    w->Toolbar1_ButtonClick(setup::Ta_PaiBan::Button_Append);
    // The expected dates use the system locale's short format, so the test does not depend on how
    // the machine writes dates.
    const QLocale l = QLocale::system();
    EXPECT_EQ(amount, "Amount : 1");
    EXPECT_EQ(range, "Time Range : From " + l.toString(d(2024, 3, 5), QLocale::ShortFormat) + " To " +
                         l.toString(d(2024, 3, 9), QLocale::ShortFormat));
}

// Staff can be missing in two ways, and both must end in the same refusal: rows that are listed
// but unticked, and a search that leaves no rows at all.
TEST_P(ScheduleTest, NobodyTickedOrFoundRefusesBothButtons)
{
    auto w = host(d(2024, 3, 1), d(2024, 3, 31));
    w->Toolbar1_ButtonClick(setup::Ta_PaiBan::Button_Cancel); // untick all
    for (int button : {setup::Ta_PaiBan::Button_Append, setup::Ta_PaiBan::Button_Modify}) {
        prompts.clear();
        w->Toolbar1_ButtonClick(button);
        EXPECT_EQ(prompts.messages(), QStringList{"Please select staff!"});
    }
    prompts.clear();
    prompts.answerInput(QStringLiteral("nobody"));
    w->Toolbar1_ButtonClick(setup::Ta_PaiBan::Button_Find);
    // Only the heading row is left.
    EXPECT_EQ(w->Grid1->rows(), 1);
    w->Toolbar1_ButtonClick(setup::Ta_PaiBan::Button_Append);
    EXPECT_EQ(prompts.messages(), QStringList{"Please select staff!"});
}

// The grant has to limit the search as well as the opening list. "A" would match Ann, but she is
// in Sales and the clerk is granted Works only, so the grid shrinks to its heading.
TEST_P(ScheduleTest, RestrictedOperatorSeesGrantedDepartmentsOnly)
{
    grantedOperator("Clerk", {"Works"});
    logIn("Clerk");
    setup::Ta_PaiBan w;
    EXPECT_EQ(w.Grid1->rows(), 2);
    EXPECT_EQ(w.Grid1->text(1, 3), "Bob");
    prompts.answerInput(QStringLiteral("A"));
    w.Toolbar1_ButtonClick(setup::Ta_PaiBan::Button_Find); // "Ann" matches, but is not granted
    EXPECT_EQ(w.Grid1->rows(), 1);
}

// The right is added while the window is open, and the next press of the same button succeeds. It
// must therefore be looked up at each press and not remembered from when the window opened.
TEST_P(ScheduleTest, ShiftButtonNeedsTheShiftRight)
{
    int opened = 0;
    // The opener is static and shared by all host windows, and this one captures a local counter
    // by reference. It must be cleared before the test returns, as the last line does.
    setup::Ta_PaiBan::Set_Shift_Window([&](QWidget*) { ++opened; });
    grantedOperator("Clerk", {"Sales"});
    logIn("Clerk");
    setup::Ta_PaiBan w;
    w.Toolbar1_ButtonClick(setup::Ta_PaiBan::Button_Shift);
    EXPECT_EQ(prompts.messages(), QStringList{"Right Limited!"});
    EXPECT_EQ(opened, 0);
    c().execute("INSERT INTO Sys_OP_Menu (OP_ID, Menu_Name, Be_Power) VALUES (?, 'C_1_3', 1)",
                {id("Sys_Operator", "Op_Name", "Clerk")});
    w.Toolbar1_ButtonClick(setup::Ta_PaiBan::Button_Shift);
    EXPECT_EQ(opened, 1);
    setup::Ta_PaiBan::Set_Shift_Window({});
}

// ---- generation ----

class GenerationTest : public ScheduleTest {
protected:
    // Picks the texts into the cycle rows and saves; the window is kept for the caller.
    void generate(setup::Ta_PaiBan& h, const QStringList& picks, bool days = false, bool includeHolidays = false)
    {
        // Builds a new generation window on the host for each call and replaces the one kept from
        // the call before.
        add = std::make_unique<setup::TA_PaiBan_Add>(h);
        if (days) {
            // Index 1 is the day cycle, whose length is set by the second combo: three picks need
            // index 2. Both must be set before picking, because changing the cycle rebuilds the
            // rows and discards earlier picks.
            add->Combo1->setCurrentIndex(1);
            add->Combo2->setCurrentIndex(static_cast<int>(picks.size()) - 1);
        }
        add->Check1->setChecked(includeHolidays);
        // Cycle rows count from 1, below the heading, while the list counts from 0.
        for (int n = 0; n < picks.size(); ++n) add->Pick(n + 1, picks[n]);
        add->Toolbar1_ButtonClick(1);
    }
    // Kept after generate returns so that a test can read the dialog's result.
    std::unique_ptr<setup::TA_PaiBan_Add> add;
};

INSTANTIATE_TEST_SUITE_P(Engines, GenerationTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

// Picking a name writes three cells of the row: the code in column 2, the name in column 3 and the
// shift's period in column 4. A name outside the list must leave the earlier code in place, here
// -5.
TEST_P(GenerationTest, PickingFillsTheRowAndUnknownNamesChangeNothing)
{
    auto h = host(d(2024, 1, 1), d(2024, 1, 7));
    setup::TA_PaiBan_Add w(*h);
    // The heading and seven weekdays, beginning with Sunday.
    EXPECT_EQ(w.Grid1->rows(), 8);
    EXPECT_EQ(w.Grid1->text(1, 1), "Sunday");
    // The two fixed entries come first, followed by the shifts.
    EXPECT_EQ(w.Grid1->data().column(3).comboItems, (QStringList{"---Rest---", "---Keys---", "Early", "Late"}));
    EXPECT_FALSE(w.Combo2->isVisibleTo(&w));
    w.Pick(1, "Early");
    EXPECT_EQ(w.Grid1->text(1, 2), QString::number(early));
    EXPECT_EQ(w.Grid1->text(1, 4), "Day");
    w.Pick(1, "---Keys---");
    EXPECT_EQ(w.Grid1->text(1, 2), "-5");
    EXPECT_EQ(w.Grid1->text(1, 4), "");
    w.Pick(1, "Nobody's shift");
    EXPECT_EQ(w.Grid1->text(1, 2), "-5");
    // The code column is there for the program and has no width on screen.
    EXPECT_EQ(w.Grid1->columnWidth(2), 0);
    w.Combo1->setCurrentIndex(1);
    // Index 2 means a cycle of three days, so the grid has a heading and three rows.
    w.Combo2->setCurrentIndex(2);
    EXPECT_EQ(w.Grid1->rows(), 4);
    EXPECT_EQ(w.Grid1->text(3, 1), " 3 ");
}

// The cycle is tied to the weekday and not to the first day of the range. Seven starts with
// fourteen days each cover every weekday as a start, and a day written again by a later start must
// get the same code.
TEST_P(GenerationTest, WeekCycleGivesEachDayItsWeekdayRowFromAnyStart)
{
    for (int k = 0; k < 5; ++k) shift(QString("S%1").arg(k), 0);
    // Sunday rest, Monday keys, Tuesday..Saturday S0..S4.
    const QStringList picks{"---Rest---", "---Keys---", "S0", "S1", "S2", "S3", "S4"};
    // The shifts S0 to S4 were inserted one after another, so their keys are taken as consecutive
    // and S0's key is enough to work out the rest.
    const qint64 s0 = id("TA_Shift", "BC_Name", "S0");
    for (int start = 1; start <= 7; ++start) { // 1 July 2024 is a Monday
        auto h = host(d(2024, 7, start), d(2024, 7, start + 13));
        tickOnly(*h, "Ann");
        generate(*h, picks);
        for (int day = start; day <= start + 13; ++day) {
            // Qt numbers Monday 1 to Sunday 7, and the remainder by 7 turns Sunday into 0.
            const int wd = d(2024, 7, day).dayOfWeek() % 7; // 0 Sunday
            // Tuesday is 2 and gives s0 + 0, Saturday is 6 and gives s0 + 4.
            const qint64 want = wd == 0 ? -1 : wd == 1 ? -5 : s0 + (wd - 2);
            EXPECT_EQ(code(ann, 2024, 7, day), QString::number(want)) << "start " << start << " day " << day;
        }
    }
    EXPECT_EQ(code(bob, 2024, 7, 1), "none");
}

// A cycle of three over 30 January to 3 February gives rest and keys in January, then starts again
// with rest on 1 February instead of going on to Late. The days just outside the range, 29 January
// and 4 February, must stay 0.
TEST_P(GenerationTest, DayCycleRestartsEveryMonthAndCoversEachMonthPart)
{
    auto h = host(d(2024, 1, 30), d(2024, 2, 3));
    generate(*h, {"---Rest---", "---Keys---", "Late"}, true);
    EXPECT_EQ(prompts.messages(), QStringList{"Operation done!"});
    EXPECT_EQ(add->result(), QDialog::Accepted);
    EXPECT_EQ(codes(ann, 2024, 1, 29, 31), "0 -1 -5");
    EXPECT_EQ(codes(ann, 2024, 2, 1, 4), QString("-1 -5 %1 0").arg(late));
    EXPECT_EQ(codes(bob, 2024, 2, 1, 3), QString("-1 -5 %1").arg(late));

    // This range runs over a year end and begins and ends in the middle of a month, so the whole
    // months between must be filled from the first day to the last.
    auto h2 = host(d(2024, 11, 15), d(2025, 2, 15));
    tickOnly(*h2, "Bob");
    generate(*h2, {"Early"}, true);
    EXPECT_EQ(codes(bob, 2024, 11, 14, 16), QString("0 %1 %1").arg(early));
    EXPECT_EQ(code(bob, 2024, 11, 30), QString::number(early));
    EXPECT_EQ(code(bob, 2024, 12, 31), QString::number(early));
    EXPECT_EQ(code(bob, 2025, 1, 1), QString::number(early));
    EXPECT_EQ(codes(bob, 2025, 2, 15, 16), QString("%1 0").arg(early));
    // Year * 100 + month puts months in order across years, with November 2024 as 202411. The
    // limit leaves out Bob's January and February 2024 rows from the first part, so four remain.
    EXPECT_EQ(column("SELECT COUNT(*) FROM TA_PaiBan WHERE User_ID = ? AND PB_Nian * 100 + PB_Yue >= 202411", {bob}), "4");
}

// With the box unticked the holiday on 2 May keeps -2 in the middle of a rest cycle. With it
// ticked the same day gets the cycle's code like its neighbours. Both runs update Ann's existing
// row, so the 20th keeps its 9 and no second row appears.
TEST_P(GenerationTest, HolidaysWinUnlessScheduledAsUsualAndOtherDaysStay)
{
    holiday("Founders", "2024-05-02");
    scheduleRow(ann, 2024, 5, 20, 9);
    auto h = host(d(2024, 5, 1), d(2024, 5, 3));
    tickOnly(*h, "Ann");
    generate(*h, {"---Rest---"}, true);
    EXPECT_EQ(codes(ann, 2024, 5, 1, 3), "-1 -2 -1");
    EXPECT_EQ(code(ann, 2024, 5, 20), "9");
    generate(*h, {"---Keys---"}, true, true);
    EXPECT_EQ(codes(ann, 2024, 5, 1, 3), "-5 -5 -5");
    EXPECT_EQ(column("SELECT COUNT(*) FROM TA_PaiBan WHERE User_ID = ?", {ann}), "1");
}

// The check stops at the first row without a pick and puts the active cell on its shift column,
// ready for input. Nothing may be stored by then, not even for rows that were filled.
TEST_P(GenerationTest, AMissingPickIsNamedAndWritesNothing)
{
    auto h = host(d(2024, 5, 1), d(2024, 5, 3));
    setup::TA_PaiBan_Add w(*h);
    w.Toolbar1_ButtonClick(1);
    EXPECT_EQ(prompts.messages(), QStringList{"No shift in 1 row!"});
    // All seven weekdays are filled first, so the second refusal can come only from the rebuilt
    // rows.
    for (int n = 1; n <= 7; ++n) w.Pick(n, "Late");
    w.Combo1->setCurrentIndex(1); // a rebuild discards the picks
    prompts.clear();
    w.Toolbar1_ButtonClick(1);
    EXPECT_EQ(prompts.messages(), QStringList{"No shift in 1 row!"});
    EXPECT_EQ(w.Grid1->activeRow(), 1);
    EXPECT_EQ(w.Grid1->activeCol(), 3);
    EXPECT_EQ(column("SELECT COUNT(*) FROM TA_PaiBan"), "0");
}

// May comes before June in the range, so its codes can already be written when June is refused.
// The whole run has to be one transaction: Ann's 31 May goes back to 4, and Bob's new May row must
// not remain.
TEST_P(GenerationTest, AFailureInALaterMonthLeavesEverySchedule)
{
    scheduleRow(ann, 2024, 5, 31, 4);
    tessaly::testing::refuseWrites(c(), "TA_PaiBan", "INSERT", "NEW.PB_Yue = 6");
    auto h = host(d(2024, 5, 30), d(2024, 6, 2));
    generate(*h, {"Late"}, true);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
    EXPECT_NE(add->result(), QDialog::Accepted); // the window stays open
    // The 30th was never set and the 31st held 4 before the run.
    EXPECT_EQ(codes(ann, 2024, 5, 30, 31), "0 4");
    EXPECT_EQ(column("SELECT COUNT(*) FROM TA_PaiBan"), "1");
}

// Many employees at once: those with a month row keep its key and other days, the others get new
// rows in the list's order; a refused row among them leaves every schedule as it was.
TEST_P(GenerationTest, ManyEmployeesUpdateTheirRowsOrGetNewOnesInListOrder)
{
    std::vector<qint64> ids{ann, bob};
    // The number is padded to two digits, giving "Staff 00" to "Staff 39". With Ann and Bob that
    // makes 42 employees.
    for (int k = 0; k < 40; ++k) ids.push_back(staff(QString("Staff %1").arg(k, 2, 10, QChar('0')), 100 + k, "Works"));
    // Every third employee (Ann first) already has a May row, with the 20th set.
    std::vector<qint64> rowsBefore;
    // Indexes 0, 3, 6 and so on up to 39 get a row, 14 in all, which leaves 28 employees who need
    // a new one.
    for (std::size_t k = 0; k < ids.size(); k += 3) {
        scheduleRow(ids[k], 2024, 5, 20, 9);
        // The row just inserted has the highest key, so this is its ID. It is kept to show later
        // that the row was updated and not replaced.
        rowsBefore.push_back(qint64(column("SELECT MAX(ID) FROM TA_PaiBan").toLongLong()));
    }
    auto h = host(d(2024, 5, 1), d(2024, 5, 2));
    const QString before = column("SELECT COUNT(*) FROM TA_PaiBan");

    // 25 is not a multiple of 3, so this employee has no May row and has to be inserted. The
    // trigger covers inserts only and would never fire for someone whose row is updated.
    const qint64 refused = ids[25];
    tessaly::testing::refuseWrites(c(), "TA_PaiBan", "INSERT", QString("NEW.User_ID = %1").arg(refused));
    generate(*h, {"Late"}, true);
    EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
    EXPECT_EQ(column("SELECT COUNT(*) FROM TA_PaiBan"), before);
    EXPECT_EQ(codes(ids[0], 2024, 5, 1, 2), "0 0");
    // The refusal must go before the second run can succeed. On Postgres the trigger also names
    // its table and has a function of its own, which can be dropped only after the trigger that
    // depends on it.
    if (GetParam() == db::Engine::Sqlite) {
        c().execute("DROP TRIGGER refuse_ta_paiban_insert");
    } else {
        c().execute("DROP TRIGGER refuse_ta_paiban_insert ON TA_PaiBan");
        c().execute("DROP FUNCTION refuse_ta_paiban_insert_f");
    }

    prompts.clear();
    generate(*h, {"Late"}, true);
    EXPECT_EQ(prompts.messages(), QStringList{"Operation done!"});
    EXPECT_EQ(column("SELECT COUNT(*) FROM TA_PaiBan"), QString::number(ids.size()));
    const QString lateCode = QString::number(late);
    for (std::size_t k = 0; k < ids.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(codes(ids[k], 2024, 5, 1, 2), lateCode + " " + lateCode);
        // The 20th lies outside the two generated days: old rows keep their 9 and new ones start
        // with 0.
        EXPECT_EQ(code(ids[k], 2024, 5, 20), k % 3 == 0 ? "9" : "0");
    }
    for (std::size_t k = 0; k < ids.size(); k += 3)
        EXPECT_EQ(column("SELECT ID FROM TA_PaiBan WHERE User_ID = ?", {ids[k]}), QString::number(rowsBefore[k / 3]));
    // The new rows' keys follow the list's order.
    QStringList newUsers;
    // The 20th tells the rows apart, since the 14 older ones hold 9 there. Ordering by key gives
    // the order of insertion.
    const db::Recordset rs = c().query("SELECT User_ID FROM TA_PaiBan WHERE PB_20 = 0 ORDER BY ID");
    for (int r = 0; r < rs.recordCount(); ++r) newUsers << rs.row(r).at(0).toString();
    QStringList expected;
    // The expected order is taken from the host's grid, which need not list staff in the order
    // they were created. Employees who already had a row are left out by their index in ids.
    for (int r = 1; r < h->Grid1->rows(); ++r) {
        const qint64 id = h->Grid1->text(r, personnel::Staff_Picker::Col_ID).toLongLong();
        const auto at = std::find(ids.begin(), ids.end(), id);
        if (at != ids.end() && (at - ids.begin()) % 3 != 0) expected << QString::number(id);
    }
    // 42 less 14 is 28. This guards against an expected list that is too short because an employee
    // is missing from the grid.
    EXPECT_EQ(expected.size(), qsizetype(ids.size() - rowsBefore.size()));
    EXPECT_EQ(newUsers, expected);
}

// What the host listed is compared with the stored employee at the time of saving. One changed
// employee refuses the whole run, so Bob gets no schedule either. A name that differs only in case
// counts as a change.
TEST_P(GenerationTest, AnEmployeeAnotherStationChangedRefusesItAndTheHostListsTheStaffAgain)
{
    // Ann is ticked and shown as "Ann", 1, "Sales"; another station then changes her.
    const char* const changes[] = {
        "UPDATE HR_Personnel SET Per_Code = 11 WHERE Per_Name = 'Ann'",
        "UPDATE HR_Personnel SET Per_Name = 'ANN' WHERE Per_Name = 'Ann'",
        "UPDATE HR_Personnel SET Be_Power = 1 WHERE Per_Name = 'Ann'",
    };
    for (int language : {1, 0}) {
        for (const char* change : changes) {
            SCOPED_TRACE(change);
            core::state().Language_No = language;
            // Undoes the previous change. It goes by key because the name may be different by now,
            // and the changes themselves look for 'Ann'.
            c().execute("UPDATE HR_Personnel SET Per_Name = 'Ann', Per_Code = 1, Be_Power = 0 WHERE ID = ?", {ann});
            // Must be created before the change, so that its list is the outdated one.
            auto h = host(d(2024, 1, 1), d(2024, 1, 7));
            c().execute(change);
            prompts.clear();
            // Seven picks of the same shift fill the week cycle, so a missing pick cannot be the
            // reason for the refusal.
            generate(*h, QStringList(7, "Early"));
            EXPECT_EQ(prompts.messages(), QStringList{db::changedRowText()});
            EXPECT_EQ(column("SELECT COUNT(*) FROM TA_PaiBan"), "0");
            // The generation window closed; the host lists its staff as stored now, all ticked.
            EXPECT_EQ(add->result(), QDialog::Rejected);
            QStringList listed, stored;
            for (int r = 1; r < h->Grid1->rows(); ++r)
                listed << h->Grid1->text(r, 3) + " " + h->Grid1->text(r, 4) + " " + h->Grid1->text(r, 2);
            // An employee with Be_Power 1 is no longer listed, so after the third change only Bob
            // is expected. The trailing 1 is the tick.
            const db::Recordset rs = c().query("SELECT Per_Name, Per_Code FROM HR_Personnel WHERE Be_Power = 0 ORDER BY ID");
            for (int r = 0; r < rs.recordCount(); ++r)
                stored << rs.row(r).at(0).toString() + " " + rs.row(r).at(1).toString() + " 1";
            EXPECT_EQ(listed, stored);
            if (change == changes[0])
                tessaly::testing::Window_Shot(*h, QString("generation-refused-host-%1").arg(language == 0 ? "zh" : "en"));
        }
    }
}

// ---- month view ----

class MonthViewTest : public ScheduleTest {};

INSTANTIATE_TEST_SUITE_P(Engines, MonthViewTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

// A day's column is its day number plus 4 here, since the range starts on the 1st. The row holds a
// live shift, rest, a holiday, a -2 on a date without a holiday, keys, a deleted shift and a day
// never set. The -2 without a holiday shows as blank, while the deleted shift still shows its
// name.
TEST_P(MonthViewTest, ShowsEveryKindOfCodeInItsColour)
{
    // The last argument makes the shift a deleted one.
    const qint64 gone = shift("Gone", 0, 0, 0, 1);
    holiday("Founders", "2024-05-03");
    c().execute("INSERT INTO TA_PaiBan (User_ID, PB_Nian, PB_Yue, PB_1, PB_2, PB_3, PB_4, PB_5, PB_6) VALUES (?, 2024, 5, ?, -1, -2, -2, -5, ?)",
                {ann, early, gone});
    auto h = host(d(2024, 5, 1), d(2024, 5, 7));
    setup::TA_PaiBan_Up w(*h);
    grid::FlexGrid& g = *w.Grid1;
    // Two heading rows, for the weekday and the date, and one row each for Ann and Bob.
    ASSERT_EQ(g.rows(), 4);
    // Five columns before the days and seven days.
    ASSERT_EQ(g.cols(), 12);
    EXPECT_EQ(g.text(0, 5), "Wednesday");
    EXPECT_EQ(g.text(1, 2), "Name");
    // The cell data keeps the ISO date whatever the heading displays.
    EXPECT_EQ(g.cellData(1, 5), "2024-05-01");
    EXPECT_EQ(g.columnWidth(1), 0);
    struct Cell { int col; const char* text; QRgb fore; bool hasFore; };
    const Cell cells[] = {{5, "Early", 0, false},          {6, "---Rest---", qRgb(0, 0, 255), true},
                          {7, "Founders", qRgb(255, 0, 0), true}, {8, "", 0, false},
                          {9, "---Keys---", qRgb(255, 0, 255), true}, {10, "Gone", 0, false},
                          {11, "", 0, false}};
    for (const Cell& k : cells) {
        SCOPED_TRACE(k.col);
        EXPECT_EQ(g.text(2, k.col), k.text);
        EXPECT_EQ(g.data().format(2, k.col).hasFore, k.hasFore);
        // The colour is compared only where the cell has one of its own; the 0 in the other cases
        // stands for nothing.
        if (k.hasFore) {
            EXPECT_EQ(g.data().format(2, k.col).fore, k.fore);
        }
    }
    EXPECT_EQ(g.text(3, 2), "Bob");
    // Bob has no row for the month, and his days must be blank.
    EXPECT_EQ(g.text(3, 5), "");
}

// The cases build on each other: each expected line is the state after all the choices so far. Row
// 2 is Ann and row 3 is Bob, and columns 5 to 7 are 1 to 3 May. Both employees are checked after
// each choice, so a write to the wrong row shows up.
TEST_P(MonthViewTest, EachChosenDayIsWrittenAtOnce)
{
    shift("Gone", 0, 0, 0, 1);
    holiday("Founders", "2024-05-02");
    scheduleRow(ann, 2024, 5, 2, -2);
    auto h = host(d(2024, 5, 1), d(2024, 5, 3));
    setup::TA_PaiBan_Up w(*h);
    grid::FlexGrid& g = *w.Grid1;
    struct Case { int row; int col; const char* text; const char* annCodes; const char* bobCodes; };
    // Shift keys are known only at run time, so the cases write E for Early and L for Late, and
    // the loop puts the keys in.
    const QString e = QString::number(early);
    const Case cases[] = {
        {3, 6, "Late", "0 -2 0", "0 L 0"},           // Bob had no row: inserted with 0 elsewhere
        {2, 5, "---Rest---", "-1 -2 0", "0 L 0"},
        {2, 6, "Early", "-1 E 0", "0 L 0"},           // a shift on a holiday replaces the -2
        {2, 7, "---Keys---", "-1 E -5", "0 L 0"},
        {2, 7, "   ", "-1 E -5", "0 L 0"},            // a blank text writes nothing
        {2, 7, "Gone", "-1 E 0", "0 L 0"},            // a deleted shift's name is no live shift
        {2, 4, "Sales", "-1 E 0", "0 L 0"},           // locked columns write nothing
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        w.Choose(k.row, k.col, k.text);
        QString wantAnn = QString(k.annCodes).replace("E", e), wantBob = QString(k.bobCodes).replace("L", QString::number(late));
        EXPECT_EQ(codes(ann, 2024, 5, 1, 3), wantAnn);
        EXPECT_EQ(codes(bob, 2024, 5, 1, 3), wantBob);
    }
    EXPECT_EQ(g.data().format(2, 5).fore, qRgb(0, 0, 255));
    // The cell was a holiday before Early was chosen, so its colour must have gone back to black.
    EXPECT_EQ(g.data().format(2, 6).fore, qRgb(0, 0, 0));
    // Bob's row was inserted once and Ann's was updated throughout.
    EXPECT_EQ(column("SELECT COUNT(*) FROM TA_PaiBan"), "2");

    // The write goes by the stored date of the column, whatever its heading shows.
    g.setText(1, 7, "03/05/24");
    w.Choose(2, 7, "Late");
    EXPECT_EQ(code(ann, 2024, 5, 3), QString::number(late));

    // A failed write shows why and keeps the stored code.
    prompts.clear();
    // Refuses just the update that would put keys on the 1st, where Ann has rest at this point.
    tessaly::testing::refuseWrites(c(), "TA_PaiBan", "UPDATE", "NEW.PB_1 = -5");
    w.Choose(2, 5, "---Keys---");
    EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
    EXPECT_EQ(code(ann, 2024, 5, 1), "-1");
}

// Name, number, department and removal are each enough to refuse the write. The view then reloads,
// so the user sees the employee as stored before trying again.
TEST_P(MonthViewTest, ADayOfAnEmployeeAnotherStationChangedIsRefusedAndTheViewShowsTheStaffAsStoredNow)
{
    struct Case {
        const char* name;
        const char* other; // on Ann, after the view opened
        const char* rows;  // the view's rows afterwards
    } cases[] = {
        {"renamed", "UPDATE HR_Personnel SET Per_Name = 'Anne' WHERE Per_Name = 'Ann'", "Anne 1 Sales,Bob 2 Works"},
        {"renumbered", "UPDATE HR_Personnel SET Per_Code = 11 WHERE Per_Name = 'Ann'", "Ann 11 Sales,Bob 2 Works"},
        {"moved", "UPDATE HR_Personnel SET Dept_Name = 'Works' WHERE Per_Name = 'Ann'", "Ann 1 Works,Bob 2 Works"},
        {"deleted", "UPDATE HR_Personnel SET Be_Power = 1 WHERE Per_Name = 'Ann'", "Bob 2 Works"},
    };
    for (int language : {1, 0}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(k.name);
            core::state().Language_No = language;
            // Puts Ann back by key before the next case, since each change is stored for good and
            // looks for her by name.
            c().execute("UPDATE HR_Personnel SET Per_Name = 'Ann', Per_Code = 1, Dept_Name = 'Sales', Be_Power = 0 WHERE ID = ?",
                        {ann});
            auto h = host(d(2024, 5, 1), d(2024, 5, 3));
            setup::TA_PaiBan_Up w(*h);
            // Runs after the view has read its staff, which makes Ann's row outdated.
            c().execute(k.other);
            prompts.clear();
            w.Choose(2, 5, "Early");
            QApplication::processEvents(); // the view reloads once the edit is over
            EXPECT_EQ(prompts.messages(), QStringList{db::changedRowText()});
            // No case may leave a row behind, and since they share the table this holds over all
            // the cases so far.
            EXPECT_EQ(column("SELECT COUNT(*) FROM TA_PaiBan"), "0");
            QStringList rows;
            // Staff begin at row 2, below the two heading rows.
            for (int r = 2; r < w.Grid1->rows(); ++r)
                rows << w.Grid1->text(r, 2) + " " + w.Grid1->text(r, 3) + " " + w.Grid1->text(r, 4);
            EXPECT_EQ(rows.join(','), k.rows);
            if (k.other == cases[0].other)
                tessaly::testing::Window_Shot(w, QString("month-view-refused-%1").arg(language == 0 ? "zh" : "en"));
        }
    }
    // Another employee's change does not refuse Bob's day.
    c().execute("UPDATE HR_Personnel SET Be_Power = 0 WHERE ID = ?", {ann});
    auto h = host(d(2024, 5, 1), d(2024, 5, 3));
    setup::TA_PaiBan_Up w(*h);
    // Ann changes after this view opened, but only the employee whose day is written is compared,
    // so Bob's choice goes through without a message.
    c().execute("UPDATE HR_Personnel SET Per_Name = 'Ann 2' WHERE ID = ?", {ann});
    prompts.clear();
    w.Choose(3, 5, "Early");
    EXPECT_TRUE(prompts.messages().isEmpty());
    EXPECT_EQ(code(bob, 2024, 5, 1), QString::number(early));
}

// ---- wiring ----

class ScheduleWiringTest : public ScheduleTest {
protected:
    // The main window goes first, while the windows are still registered. The registry is reached
    // through free functions and outlives the fixture, so its entries have to be removed or they
    // would be there for the next test.
    void TearDown() override
    {
        main.reset();
        for (const QString& name : core::Registered_Windows()) core::Unregister_Window(name);
        QApplication::processEvents();
        ScheduleTest::TearDown();
    }
    // A member and not a local, so that TearDown can destroy it before it empties the registry.
    std::unique_ptr<core::Sys_Main> main;
};

INSTANTIATE_TEST_SUITE_P(Engines, ScheduleWiringTest, ::testing::Values(db::Engine::Sqlite), tessaly::testing::engineName);

// Goes through the real registration, so a wrong menu number or object name shows here. Entry 2
// opens the holiday window, and entry 5 and shortcut 3 both open the schedule window.
TEST_P(ScheduleWiringTest, EntriesAndTheShortcutOpenTheScheduleWindows)
{
    setup::Register_Setup_Windows();
    main = std::make_unique<core::Sys_Main>();
    // Fixed answers replace the lookup of the operator's rights.
    main->setRights({[](const QString&) { return false; }, [](const QString&) { return 1; }});
    std::vector<QString> opened;
    // One callback for each of the three windows expected below, each noting the name of the
    // window it was given.
    for (int k = 0; k < 3; ++k) prompts.onModal([&](QDialog& dlg) { opened.push_back(dlg.objectName()); });
    main->Menu_Click("Menu_Main_2", 2, {});
    main->Menu_Click("Menu_Main_2", 5, {});
    main->KJ_Lab_Click(3);
    EXPECT_EQ(opened, (std::vector<QString>{"TA_GongZhong", "Ta_PaiBan", "Ta_PaiBan"}));
}

} // namespace

// ---- typing and scrolling on the real grids ----

namespace {

// Keys go where a person's keyboard sends them: to whichever widget has the focus.
void typeKeys(const QString& text)
{
    // The focus is looked up again for each character, because the first key can open a cell
    // editor that takes the focus and has to receive the rest.
    for (QChar ch : text) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClicks(target, QString(ch));
    }
}

// Used for keys that begin or end an edit. A failed assertion leaves only this helper; the calling
// test goes on.
void pressKey(Qt::Key key)
{
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key);
    QApplication::processEvents(); // the editor commits its text once the loop runs again
}

// Scrolls first, because a cell outside the visible part has no position where it could be
// clicked. The point is in viewport coordinates.
QPoint cellCentre(grid::FlexGrid& g, int row, int col)
{
    g.view()->scrollTo(g.view()->model()->index(row, col));
    return g.view()->visualRect(g.view()->model()->index(row, col)).center();
}

// An item view receives its mouse events on the viewport, so the click goes there and not to the
// view itself.
void clickCell(grid::FlexGrid& g, int row, int col)
{
    QTest::mouseClick(g.view()->viewport(), Qt::LeftButton, {}, cellCentre(g, row, col));
}

// A person's double click: press and release, then the second press (which arrives as the
// double click) and its release.
void doubleClickCell(grid::FlexGrid& g, int row, int col)
{
    // Worked out once, so all the events land on the same point.
    const QPoint at = cellCentre(g, row, col);
    QTest::mouseClick(g.view()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(g.view()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(g.view()->viewport(), Qt::LeftButton, {}, at);
}

// The key helpers need a focused widget, and the application has one only while a window of its
// own is active.
void showActive(QWidget& w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

} // namespace

// Typing over a selected cell starts from an empty editor, while F2 and a double click start from
// the present text. The shifts "Early" and "Early 2" make the difference visible, since either
// text is a valid pick with its own code.
TEST_P(GenerationTest, TypingIntoAFilledCycleCellReplacesItWhileF2AndDoubleClickEditIt)
{
    // Added before the window is created, so that its list offers the name.
    const qint64 early2 = shift("Early 2", 0);
    auto h = host(d(2024, 1, 1), d(2024, 1, 7));
    setup::TA_PaiBan_Add w(*h);
    showActive(w);
    grid::FlexGrid& g = *w.Grid1;
    w.Pick(1, "---Rest---");
    clickCell(g, 1, 3);
    typeKeys("Late");
    pressKey(Qt::Key_Return);
    EXPECT_EQ(g.text(1, 3), "Late");
    EXPECT_EQ(g.text(1, 2), QString::number(late));

    // F2 and a double click keep the text, with the cursor after it.
    w.Pick(2, "Early");
    clickCell(g, 2, 3);
    pressKey(Qt::Key_F2);
    // Added to the kept "Early" this makes "Early 2". Had the text been replaced, " 2" would match
    // no shift.
    typeKeys(" 2");
    pressKey(Qt::Key_Return);
    EXPECT_EQ(g.text(2, 3), "Early 2");
    EXPECT_EQ(g.text(2, 2), QString::number(early2));

    // Moves to another row first, so that the double click starts on a cell that is not the
    // current one.
    clickCell(g, 1, 3);
    doubleClickCell(g, 2, 3);
    // Two backspaces take the blank and the 2 off the end, which works only if the cursor stands
    // after the text.
    pressKey(Qt::Key_Backspace);
    pressKey(Qt::Key_Backspace);
    pressKey(Qt::Key_Return);
    EXPECT_EQ(g.text(2, 3), "Early");
    EXPECT_EQ(g.text(2, 2), QString::number(early));
}

// Opening a day with F2 and leaving it with Return must keep both the text and the stored -1.
// Typing then replaces the text and stores the new code at once, while the day before stays 0.
TEST_P(MonthViewTest, TypingIntoADayReplacesItAndWritesItWhileF2KeepsIt)
{
    scheduleRow(ann, 2024, 5, 2, -1);
    auto h = host(d(2024, 5, 1), d(2024, 5, 3));
    setup::TA_PaiBan_Up w(*h);
    showActive(w);
    grid::FlexGrid& g = *w.Grid1;
    ASSERT_EQ(g.text(2, 6), "---Rest---");
    clickCell(g, 2, 6);
    pressKey(Qt::Key_F2);
    pressKey(Qt::Key_Return);
    EXPECT_EQ(g.text(2, 6), "---Rest---");
    EXPECT_EQ(code(ann, 2024, 5, 2), "-1");

    clickCell(g, 2, 6);
    typeKeys("Late");
    pressKey(Qt::Key_Return);
    EXPECT_EQ(g.text(2, 6), "Late");
    EXPECT_EQ(code(ann, 2024, 5, 2), QString::number(late));
    EXPECT_EQ(code(ann, 2024, 5, 1), "0");
}

// Days and headings are drawn by two separate tables, which must stay in step when the days are
// scrolled sideways. Weekends in the data are rest days, so a heading that is off by one column
// names the wrong kind of day.
TEST_P(MonthViewTest, ScrolledToTheRightEndEachHeadingStandsOverItsOwnDay)
{
    // Forty more staff, each resting at weekends and working Early on weekdays in December 2020.
    QStringList columns, marks;
    QVariantList month;
    for (int day = 1; day <= 31; ++day) {
        columns << QString("PB_%1").arg(day);
        marks << "?";
        // Qt counts Saturday as 6 and Sunday as 7. The list ends up with 31 codes, one for each
        // day column.
        month << (d(2020, 12, day).dayOfWeek() >= 6 ? -1 : early);
    }
    const QString insert = QString("INSERT INTO TA_PaiBan (User_ID, PB_Nian, PB_Yue, %1) VALUES (?, 2020, 12, %2)")
                               .arg(columns.join(", "), marks.join(", "));
    // The employee's key fills the first mark, and the 31 codes fill the rest.
    for (int i = 0; i < 40; ++i)
        c().execute(insert, QVariantList{staff(QString("Worker %1").arg(i, 2, 10, QChar('0')), 100 + i, "Sales")} + month);
    struct Case { qint32 language; const char* shot; const char* saturday; const char* sunday; };
    const Case cases[] = {{0, "month_view_end_zh", "星期六", "星期日"}, {1, "month_view_end_en", "Saturday", "Sunday"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.shot);
        core::state().Language_No = k.language;
        auto h = host(d(2020, 12, 1), d(2020, 12, 31));
        setup::TA_PaiBan_Up w(*h);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        grid::FlexGrid& g = *w.Grid1;
        QTableView* view = g.view();
        // The heading is a table view inside the grid's view and is found by its object name.
        auto* heading = view->findChild<QTableView*>("FlexGridHeading");
        ASSERT_NE(heading, nullptr);
        QScrollBar* bar = view->horizontalScrollBar();
        // Without a range to scroll, the loop below would do nothing and the test would prove
        // nothing.
        ASSERT_GT(bar->maximum(), 0);
        // Clicks near the right end of the bar, as a user would, until it stops. The limit of 200
        // keeps a bar that does not move from hanging the test.
        for (int n = 0; n < 200 && bar->value() < bar->maximum(); ++n)
            QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 4, bar->height() / 2));
        ASSERT_EQ(bar->value(), bar->maximum());
        tessaly::testing::Window_Shot(w, k.shot);
        w.show();
        // Lets the layout settle before positions are read.
        QApplication::processEvents();
        // Under each day that shows, the heading names that day, and a weekend heading stands
        // over the rest days.
        int worker = 2;
        while (worker < g.rows() && !g.text(worker, 2).startsWith("Worker")) ++worker;
        // Ann and Bob have no December row, so their cells are blank and cannot show rest days. A
        // Worker row is needed.
        ASSERT_LT(worker, g.rows());
        int days = 0;
        for (int col = 5; col < g.cols(); ++col) {
            const QRect cell = view->visualRect(view->model()->index(2, col));
            // Columns cut off at either edge are left out, since their centre may lie outside the
            // visible part.
            if (cell.left() < 0 || cell.right() >= view->viewport()->width()) continue;
            SCOPED_TRACE(g.cellData(1, col).toStdString());
            // Takes the x position from the day cell and asks the heading what stands there, 2
            // pixels into its row. The column found must be the cell's own.
            const QModelIndex weekday = heading->indexAt(QPoint(cell.center().x(), heading->rowViewportPosition(0) + 2));
            const QModelIndex date = heading->indexAt(QPoint(cell.center().x(), heading->rowViewportPosition(1) + 2));
            EXPECT_EQ(weekday.column(), col);
            EXPECT_EQ(date.column(), col);
            const QString shownDay = weekday.data().toString();
            const bool weekend = shownDay == QString::fromUtf8(k.saturday) || shownDay == QString::fromUtf8(k.sunday);
            // Holds in both directions: a rest day needs a weekend heading, and a working day must
            // not have one.
            EXPECT_EQ(g.text(worker, col) == setup::Rest_Text(), weekend) << shownDay.toStdString();
            ++days;
        }
        // Makes sure that the loop compared a fair number of days and did not skip them all.
        EXPECT_GE(days, 5);
        // Were the heading wider or narrower than the days, the two tables could scroll by
        // different amounts and drift apart at the right end.
        EXPECT_EQ(heading->width(), view->viewport()->width());
    }
}
