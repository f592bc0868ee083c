// The holiday window: registering over consecutive days (across month and year ends) marks
// every existing schedule row of the month, a repeated date keeps one row, a failure leaves
// nothing of the registration, and Delete removes the row the grid highlights, however the
// mouse or the keys put it there.

#include "app/setup/ta_gongzhong.h"
#include "setup_test_support.h"
#include "tests/app/core/input_events.h"
#include "tests/app/terminals/window_shots.h"

#include "tessaly/grid/flex_grid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>

using namespace tessaly;
using tessaly::testing::SetupTest;

namespace {

// Drives the holiday window through its toolbar handler, or through real clicks and keys, and then
// compares three places: the holiday table, the day codes of the schedule rows and the window's
// grid. Button 2 starts an entry, button 6 saves it and button 4 deletes the selected row. A day
// marked as a holiday carries the code -2. Scripted answers must be queued before the button that
// asks, and a window has to be created after the rows it should list. The tests run on both
// engines.
class HolidayTest : public SetupTest {
protected:
    // Button 2 has to come first because it opens the entry that button 6 saves. The combo counts
    // from one day at index 0, so 3 days is index 2; days must be at least 1.
    void registerHoliday(setup::TA_GongZhong& w, const QString& name, const QDate& first, int days)
    {
        w.Toolbar1_ButtonClick(2);
        w.Text1->setText(name);
        w.DTPicker1->setDate(first);
        w.Combo1->setCurrentIndex(days - 1);
        w.Toolbar1_ButtonClick(6);
    }
    // Gives date=name pairs in date order, joined by commas. ISO dates sort as text in calendar
    // order.
    QString holidays() { return column("SELECT Pub_JieRi_Date || '=' || Pub_JieRi_Name FROM TA_Pub_JieRi ORDER BY Pub_JieRi_Date"); }
};

INSTANTIATE_TEST_SUITE_P(Engines, HolidayTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

// Three days from 30 September are 30 September, 1 October and 2 October. Ann's codes -1 and 7 and
// Bob's 0 all become -2, whatever stood there before. A missing month row is not created, which is
// why Bob's October and Cat's September read "none".
TEST_P(HolidayTest, DaysRunAcrossMonthAndYearEndsAndMarkEveryExistingRow)
{
    dept("Sales", 1);
    const qint64 ann = staff("Ann", 1, "Sales"), bob = staff("Bob", 2, "Sales"), cat = staff("Cat", 3, "Sales");
    scheduleRow(ann, 2024, 9, 30, -1);
    // Without a day and a code the row holds 0 on its days, as the check of Bob's October 2023 row
    // shows.
    scheduleRow(bob, 2024, 9);
    scheduleRow(ann, 2024, 10, 1, 7);
    scheduleRow(ann, 2025, 1, 1, -5);
    scheduleRow(bob, 2023, 10); // another year keeps its codes

    setup::TA_GongZhong w;
    EXPECT_FALSE(w.Frame1->isEnabled());
    // The spaces around the name are deliberate input: the table and the grid must both keep them.
    registerHoliday(w, " National Day ", QDate(2024, 9, 30), 3);
    EXPECT_EQ(prompts.messages(), QStringList{"Appending done!"});
    EXPECT_FALSE(w.Adding());
    EXPECT_EQ(holidays(), "2024-09-30= National Day ,2024-10-01= National Day ,2024-10-02= National Day ");
    EXPECT_EQ(code(ann, 2024, 9, 30), "-2");
    EXPECT_EQ(code(bob, 2024, 9, 30), "-2");
    // The third value is 3 October, one day past the registration, and must stay 0.
    EXPECT_EQ(codes(ann, 2024, 10, 1, 3), "-2 -2 0");
    EXPECT_EQ(code(bob, 2024, 10, 1), "none");
    EXPECT_EQ(code(cat, 2024, 9, 30), "none");
    EXPECT_EQ(code(bob, 2023, 10, 1), "0");
    // The heading row and three holidays.
    EXPECT_EQ(w.Grid1->rows(), 4);
    EXPECT_EQ(w.Grid1->text(1, 2), " National Day ");

    // Two days from 31 December reach into 2025, where Ann's -5 on 1 January must turn into -2.
    // December has no schedule row and needs none.
    registerHoliday(w, "New Year", QDate(2024, 12, 31), 2);
    EXPECT_EQ(code(ann, 2025, 1, 1), "-2");
    EXPECT_EQ(column("SELECT Pub_JieRi_Name FROM TA_Pub_JieRi WHERE Pub_JieRi_Date = '2025-01-01'"), "New Year");

    // Registering a date again replaces its name; the date keeps one row.
    registerHoliday(w, "Bridge day", QDate(2024, 10, 2), 1);
    EXPECT_EQ(column("SELECT Pub_JieRi_Name FROM TA_Pub_JieRi WHERE Pub_JieRi_Date = '2024-10-02'"), "Bridge day");
}

// Deleting a holiday takes away only its own row. The -2 it left in the schedule stays, so a
// schedule has to be changed or generated again to lose it.
TEST_P(HolidayTest, DeleteKeepsTheScheduleCodesAndNeedsASelection)
{
    dept("Sales", 1);
    const qint64 ann = staff("Ann", 1, "Sales");
    scheduleRow(ann, 2024, 5, 1, -2);
    holiday("Labour Day", "2024-05-01");
    holiday("Labour Day", "2024-05-02");
    setup::TA_GongZhong w;

    // The list has two rows but none has been selected, so Delete must refuse instead of taking
    // the first.
    w.Toolbar1_ButtonClick(4);
    EXPECT_EQ(prompts.last().text, "Please select one holiday to delete!");
    w.Grid1_Click(0); // the heading row selects nothing
    w.Toolbar1_ButtonClick(4);
    EXPECT_EQ(prompts.last().text, "Please select one holiday to delete!");

    prompts.clear();
    w.Grid1_Click(1);
    // Queued before the click, because the question is asked inside the button handler.
    prompts.answer(ui::Answer::Ok);
    w.Toolbar1_ButtonClick(4);
    EXPECT_EQ(prompts.messages(), (QStringList{"Are you sure to delete?", "Deletion done!"}));
    EXPECT_EQ(holidays(), "2024-05-02=Labour Day");
    EXPECT_EQ(w.Grid1->rows(), 2);
    EXPECT_EQ(code(ann, 2024, 5, 1), "-2");
}

// The window compares what it listed with what is stored at the time of deletion. A matching date
// is not enough when the key is new, and a name that differs only in case counts as changed. After
// the refusal the grid must show the other station's version.
TEST_P(HolidayTest, AHolidayAnotherStationChangedSinceTheListWasReadIsToldNotReportedDeleted)
{
    struct Case {
        const char* name;
        const char* other;  // another station's change to the 1st, after the list was read
        const char* stored; // the holidays afterwards, as the reloaded grid shows them
    } cases[] = {
        {"registered again, under a new key",
         "DELETE FROM TA_Pub_JieRi WHERE Pub_JieRi_Date = '2024-05-01';"
         "INSERT INTO TA_Pub_JieRi (Pub_JieRi_Name, Pub_JieRi_Date) VALUES ('May Day', '2024-05-01')",
         "2024-05-01=May Day,2024-05-02=Labour Day"},
        {"renamed, in case only", "UPDATE TA_Pub_JieRi SET Pub_JieRi_Name = 'LABOUR DAY' WHERE Pub_JieRi_Date = '2024-05-01'",
         "2024-05-01=LABOUR DAY,2024-05-02=Labour Day"},
        {"moved to another day", "UPDATE TA_Pub_JieRi SET Pub_JieRi_Date = '2024-05-03' WHERE Pub_JieRi_Date = '2024-05-01'",
         "2024-05-02=Labour Day,2024-05-03=Labour Day"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // k refers to an element of the array, so comparing the two pointers picks out the second
        // case, which runs in Chinese. The texts themselves are not compared.
        core::state().Language_No = k.other == cases[1].other ? 0 : 1;
        c().execute("DELETE FROM TA_Pub_JieRi");
        holiday("Labour Day", "2024-05-01");
        holiday("Labour Day", "2024-05-02");
        // Created before the other station's statements, so that its list is out of date when
        // Delete is pressed.
        setup::TA_GongZhong w;
        // The first case holds two statements, which are run one by one. No semicolon may appear
        // inside a value here.
        for (const QString& sql : QString(k.other).split(';')) c().execute(sql);
        w.Grid1_Click(1);
        prompts.clear();
        prompts.answer(ui::Answer::Ok);
        w.Toolbar1_ButtonClick(4);
        // The question, then the refusal.
        EXPECT_EQ(prompts.messages().size(), 2);
        // Fetched now, under this case's language.
        EXPECT_EQ(prompts.last().text, db::changedRowText());
        EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
        EXPECT_EQ(holidays(), k.stored);
        QStringList shown;
        // Column 3 is read through its cell data, which holds the ISO date, so the result can be
        // compared with the table directly.
        for (int r = 1; r < w.Grid1->rows(); ++r) shown << w.Grid1->cellData(r, 3) + "=" + w.Grid1->text(r, 2);
        EXPECT_EQ(shown.join(','), k.stored);
        tessaly::testing::Window_Shot(w, QString("holiday-reloaded-%1").arg(core::state().Language_No == 0 ? "zh" : "en"));
    }
}

// A name of spaces alone counts as empty, and the entry stays open after either refusal. The
// second attempt therefore goes straight to button 6 without pressing button 2 again.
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
    // Refuses the last of the three days, 1 to 3 October, so the days before it have to be undone
    // as well. "Old" must be back on the 1st, and Ann's codes must still read 5 and 0.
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

// The holidays fill rows 1 to 5 in date order, so a row number gives the expected name. Down from
// row 1 reaches row 2, NewYear. Plain Home and End move within the row and leave it selected,
// while with Ctrl they go to the first and last row. The five rows fit on one page, so PageDown
// from row 1 ends on National.
TEST_P(HolidayTest, DeleteRemovesTheRowTheGridHighlights)
{
    const char* const names[] = {"Xmas", "NewYear", "Spring", "Labour", "National"};
    const char* const dates[] = {"2024-12-25", "2025-01-01", "2025-01-29", "2025-05-01", "2025-10-01"};
    struct Case {
        const char* name;
        int clicked; // grid row clicked first
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* deleted;
    };
    const Case cases[] = {
        {"Down", 1, Qt::Key_Down, {}, "NewYear"},
        {"Up", 3, Qt::Key_Up, {}, "NewYear"},
        {"Up on the first row", 1, Qt::Key_Up, {}, "Xmas"},
        {"Home", 2, Qt::Key_Home, {}, "NewYear"},
        {"End", 2, Qt::Key_End, {}, "NewYear"},
        {"Ctrl+Home", 4, Qt::Key_Home, Qt::ControlModifier, "Xmas"},
        {"Ctrl+End", 1, Qt::Key_End, Qt::ControlModifier, "National"},
        {"PageDown", 1, Qt::Key_PageDown, {}, "National"},
        {"PageUp", 4, Qt::Key_PageUp, {}, "Xmas"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The previous case deleted a row, so the five are stored afresh and a new window reads
        // them.
        c().execute("DELETE FROM TA_Pub_JieRi");
        for (int i = 0; i < 5; ++i) holiday(names[i], dates[i]);
        setup::TA_GongZhong w;
        tessaly::testing::showForInput(w);
        tessaly::testing::clickCell(*w.Grid1, k.clicked, 2);
        tessaly::testing::gridKey(*w.Grid1, k.key, k.mods);
        const int row = w.Selected_Row();
        // Row 0 is the heading and also stands for no selection; the text check below would mean
        // nothing on it.
        ASSERT_GE(row, 1);
        EXPECT_EQ(w.Grid1->text(row, 2), k.deleted);
        // The row acted on is the one shown highlighted, whole.
        EXPECT_EQ(w.Grid1->selection(), (grid::CellRange{row, 1, row, w.Grid1->cols() - 1}));
        // The grid's own range and the table view's selection model are checked separately,
        // because the second is what the user sees highlighted.
        EXPECT_TRUE(w.Grid1->view()->selectionModel()->isSelected(w.Grid1->view()->model()->index(row, 3)));

        prompts.clear();
        prompts.answer(ui::Answer::Ok);
        tessaly::testing::clickButton(*w.Toolbar1, 4);
        EXPECT_EQ(prompts.messages(), (QStringList{"Are you sure to delete?", "Deletion done!"}));
        QStringList left;
        // The names are listed in date order, so what is left can be compared with the query as it
        // stands.
        for (const char* n : names)
            if (QString(n) != k.deleted) left << n;
        EXPECT_EQ(column("SELECT Pub_JieRi_Name FROM TA_Pub_JieRi ORDER BY Pub_JieRi_Date"), left.join(","));
        // Nothing stays selected after a deletion.
        EXPECT_EQ(w.Selected_Row(), 0);
    }
}

// Nothing is clicked first. The first Down selects row 1 and the second row 2, NewYear, which is
// then deleted without a mouse click on any data row.
TEST_P(HolidayTest, KeysAloneSelectAndAHeadingClickKeepsTheSelection)
{
    holiday("Xmas", "2024-12-25");
    holiday("NewYear", "2025-01-01");
    holiday("Spring", "2025-01-29");
    setup::TA_GongZhong w;
    tessaly::testing::showForInput(w);
    w.Grid1->view()->setFocus();
    tessaly::testing::gridKey(*w.Grid1, Qt::Key_Down);
    tessaly::testing::gridKey(*w.Grid1, Qt::Key_Down);
    EXPECT_EQ(w.Grid1->text(w.Selected_Row(), 2), "NewYear");
    // A click on the heading row changes nothing.
    tessaly::testing::clickCell(*w.Grid1, 0, 2);
    EXPECT_EQ(w.Grid1->text(w.Selected_Row(), 2), "NewYear");
    EXPECT_EQ(w.Grid1->selection(), (grid::CellRange{2, 1, 2, w.Grid1->cols() - 1}));

    prompts.answer(ui::Answer::Ok);
    tessaly::testing::clickButton(*w.Toolbar1, 4);
    EXPECT_EQ(column("SELECT Pub_JieRi_Name FROM TA_Pub_JieRi ORDER BY Pub_JieRi_Date"), "Xmas,Spring");
    // The deletion cleared the selection, so a second press must ask for one and leave both
    // remaining rows alone.
    prompts.clear();
    tessaly::testing::clickButton(*w.Toolbar1, 4);
    EXPECT_EQ(prompts.messages(), QStringList{"Please select one holiday to delete!"});
    EXPECT_EQ(column("SELECT COUNT(*) FROM TA_Pub_JieRi"), "2");
}

} // namespace
