// The statistics run on the small company: refusals, the regrouped grids, the stored results,
// the scratch tables, reruns, failures that leave the main database as it was, and locales.

#include "app/calculation/engine/figures.h"
#include "app/calculation/register_windows.h"
#include "app/core/mainwindow/sys_main.h"
#include "app/core/mainwindow/window_registry.h"
#include "app/core/window_helpers.h"
#include "platform/db/write_lock.h"
#include "statistics_fixture.h"
#include "tests/support/closing_attempts.h"
#include "tests/support/message_shot.h"
#include "tests/support/screen_shots.h"

#include <QCloseEvent>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QTreeWidget>
#include <optional>
#include <set>

using namespace tessaly;
using tessaly::testing::Grab_Shot;
using tessaly::testing::Grid_Copy;
using tessaly::testing::Message_Shot;
using tessaly::testing::StatisticsTest;

namespace {

INSTANTIATE_TEST_SUITE_P(Engines, StatisticsTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

// Text that does not parse, blank cells included, counts as 0, so a sum over a column can take its
// cells as they come.
std::int64_t number(const QString& text) { return calc::parseNumber(text.toStdString()).value_or(0); }


} // namespace

// Each case gets a new window. Refused and accepted runs end in the same two checks: the toolbar
// works again and the progress bar is gone.
TEST_P(StatisticsTest, RefusalsAndMonthPartsOfTheWindow)
{
    struct Case {
        const char* from;
        const char* to;
        QStringList ticked;
        const char* refusal; // empty: the run goes through
    };
    // The first range is refused for touching three calendar months although it is only 31 days
    // long. The range from December to January is accepted because it touches two, even across the
    // year's end.
    const Case cases[] = {
        {"2024-01-31", "2024-03-01", {"10"}, "Wrong time! The range don't reach as two months"},
        {"2024-03-08", "2024-03-07", {"10"}, "Wrong time!"},
        {"2024-03-04", "2024-03-08", {}, "Please select staff!"},
        {"2024-01-01", "2024-02-29", {"10"}, ""},
        {"2023-12-15", "2024-01-10", {"10"}, ""},
        {"2024-03-07", "2024-03-07", {"10"}, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.from) + " .. " + k.to);
        prompts.clear();
        // Emptied for each case, so a count of 0 proves that the refusal stored nothing, and an
        // accepted run is counted without the rows of the case before.
        c().execute("DELETE FROM TA_Day_End");
        calculation::TA_End w;
        const auto out = run(w, k.from, k.to, k.ticked);
        if (*k.refusal) {
            EXPECT_EQ(prompts.messages(), QStringList{k.refusal});
            EXPECT_EQ(prompts.last().icon, ui::Icon::Warning);
            EXPECT_FALSE(out.shown);
            EXPECT_EQ(rowsOf(c(), "SELECT COUNT(*) FROM TA_Day_End"), QStringList{"0"});
        } else {
            EXPECT_TRUE(out.shown);
            EXPECT_TRUE(prompts.messages().isEmpty()) << prompts.messages().join(";").toStdString();
            // One stored day per calendar day of the range, both ends included.
            const qint64 days = QDate::fromString(k.from, Qt::ISODate).daysTo(QDate::fromString(k.to, Qt::ISODate)) + 1;
            // From 2023-12-15 to 2024-01-10 is 26 days apart, so 27 rows are expected. The
            // smallest and largest date show that neither end was dropped where the range is split
            // by month.
            EXPECT_EQ(rowsOf(c(), "SELECT COUNT(*), MIN(QJ_Date), MAX(QJ_Date) FROM TA_Day_End"),
                      QStringList{QString("%1|%2|%3").arg(days).arg(k.from, k.to)});
        }
        EXPECT_TRUE(w.Toolbar1->isEnabled());
        EXPECT_FALSE(w.Bar1->isVisible());
    }
}

// Follows one run from the grids to the tables. The period rows of the first grid give the
// expected totals for the day grid as well, so the two groupings are checked against each other
// and not only against fixed numbers.
TEST_P(StatisticsTest, RegroupsStoresAndMarksPunches)
{
    const auto out = run("2024-03-04", "2024-03-08");
    ASSERT_TRUE(out.shown) << prompts.messages().join(";").toStdString();

    // Grid_CQ: the total equals the sum of the period rows.
    std::array<std::int64_t, 7> periods{};
    int periodRows = 0;
    // Rows 0 and 1 are skipped and the last row, the total, is held back for the comparison below.
    // Rows with a blank column 2 are left out too, because adding a subtotal would count its
    // figures twice.
    for (int r = 2; r < out.cq.count() - 1; ++r) {
        if (out.cq.text(r, 2).trimmed().isEmpty()) continue;
        ++periodRows;
        for (int k = 0; k < 7; ++k) periods[k] += number(out.cq.text(r, 14 + k));
    }
    const int totalRow = out.cq.count() - 1;
    EXPECT_EQ(out.cq.text(totalRow, 13), "Total");
    for (int k = 0; k < 7; ++k) EXPECT_EQ(number(out.cq.text(totalRow, 14 + k)), periods[k]) << "column " << 14 + k;
    // Three subtotals match the three employees of the run, not its two departments.
    EXPECT_EQ(std::count_if(out.cq.rows.begin(), out.cq.rows.end(), [](const QStringList& r) { return r.value(13) == "Subtotal"; }), 3);

    // Grid_Day: one group per department and day; staff numbers as texts, 10 before 9.
    std::set<QString> headers;
    QString lastCode, header;
    for (int r = 2; r < out.day.count(); ++r) {
        if (out.day.text(r, 1).contains("--------")) {
            // insert() reports false for a header seen before, so this fails if the rows of one
            // department and day are split into two groups.
            EXPECT_TRUE(headers.insert(out.day.text(r, 1)).second) << out.day.text(r, 1).toStdString();
            header = out.day.text(r, 1);
            // The order starts anew in each group; without this the first number of a group would
            // be compared with the last one of the group before.
            lastCode.clear();
            continue;
        }
        const QString code = out.day.text(r, 2);
        if (code.isEmpty()) continue;
        // Only Assembly is checked because it has both 10 and 9, where text order and number order
        // differ: as texts "10" comes before "9". Equal neighbours are allowed, since one employee
        // can have several rows on a day.
        if (header.startsWith("Assembly") && !lastCode.isEmpty()) {
            EXPECT_LE(lastCode, code) << header.toStdString();
        }
        lastCode = code;
    }
    EXPECT_EQ(headers.size(), 10u); // two departments x five days
    EXPECT_TRUE(headers.count("Assembly--------3/4/24")) << headers.begin()->toStdString();
    const int lastDay = out.day.count() - 1;
    EXPECT_EQ(out.day.text(lastDay, 7), "Total");
    // The same seven figures stand in columns 8 to 14 here and 14 to 20 in the first grid, so both
    // totals must equal the sums collected above.
    for (int k = 0; k < 7; ++k) EXPECT_EQ(number(out.day.text(lastDay, 8 + k)), periods[k]) << "column " << 8 + k;

    // Grid_Sum: department header, staff numbers as integers (9 before 10), day kinds.
    QStringList sumRows;
    for (int r = 2; r < out.sum.count(); ++r)
        sumRows << QStringList{out.sum.text(r, 1), out.sum.text(r, 2), out.sum.text(r, 6), out.sum.text(r, 7), out.sum.text(r, 8)}.join("|");
    // The three day counts of an employee add up to the five days of the range: 3 + 1 + 1 for Bob,
    // 4 + 0 + 1 for Ann. The total row's 10 + 2 + 3 makes 15, the number of stored days checked
    // below.
    EXPECT_EQ(sumRows, (QStringList{"Assembly        3/4/24 ---- 3/8/24||||", "Bob|9|3|1|1", "Ann|10|4|0|1", "Subtotal|Subtotal|7|1|2",
                                    "Paint        3/4/24 ---- 3/8/24||||", "Cid|11|3|1|1", "Subtotal|Subtotal|3|1|1", "Total|Total|10|2|3"}));
    // Columns 4 and 5 hold each employee's first stored day.
    EXPECT_EQ(out.sum.dates[3], "2024-03-04");
    EXPECT_EQ(out.sum.text(3, 5), QString::number(dayShift));

    // Stored rows: one per employee and day; the keys day counts as a workday.
    const QStringList days = rowsOf(c(), "SELECT Per_Code, QJ_Date, Sum_Type, Sum_GZ, Sum_Xiu, Sum_Jie FROM TA_Day_End ORDER BY Per_Code, QJ_Date");
    // Three employees by five days. In the rows picked out below, 100 is one whole day, as figures
    // are stored in hundredths.
    EXPECT_EQ(days.size(), 15);
    EXPECT_TRUE(days.contains("10|2024-03-06|-5|100|0|0"));
    EXPECT_TRUE(days.contains("9|2024-03-07|-1|0|100|0"));
    EXPECT_TRUE(days.contains("11|2024-03-05|-2|0|0|100"));
    // Leave by the day keeps both times blank; leave by the hour keeps its start and end.
    EXPECT_EQ(rowsOf(c(), "SELECT Per_Code, QJ_Date, QJ_Type, QJ_Unit, Time_B, Time_E FROM TA_QJ_End ORDER BY QJ_Date"),
              (QStringList{"10|2024-03-07|Sick|Day||", "10|2024-03-08|Annual|Hour|09:00|11:00"}));

    // R_State written for the ticked employees' punches, the others untouched.
    EXPECT_EQ(rowsOf(c(), QString("SELECT COUNT(*) FROM TA_Record_Info WHERE R_State = 99 AND Per_ID <> %1").arg(dan)), QStringList{"0"});
    EXPECT_EQ(rowsOf(c(), QString("SELECT COUNT(*) FROM TA_Record_Info WHERE R_State = 99 AND Per_ID = %1").arg(dan)), QStringList{"2"});

    // Scratch tables: one Temp_2 row per period row, the scratch daily rows as stored.
    db::Connection set;
    // The scratch tables are in a database of their own, so they are read through a second
    // connection and not through c().
    set.open(settings->connectionText());
    EXPECT_EQ(rowsOf(set, "SELECT COUNT(*) FROM Temp_2"), QStringList{QString::number(periodRows)});
    EXPECT_EQ(rowsOf(set, "SELECT T_4 FROM Temp_2 ORDER BY T_4 LIMIT 1"), QStringList{"2024-03-04"});
    const QString dayCols = "Per_Name, Per_Code, Dept_Name, QJ_Date, Sum_Type, Sum_GZ, Sum_Xiu, Sum_Jie, Sum_YD, Sum_SD, Sum_Kuang, "
                            "Sum_Chi, Sum_Tui, Sum_Jia, Sum_ZY_Jia, Sum_JiaLei_1, Sum_JiaLei_2, Sum_JiaLei_3 FROM TA_Day_End ORDER BY Per_Code, QJ_Date";
    // The same query runs on both connections, so any difference in a name, a day type or a figure
    // between the scratch rows and the stored rows shows up here.
    EXPECT_EQ(rowsOf(set, "SELECT " + dayCols), rowsOf(c(), "SELECT " + dayCols));
    // The shared state must not keep Cn_Set once the run has ended.
    EXPECT_FALSE(core::state().Cn_Set);
}

// The second run covers one employee and two days of the first run's three employees and five
// days. Only rows matching both the employee and the dates may be replaced.
TEST_P(StatisticsTest, RerunReplacesOnlyTheOverlap)
{
    ASSERT_TRUE(run("2024-03-04", "2024-03-08").shown);
    // The run never writes 'old', so a row that still has it was left alone and a row without it
    // was written by the second run.
    c().execute("UPDATE TA_Day_End SET Sum_Type = 'old'");
    c().execute("UPDATE TA_QJ_End SET ZH_Time = 'old'");
    ASSERT_TRUE(run("2024-03-07", "2024-03-08", {"10"}).shown);
    EXPECT_EQ(rowsOf(c(), "SELECT Per_Code, QJ_Date FROM TA_Day_End WHERE Sum_Type <> 'old' ORDER BY QJ_Date"),
              (QStringList{"10|2024-03-07", "10|2024-03-08"}));
    // Still 15: two rows were removed and two written. A run that only added rows would leave 17.
    EXPECT_EQ(rowsOf(c(), "SELECT COUNT(*) FROM TA_Day_End"), QStringList{"15"});
    // Both leave rows are Ann's and fall on the 7th and 8th, so the rerun replaces them both and
    // the count stays 2.
    EXPECT_EQ(rowsOf(c(), "SELECT COUNT(*) FROM TA_QJ_End WHERE ZH_Time = 'old'"), QStringList{"0"});
    EXPECT_EQ(rowsOf(c(), "SELECT COUNT(*) FROM TA_QJ_End"), QStringList{"2"});
}

// Another station renames, moves or renumbers a ticked employee after the picker listed him: the
// run stores and shows him as he is now, and replaces only the results under his number now.
TEST_P(StatisticsTest, ATickedEmployeeChangedSinceThePickerListedHimIsStoredAndShownAsHeIsNow)
{
    // Dan is included here so that number 12 already has results when Ann takes that number over
    // in the last case.
    const QStringList everyone{"10", "9", "11", "12"};
    // Groups the stored days by the person as stored and by whether the row predates the second
    // run, so one line such as "10|Anne|Paint|new|5" stands for five days. The final 4 sorts by
    // the old or new column, as a number can have both.
    const QString summary = "SELECT Per_Code, Per_Name, Dept_Name, CASE WHEN Sum_Type = 'old' THEN 'old' ELSE 'new' END, "
                            "COUNT(*) FROM TA_Day_End GROUP BY Per_Code, Per_Name, Dept_Name, "
                            "CASE WHEN Sum_Type = 'old' THEN 'old' ELSE 'new' END ORDER BY Per_Code, 4";
    const QString staff = "SELECT ID, Per_Name, Per_Code, Dept_Name, Dept_ID FROM HR_Personnel ORDER BY ID";
    // The staff rows are read when the lambda is created, before any case changes them, and each
    // call writes these saved values back by ID.
    const auto restore = [this, before = rowsOf(c(), staff)] {
        for (const QString& row : before) {
            const QStringList f = row.split('|');
            c().execute("UPDATE HR_Personnel SET Per_Name = ?, Per_Code = ?, Dept_Name = ?, Dept_ID = ? WHERE ID = ?",
                        {f[1], f[2].toInt(), f[3], f[4].toInt(), f[0].toInt()});
        }
    };
    struct Case {
        const char* how;
        QStringList change; // %1 Ann's ID, %2 Dan's, %3 Paint's
        QString shown;      // name|number|department in every result grid
        QStringList stored;
    };
    // Results are replaced by the number the employee has now. Renumbered to 20, Ann leaves her
    // five old rows under 10 and gains five new ones. With 12 taken over from Dan, his five rows
    // there give way to hers. In the swap she passes through 99, so that she and Dan never hold
    // the same number at once.
    const Case cases[] = {
        {"renamed and moved",
         {"UPDATE HR_Personnel SET Per_Name = 'Anne', Dept_Name = 'Paint', Dept_ID = %3 WHERE ID = %1"},
         "Anne|10|Paint",
         {"9|Bob|Assembly|old|5", "10|Anne|Paint|new|5", "11|Cid|Paint|old|5", "12|Dan|Paint|old|5"}},
        {"renumbered",
         {"UPDATE HR_Personnel SET Per_Code = 20 WHERE ID = %1"},
         "Ann|20|Assembly",
         {"9|Bob|Assembly|old|5", "10|Ann|Assembly|old|5", "11|Cid|Paint|old|5", "12|Dan|Paint|old|5", "20|Ann|Assembly|new|5"}},
        {"number swapped with Dan's",
         {"UPDATE HR_Personnel SET Per_Code = 99 WHERE ID = %1", "UPDATE HR_Personnel SET Per_Code = 10 WHERE ID = %2",
          "UPDATE HR_Personnel SET Per_Code = 12 WHERE ID = %1"},
         "Ann|12|Assembly",
         {"9|Bob|Assembly|old|5", "10|Ann|Assembly|old|5", "11|Cid|Paint|old|5", "12|Ann|Assembly|new|5"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.how);
        c().execute("DELETE FROM TA_Day_End");
        c().execute("DELETE FROM TA_QJ_End");
        ASSERT_TRUE(run("2024-03-04", "2024-03-08", everyone).shown);
        c().execute("UPDATE TA_Day_End SET Sum_Type = 'old'");
        c().execute("UPDATE TA_QJ_End SET ZH_Time = 'old'");
        // Runs the case's changes once the picker has listed the staff but before the calculation
        // starts. Each statement is copied, because replace() alters the text it fills in.
        beforeRun = [&] {
            for (QString sql : k.change)
                c().execute(sql.replace("%1", QString::number(ann)).replace("%2", QString::number(dan)).replace("%3", QString::number(paint)));
        };
        prompts.clear();
        const auto out = run("2024-03-04", "2024-03-08", {"10"});
        // Cleared at once; otherwise the preparing run of the next case would apply a change as
        // well.
        beforeRun = nullptr;
        ASSERT_TRUE(out.shown) << prompts.messages().join(";").toStdString();
        std::set<QString> shown;
        // Collects the person from every detail row of the three grids. Here a filled column 13
        // marks a subtotal or total; in the summary grid, headers have a blank column 2 and total
        // rows repeat the same word in columns 1 and 2.
        for (int r = 2; r < out.cq.count(); ++r)
            if (!out.cq.text(r, 2).trimmed().isEmpty() && out.cq.text(r, 13).isEmpty())
                shown.insert(out.cq.text(r, 1) + '|' + out.cq.text(r, 2) + '|' + out.cq.text(r, 3));
        for (int r = 1; r < out.qj.count(); ++r) shown.insert(out.qj.text(r, 1) + '|' + out.qj.text(r, 2) + '|' + out.qj.text(r, 3));
        for (int r = 2; r < out.sum.count(); ++r)
            if (!out.sum.text(r, 2).isEmpty() && out.sum.text(r, 2) != out.sum.text(r, 1))
                shown.insert(out.sum.text(r, 1) + '|' + out.sum.text(r, 2) + '|' + out.sum.text(r, 3));
        // The set drops repeats, so a single entry means that no row in any of the grids shows him
        // as he was before.
        EXPECT_EQ(shown, std::set<QString>{k.shown});
        EXPECT_EQ(rowsOf(c(), summary), k.stored);
        EXPECT_EQ(rowsOf(c(), "SELECT DISTINCT Per_Name, Per_Code, Dept_Name FROM TA_QJ_End WHERE ZH_Time <> 'old'"),
                  QStringList{k.shown});
        // The next case starts from Ann with number 10 in Assembly, so the staff must be put back
        // first.
        restore();
    }
}

// A ticked employee deleted by another station after the picker listed him, or deleted and his
// number given to a new employee: the run is refused with the changed-row text in the operator's
// language, stores nothing, and the picker lists the staff as they are now, nothing ticked.
TEST_P(StatisticsTest, ATickedEmployeeDeletedSinceThePickerListedHimRefusesTheRun)
{
    ASSERT_TRUE(run("2024-03-04", "2024-03-08").shown);
    // A value to recognise: if the refused run touched a punch, its state would no longer be 55
    // and the comparison with the snapshot taken next would fail.
    c().execute("UPDATE TA_Record_Info SET R_State = 55");
    const QStringList before = stored();
    struct Case {
        int language;
        QStringList change; // %1 Ann's ID
        QStringList listed; // the picker's rows afterwards
    };
    // Deleting an employee sets Be_Power to 1 and keeps the row, which is why the second case can
    // still copy Ann's department from it. Eve gets Ann's number 10 but a new ID, so a run that
    // looked staff up by number alone would wrongly go on with her.
    const Case cases[] = {
        {1, {"UPDATE HR_Personnel SET Be_Power = 1 WHERE ID = %1"}, {"Bob|9|Assembly", "Cid|11|Paint", "Dan|12|Paint"}},
        {0,
         {"UPDATE HR_Personnel SET Be_Power = 1 WHERE ID = %1",
          "INSERT INTO HR_Personnel (Dept_ID, Dept_Name, Per_Name, Per_Code, Be_Power) SELECT Dept_ID, Dept_Name, 'Eve', 10, 0 "
          "FROM HR_Personnel WHERE ID = %1"},
         {"Bob|9|Assembly", "Cid|11|Paint", "Dan|12|Paint", "Eve|10|Assembly"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.language);
        // Set before the window is created, so that its texts and the refusal use the same
        // language.
        core::state().Language_No = k.language;
        calculation::TA_End w;
        w.show();
        beforeRun = [&] {
            for (QString sql : k.change) c().execute(sql.replace("%1", QString::number(ann)));
        };
        prompts.clear();
        const auto out = run(w, "2024-03-04", "2024-03-08", {"10", "9"});
        beforeRun = nullptr;
        EXPECT_FALSE(out.shown);
        EXPECT_EQ(prompts.messages(), QStringList{db::changedRowText()});
        EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
        EXPECT_EQ(stored(), before);
        QStringList listed, ticks;
        // Row 0 is the heading. Column 2 holds the tick, and columns 3 to 5 hold name, number and
        // department.
        for (int r = 1; r < w.Grid1->rows(); ++r) {
            listed << w.Grid1->text(r, 3) + '|' + w.Grid1->text(r, 4) + '|' + w.Grid1->text(r, 5);
            ticks << w.Grid1->text(r, 2);
        }
        EXPECT_EQ(listed, k.listed);
        // Bob was ticked too and still exists, yet his tick is gone as well: the list is loaded
        // anew, and the operator has to choose again.
        EXPECT_EQ(ticks, QStringList(k.listed.size(), "0"));
        EXPECT_TRUE(w.Toolbar1->isEnabled() && w.TV_D->isEnabled() && w.Grid1->isEnabled());
        EXPECT_FALSE(w.Bar1->isVisible());
        Message_Shot(prompts.last().text, prompts.last().icon, prompts.last().buttons,
                     QString("statistics-staff-changed-%1").arg(k.language));
        Grab_Shot(w, QString("statistics-staff-reloaded-%1").arg(k.language));
        // Takes Eve out and brings Ann back, so the next case finds the original four employees.
        c().execute("DELETE FROM HR_Personnel WHERE Per_Name = 'Eve'");
        c().execute("UPDATE HR_Personnel SET Be_Power = 0");
    }
}

TEST_P(StatisticsTest, TooManyLeaveTypesChangeNothing)
{
    ASSERT_TRUE(run("2024-03-04", "2024-03-08").shown);
    c().execute("UPDATE TA_Record_Info SET R_State = 55");
    const QStringList before = stored();
    // Adds thirteen types, Type3 to Type15, which takes the list past the 14 that the message
    // allows.
    for (int k = 3; k <= 15; ++k) c().execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES (?)", {QString("Type%1").arg(k)});
    prompts.clear();
    calculation::TA_End w;
    EXPECT_FALSE(run(w, "2024-03-04", "2024-03-08", {"10", "9", "11"}).shown);
    EXPECT_EQ(prompts.messages(), QStringList{"No more than 14 leave types allowed!"});
    EXPECT_EQ(prompts.last().icon, ui::Icon::Warning);
    // The first run left results and every punch was set to 55, so this covers both: no row
    // replaced and no state rewritten.
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(w.Toolbar1->isEnabled() && w.TV_D->isEnabled() && w.Grid1->isEnabled());
    EXPECT_FALSE(w.Bar1->isVisible());
}

TEST_P(StatisticsTest, FailureAtTheLastInsertRollsEverythingBack)
{
    ASSERT_TRUE(run("2024-03-04", "2024-03-08").shown);
    c().execute("UPDATE TA_Record_Info SET R_State = 55");
    const QStringList before = stored();
    // The failure hits only employee 11 on the last day of the range. The other rows pass the
    // trigger, so there is real work to roll back. Each engine needs its own trigger syntax, and
    // PostgreSQL also needs a function for the trigger to call.
    if (GetParam() == db::Engine::Sqlite) {
        c().execute("CREATE TRIGGER fail_last BEFORE INSERT ON TA_Day_End WHEN NEW.Per_Code = 11 AND NEW.QJ_Date = '2024-03-08' "
                    "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    } else {
        c().execute("CREATE FUNCTION fail_last() RETURNS trigger AS $$ BEGIN IF NEW.per_code = 11 AND NEW.qj_date = '2024-03-08' "
                    "THEN RAISE EXCEPTION 'injected failure'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
        c().execute("CREATE TRIGGER fail_last BEFORE INSERT ON TA_Day_End FOR EACH ROW EXECUTE FUNCTION fail_last()");
    }
    prompts.clear();
    calculation::TA_End w;
    EXPECT_FALSE(run(w, "2024-03-04", "2024-03-08", {"10", "9", "11"}).shown);
    // One failure gives one message. The database's own text has to be in it, so that the operator
    // can see the cause.
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
    EXPECT_TRUE(prompts.last().text.contains("injected failure")) << prompts.last().text.toStdString();
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(w.Toolbar1->isEnabled() && w.TV_D->isEnabled() && w.Grid1->isEnabled());
    EXPECT_FALSE(w.Bar1->isVisible() || w.Label2->isVisible());
    EXPECT_FALSE(core::state().Cn_Set);

    // The next run of the same window is clean: no rows of the failed one, everything stored.
    c().execute("DROP TRIGGER fail_last" + QString(GetParam() == db::Engine::Sqlite ? "" : " ON TA_Day_End"));
    prompts.clear();
    // Uses the window that just failed, not a new one, because rows or state left in it by the
    // failed run would only show up here.
    const auto again = run(w, "2024-03-04", "2024-03-08", {"10", "9", "11"});
    ASSERT_TRUE(again.shown) << prompts.messages().join(";").toStdString();
    // Rows kept from the failed run would bring a second total with them.
    EXPECT_EQ(std::count_if(again.cq.rows.begin(), again.cq.rows.end(), [](const QStringList& r) { return r.value(13) == "Total"; }), 1);
    EXPECT_EQ(rowsOf(c(), "SELECT COUNT(*) FROM TA_Day_End"), QStringList{"15"});
    // No ticked employee's punch keeps the marker, so the repeated run wrote the states that the
    // rollback had undone.
    EXPECT_EQ(rowsOf(c(), QString("SELECT COUNT(*) FROM TA_Record_Info WHERE R_State = 55 AND Per_ID <> %1").arg(dan)), QStringList{"0"});
}

// The scratch tables are written and read back on a thread of their own: a failure there fails
// the run like one of the main database's.
TEST_P(StatisticsTest, AFailureInTheScratchTablesRollsEverythingBack)
{
    ASSERT_TRUE(run("2024-03-04", "2024-03-08").shown);
    c().execute("UPDATE TA_Record_Info SET R_State = 55");
    const QStringList before = stored();
    // Each scratch table fails in turn, with a new window each time. The trigger uses SQLite
    // syntax for both parameters, so the test relies on the scratch database being SQLite
    // whichever engine holds the main one.
    for (const char* table : {"Temp_2", "TA_Day_End"}) {
        SCOPED_TRACE(table);
        settings->conn().execute(QString("CREATE TRIGGER fail_scratch BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, 'scratch failure'); END").arg(table));
        prompts.clear();
        calculation::TA_End w;
        EXPECT_FALSE(run(w, "2024-03-04", "2024-03-08", {"10", "9", "11"}).shown);
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
        EXPECT_TRUE(prompts.last().text.contains("scratch failure")) << prompts.last().text.toStdString();
        EXPECT_EQ(stored(), before);
        EXPECT_TRUE(w.Toolbar1->isEnabled() && w.TV_D->isEnabled() && w.Grid1->isEnabled());
        // Must go before the next pass: it would make that run fail at the wrong table, and the
        // next trigger has the same name.
        settings->conn().execute("DROP TRIGGER fail_scratch");
    }
}

TEST_P(StatisticsTest, ShortDateFormsStoreIdenticalRows)
{
    const auto us = run("2024-03-04", "2024-03-08");
    ASSERT_TRUE(us.shown);
    const QStringList first = stored();
    // Emptied so that the second run's rows are compared with the first's, and not rows that were
    // simply left in place.
    c().execute("DELETE FROM TA_Day_End");
    c().execute("DELETE FROM TA_QJ_End");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto de = run("2024-03-04", "2024-03-08");
    ASSERT_TRUE(de.shown);
    // Proves that the locale really changed the dates on screen; without that, equal stored rows
    // would say nothing. The date kept beside the row stays in ISO form in both runs.
    EXPECT_NE(us.cq.text(2, 4), de.cq.text(2, 4));
    EXPECT_EQ(de.cq.dates[2], "2024-03-04");
    EXPECT_EQ(stored(), first);
}

TEST_P(StatisticsTest, ControlsAreDisabledOnlyWhileTheRunLasts)
{
    if (GetParam() != db::Engine::Sqlite) GTEST_SKIP() << "window behaviour, one engine is enough";
    calculation::TA_End w;
    // Left empty until the timer's function runs, which tells "never looked" apart from "looked
    // and found everything disabled".
    std::optional<bool> during;
    bool barShown = false;
    // A zero timer fires the next time events are processed. As run() is called right after, that
    // moment falls inside the run.
    QTimer::singleShot(0, &w, [&] {
        during = w.Toolbar1->isEnabled() || w.TV_D->isEnabled() || w.Grid1->isEnabled();
        // isHidden() asks for the widget's own state, so the answer does not depend on whether the
        // window itself is on screen.
        barShown = !w.Bar1->isHidden() && !w.Label2->isHidden();
    });
    ASSERT_TRUE(run(w, "2024-03-04", "2024-03-08", {"10", "9", "11"}).shown);
    ASSERT_TRUE(during.has_value());
    EXPECT_FALSE(*during);
    EXPECT_TRUE(barShown);
    EXPECT_TRUE(w.Toolbar1->isEnabled() && w.TV_D->isEnabled() && w.Grid1->isEnabled());
    EXPECT_TRUE(w.Bar1->isHidden() && w.Label2->isHidden());
}

// A run started with a click: Escape (on the window and on the staff grid), close() and the window
// manager's close request during the run all leave the window open; the run reaches its viewer,
// and the idle window then closes on Escape.
TEST_P(StatisticsTest, ClosingIsRefusedWhileTheRunLasts)
{
    if (GetParam() != db::Engine::Sqlite) GTEST_SKIP() << "window behaviour, one engine is enough";
    for (int language : {1, 0}) {
        core::state().Language_No = language;
        calculation::TA_End w;
        w.show();
        w.DTPicker1->setDate(QDate(2024, 3, 4));
        w.DTPicker2->setDate(QDate(2024, 3, 8));
        // Ticks every listed employee directly in the grid, as this test starts the run with a
        // real click and not through the fixture's run().
        for (int r = 1; r < w.Grid1->rows(); ++r) w.Grid1->setText(r, 2, "1");
        bool viewer = false;
        // Takes the place of showing the result viewer. It records that the run got that far and
        // that the window was still open at that moment.
        w.Show_Viewer = [&](calculation::TA_End_View&) { viewer = w.isVisible(); };
        // Both stay -1 if the timer never fires, so the checks for 0 also prove that the closing
        // attempts were made.
        int closed = -1, enabled = -1;
        // Queued before the click, so the attempts are made from inside the run, while it is
        // processing events.
        QTimer::singleShot(0, &w, [&] {
            const auto a = tessaly::testing::tryEveryWayOfClosing(w, w.Grid1);
            closed = a.closed;
            enabled = a.enabled;
            const QByteArray dir = qgetenv("TESSALY_SHOT_DIR");
            // A picture of the busy window is saved only when the variable names a directory.
            if (!dir.isEmpty()) w.grab().save(QString::fromLocal8Bit(dir) + (language == 0 ? "/TA_End_busy_zh.png" : "/TA_End_busy_en.png"));
        });
        // The checks below follow directly, so they rely on the click returning only after the run
        // and its viewer are done.
        QTest::mouseClick(w.Toolbar1->widgetForAction(w.Toolbar1->button(3)), Qt::LeftButton);
        EXPECT_EQ(closed, 0) << language;
        EXPECT_EQ(enabled, 0) << language;
        EXPECT_TRUE(viewer) << language;
        EXPECT_TRUE(w.isVisible() && w.isEnabled()) << language;
        // The same key that was refused during the run now closes the window, so the refusal ends
        // with the run.
        QTest::keyClick(&w, Qt::Key_Escape);
        EXPECT_FALSE(w.isVisible()) << language;
    }
}

TEST_P(StatisticsTest, AttendanceEntryEightOpensTheWindow)
{
    if (GetParam() != db::Engine::Sqlite) GTEST_SKIP() << "wiring, one engine is enough";
    calculation::Register_Calculation_Windows();
    auto main = std::make_unique<core::Sys_Main>();
    main->setRights({[](const QString&) { return false; }, [](const QString&) { return 1; }});
    QString opened;
    // Receives the dialog that the menu entry opens and notes its object name and title, so the
    // test can tell which window was reached without anyone operating it.
    prompts.onModal([&](QDialog& d) { opened = d.objectName() + "|" + d.windowTitle(); });
    main->Menu_Click("Menu_Main_2", 8, {});
    EXPECT_EQ(opened, "TA_End|Attendance Stat. Report");
    // The main window is destroyed first, then the entry it opened is taken out of the registry,
    // which outlives this test and would otherwise carry the entry into later ones.
    main.reset();
    core::Unregister_Window("TA_End");
}
