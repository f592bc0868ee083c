// The employee register and its editor on both engines: add, modify, delete, find, the staff
// number rules, the keys of the editor, the printed list read back from PDF and the exported
// workbook read back with openpyxl.

#include "app/personnel/dept_tree.h"
#include "app/personnel/hr_employee.h"
#include "app/personnel/hr_employee_a_u.h"
#include "personnel_test_support.h"
#include "tests/app/core/input_events.h"
#include "tests/support/message_shot.h"
#include "tests/support/screen_shots.h"
#include "tessaly/grid/flex_grid.h"
#include "tests/platform/grid/grid_test_support.h"

#include <QApplication>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace tessaly;
using namespace tessaly::personnel;
using tessaly::testing::PersonnelTest;

namespace {

// The tests drive the register HR_Employee and its modal editor HR_Employee_A_U, then read back
// the grid, the prompts and HR_Personnel. In the register's toolbar button 2 adds, 3 modifies, 4
// deletes, 6 finds, 8 imports, 10 previews and 11 exports; in the editor button 2 saves. A handler
// given to onModal runs inside the register's button call, so it has to be set before the click. A
// window loads its list or fields when it is built, so the order of building it and changing the
// database decides what it can know.
class EmployeeTest : public PersonnelTest {
protected:
    void SetUp() override
    {
        PersonnelTest::SetUp();
        dept("Head", 1);
        dept("Sales", 1, 1);
        dept("Works", 2);
        openField(2, "Locker");
        openField(5, "Shoe");
        staff("Ann", 120, "Sales");
        staff("Bob", 7, "Works");
        staff("Cid", 33, "Works", 1); // deleted: his number is free again
        // Field 9 is closed, yet Ann has a value in it. A save that goes through empties that
        // column, so "stale" also tells whether a save has happened.
        c().execute("UPDATE HR_Personnel SET Custom_2 = 'L-1', Custom_5 = '42', Custom_9 = 'stale' WHERE Per_Name = 'Ann'");
    }
    // Row 0 holds the headings, so the names start at row 1; column 2 is the name. An empty list
    // gives an empty string.
    static QString names(const HR_Employee& w)
    {
        QStringList out;
        for (int r = 1; r < w.Grid1->rows(); ++r) out << w.Grid1->text(r, 2);
        return out.join(",");
    }
    // Returns the stored row as number, department, department ID, fields 2, 5 and 9, and the
    // deleted flag. When several rows have the name, the one with the highest ID is taken; without
    // a row the result is "none". Bob reads as "7|Works|", his department's ID, then "||||0".
    QString person(const QString& name)
    {
        const db::Recordset rs = c().query(
            "SELECT Per_Code, Dept_Name, Dept_ID, Custom_2, Custom_5, Custom_9, Be_Power FROM HR_Personnel "
            "WHERE Per_Name = ? ORDER BY ID",
            {name});
        if (rs.isEmpty()) return "none";
        QStringList v;
        for (int k = 0; k < rs.fieldCount(); ++k) v << rs.row(rs.recordCount() - 1).at(k).toString();
        return v.join("|");
    }
    QString deptId(const QString& name) { return QString::number(id("HR_Dept", "Dept_Name", name)); }
    // Calls the tree's click handler directly, without a mouse event. The key "u002u000u000u000u"
    // is Works and "u" is the company node.
    static void pick(HR_Employee_A_U& e, const QString& key) { e.TV_D_NodeClick(Find_Node(*e.TV_D, key)); }
    // Box index is field number minus one, so Text1[1] is Locker (field 2) and Text1[4] is Shoe
    // (field 5). The department box is left as it is, and callers set it separately.
    static void fill(HR_Employee_A_U& e, const QString& name, const QString& code, const QString& locker, const QString& shoe)
    {
        e.Text2->setText(name);
        e.Text3->setText(code);
        e.Text1[1]->setText(locker);
        e.Text1[4]->setText(shoe);
    }
    static HR_Employee_A_U& editor(QDialog& d)
    {
        auto* e = dynamic_cast<HR_Employee_A_U*>(&d);
        EXPECT_NE(e, nullptr);
        return *e;
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, EmployeeTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

} // namespace

TEST_P(EmployeeTest, RegisterListsTheOperatorsStaffWithoutATickColumn)
{
    HR_Employee w;
    EXPECT_EQ(w.windowTitle(), "Staff Management");
    QStringList headings;
    // Starts at column 1, whose heading is empty; that is why the expected string begins with a
    // bar.
    for (int k = 1; k < w.Grid1->cols(); ++k) headings << w.Grid1->text(0, k);
    EXPECT_EQ(headings.join("|"), "|Name|Staff No|Dept|Locker|Shoe");
    EXPECT_EQ(names(w), "Ann,Bob");
    // The three cells are joined without a separator: "Sales", "L-1" and "42" read as
    // "SalesL-142".
    EXPECT_EQ(w.Grid1->text(1, 4) + w.Grid1->text(1, 5) + w.Grid1->text(1, 6), "SalesL-142");
    // A click selects the row and changes no cell.
    w.Grid1->userClick(2, 3);
    EXPECT_EQ(w.Grid1->selection(), (grid::CellRange{2, 0, 2, w.Grid1->cols() - 1}));
    EXPECT_EQ(w.Grid1->text(2, 2), "Bob");
    w.Picker->NodeClick(Find_Node(*w.TV_D, "u002u000u000u000u"));
    EXPECT_EQ(names(w), "Bob");
    // "12" finds Ann by the start of her number 120. Works was picked just before and she is in
    // Sales, so the search is not limited to the picked department.
    prompts.answerInput(QString("12"));
    w.Toolbar1_ButtonClick(6);
    EXPECT_EQ(prompts.last().text, "Please input staff name /No:");
    EXPECT_EQ(names(w), "Ann");
}

TEST_P(EmployeeTest, AddLoopsUntilCancelAndKeepsTheDepartment)
{
    HR_Employee w;
    prompts.onModal([&](QDialog& d) {
        HR_Employee_A_U& e = editor(d);
        EXPECT_EQ(e.windowTitle(), "Append Staff Info");
        EXPECT_EQ(e.Text_Add_Up->text(), "add");
        EXPECT_TRUE(e.Slot_Open[1] && e.Slot_Open[4] && !e.Slot_Open[0]);
        EXPECT_EQ(e.Label1[1]->text(), "Locker");
        EXPECT_EQ(e.Last_Open_Slot, 4);
        pick(e, "u002u000u000u000u");
        fill(e, " Dan ", "0012", "L-7", "");
        // Queued before the save, because the question whether to continue comes up inside the
        // button call.
        prompts.answer(ui::Answer::Ok); // continue adding
        e.Toolbar1_ButtonClick(2);
        // After Ok the boxes are emptied for the next person but the department stays, so Eve
        // below is saved into Works without another pick.
        EXPECT_EQ(e.Text2->text() + e.Text3->text() + e.Text1[1]->text(), "");
        EXPECT_EQ(e.Label5->text(), "Works");
        // The dialog must not be accepted yet, or the loop would end after the first person.
        EXPECT_NE(e.result(), QDialog::Accepted);
        fill(e, "Eve", "33", "", "38"); // a deleted employee's number may be reused
        prompts.answer(ui::Answer::Cancel);
        e.Toolbar1_ButtonClick(2);
        EXPECT_EQ(e.result(), QDialog::Accepted);
    });
    w.Toolbar1_ButtonClick(2);
    EXPECT_EQ(prompts.messages(), (QStringList{"Append successfully! Continue to append new one?",
                                               "Append successfully! Continue to append new one?"}));
    EXPECT_EQ(prompts.shown[1].icon, ui::Icon::Information);
    EXPECT_EQ(prompts.shown[1].buttons, ui::Buttons::OkCancel);
    // The name is stored with its blanks, as typed, while the number is stored as a number: "0012"
    // becomes 12.
    EXPECT_EQ(person(" Dan "), "12|Works|" + deptId("Works") + "|L-7|||0");
    EXPECT_EQ(person("Eve"), "33|Works|" + deptId("Works") + "||38||0");
    EXPECT_EQ(names(w), "Ann,Bob, Dan ,Eve");
}

TEST_P(EmployeeTest, SaveChecksInOrderAndRefusesALiveNumber)
{
    struct Case {
        const char* mode;
        const char* name;
        const char* code;
        const char* dept; // department box
        const char* message;
    };
    // The first rows break several rules at once and expect only the first message, which fixes
    // the order: name, number, department. "0120" clashes with Ann's 120 because numbers are
    // compared by value, not as text. An unknown department gets one wording when adding and
    // another when modifying.
    const Case cases[] = {
        {"add", "   ", "", "", "Please input name!"},
        {"add", "Dan", " ", "", "Please input staff No!"},
        {"add", "Dan", "12a", "", "Staff No. should be digit!"},
        {"add", "Dan", "99999999999", "Works", "Staff No. should be digit!"},
        {"add", "Dan", "12", " ", "Please select dept."},
        {"add", "Dan", "0120", "Works", "The staff No. is existent, pls input others."},
        {"add", "Dan", "12", "Nowhere", "Please select dept."},
        {"update", "Bob", "120", "Works", "The staff No. is existent, pls input others."},
        {"update", "Bob", "7", "Nowhere", "No this dept., pls select one."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.message);
        // A new editor for each case, so neither boxes nor a held row carry over from the one
        // before.
        HR_Employee_A_U e;
        e.Text_Add_Up->setText(k.mode);
        e.Text_ID->setText(QString::number(id("HR_Personnel", "Per_Name", "Bob")));
        if (e.Text_Add_Up->text() == "update") {
            // Bob as the register shows him, then the operator's changes.
            e.Text2->setText("Bob");
            e.Text3->setText("7");
            e.Label5->setText("Works");
            // Must be called while the boxes still show the stored values. Save compares the held
            // row with the database, so holding it after the changes below would bring the
            // changed-row refusal instead of the message under test.
            e.Hold_Shown_Row();
        }
        e.Text2->setText(k.name);
        e.Text3->setText(k.code);
        e.Label5->setText(k.dept);
        prompts.clear();
        e.Save();
        EXPECT_EQ(prompts.messages(), QStringList{k.message});
        EXPECT_EQ(prompts.last().icon, ui::Icon::Warning);
    }
    // Ann, Bob and the deleted Cid: no refused case has added a row.
    EXPECT_EQ(column("SELECT COUNT(*) FROM HR_Personnel"), "3");
    EXPECT_EQ(person("Bob"), "7|Works|" + deptId("Works") + "||||0");
}

TEST_P(EmployeeTest, ModifyCopiesTheRowAndItsCustomValuesByHeading)
{
    HR_Employee w;
    prompts.onModal([&](QDialog& d) {
        HR_Employee_A_U& e = editor(d);
        EXPECT_EQ(e.windowTitle(), "Modify Staff Info");
        EXPECT_EQ(e.Text_Add_Up->text(), "update");
        // The editor gets the row's ID along with the visible values, so the save can find Ann
        // after her name has been changed.
        EXPECT_EQ(e.Text_ID->text(), QString::number(id("HR_Personnel", "Per_Name", "Ann")));
        EXPECT_EQ(e.Text2->text() + "|" + e.Text3->text() + "|" + e.Label5->text(), "Ann|120|Sales");
        EXPECT_EQ(e.Text1[1]->text() + "|" + e.Text1[4]->text(), "L-1|42");
        e.Text2->setText("Anne");
        e.Text1[4]->setText("");
        // Number 120 is in use, but by Ann herself, so the check for duplicates must leave out the
        // row being edited.
        e.Toolbar1_ButtonClick(2); // keeps her own number
    });
    w.Grid1->userClick(1, 2);
    w.Toolbar1_ButtonClick(3);
    EXPECT_EQ(prompts.messages(), QStringList{"Modify successfully!"});
    // The closed field 9 is written empty.
    EXPECT_EQ(person("Anne"), "120|Sales|" + deptId("Sales") + "|L-1|||0");
    EXPECT_EQ(names(w), "Anne,Bob");

    // Nothing selected: the warnings, and no editor.
    for (int button : {3, 4}) {
        prompts.clear();
        // Row 0 is the heading row; making it active is how the test gets a grid with no employee
        // selected.
        w.Grid1->setActiveCell(0, 2);
        w.Toolbar1_ButtonClick(button);
        EXPECT_EQ(prompts.messages(), QStringList{"Please select staff!"});
        // messages() does not list every kind of prompt, so the size of shown is checked as well:
        // the warning is the only thing that came up.
        EXPECT_EQ(prompts.shown.size(), 1u);
    }
}

TEST_P(EmployeeTest, DeleteFlagsTheRowAndRemovesOnlyItFromTheGrid)
{
    // Dee is added before the window is built, because the list is loaded at that point. She
    // stands after Bob, so the test can see that the rows below a deleted one stay.
    staff("Dee", 8, "Head");
    HR_Employee w;
    EXPECT_EQ(names(w), "Ann,Bob,Dee");
    w.Grid1->userClick(2, 3);
    prompts.answer(ui::Answer::Cancel);
    w.Toolbar1_ButtonClick(4);
    EXPECT_EQ(prompts.shown[0].text, "Are you sure to delete [ Bob ] ?");
    EXPECT_EQ(prompts.shown[0].icon, ui::Icon::Question);
    // The flag is still 0, so a cancelled question changes nothing.
    EXPECT_EQ(person("Bob"), "7|Works|" + deptId("Works") + "||||0");
    prompts.clear();
    w.Toolbar1_ButtonClick(4);
    EXPECT_EQ(prompts.messages().last(), "Deletion done!");
    // Deleting keeps the row and its values and only sets Be_Power to 1.
    EXPECT_EQ(person("Bob"), "7|Works|" + deptId("Works") + "||||1");
    EXPECT_EQ(names(w), "Ann,Dee");
    // A fresh search by name reads from the database again, which shows that Bob is left out there
    // too and not just taken off the grid.
    prompts.answerInput(QString("Bob"));
    w.Toolbar1_ButtonClick(6);
    EXPECT_EQ(names(w), "");
}

TEST_P(EmployeeTest, AGradeOneOperatorGetsHisDepartmentsBackAfterAnEdit)
{
    grantedOperator("works", {"Works"});
    // The login has to come before the window is built, since the tree and the list are cut down
    // to the operator's departments on loading.
    logIn("works");
    HR_Employee w;
    EXPECT_EQ(tessaly::testing::treeText(*w.TV_D), "Acme Works(u)\n  Works(u002u000u000u000u)");
    EXPECT_EQ(names(w), "Bob");
    // 120 is Ann's number and she is in Sales, which this operator has not been granted, so the
    // search finds nobody.
    prompts.answerInput(QString("120"));
    w.Toolbar1_ButtonClick(6);
    EXPECT_EQ(names(w), "");
    w.Toolbar1_ButtonClick(2); // the editor closes at once
    // Closing the editor reloads the list of the operator's own departments rather than repeating
    // the search, which would leave the grid empty.
    EXPECT_EQ(names(w), "Bob");
}

TEST_P(EmployeeTest, EditorKeys)
{
    HR_Employee_A_U e;
    e.Text_Add_Up->setText("add");
    e.show();
    // The letter is dropped with one beep and the digits around it are kept.
    QTest::keyClicks(e.Text3, "12x3");
    EXPECT_EQ(e.Text3->text(), "123");
    EXPECT_EQ(prompts.beeps, 1);
    // Only 4, 5, 6 and 7 still fit after "123"; 8 and 9 are dropped at the limit of seven.
    QTest::keyClicks(e.Text3, "456789");
    EXPECT_EQ(e.Text3->text(), "1234567"); // seven digits by typing
    // A longer number put in by the program is kept whole and can be shortened.
    e.Text3->setText("123456789");
    QTest::keyClick(e.Text3, Qt::Key_Backspace);
    EXPECT_EQ(e.Text3->text(), "12345678");
    // Eight digits are still over the limit, so typing stays blocked although deleting works.
    QTest::keyClick(e.Text3, '1');
    EXPECT_EQ(e.Text3->text(), "12345678");

    // Enter in a custom box that is not the last open one moves on; in the last one it saves.
    e.Text2->setText("   ");
    e.Text1[1]->setFocus();
    QTest::keyClick(e.Text1[1], Qt::Key_Return);
    EXPECT_TRUE(prompts.messages().isEmpty());
    QTest::keyClick(e.Text1[4], Qt::Key_Return);
    EXPECT_EQ(prompts.messages(), QStringList{"Please input name!"});

    e.Text2->setText("Dan");
    e.Text3->setText("55");
    pick(e, "u002u000u000u000u");
    prompts.clear();
    // Answers the question whether to add another person; the save itself has already been done by
    // then.
    prompts.answer(ui::Answer::Cancel);
    QTest::keyClick(e.Text1[4], Qt::Key_Return);
    EXPECT_EQ(prompts.messages(), QStringList{"Append successfully! Continue to append new one?"});
    EXPECT_EQ(person("Dan"), "55|Works|" + deptId("Works") + "||||0");
    // The root empties the department box.
    pick(e, "u");
    EXPECT_EQ(e.Label5->text(), "");
}

TEST_P(EmployeeTest, ChineseTexts)
{
    core::state().Language_No = 0;
    HR_Employee w;
    EXPECT_EQ(w.windowTitle(), "员工管理");
    QStringList headings;
    for (int k = 2; k <= 4; ++k) headings << w.Grid1->text(0, k);
    EXPECT_EQ(headings.join("|"), "姓名|工号|部门");
    w.Grid1->userClick(1, 2);
    w.Toolbar1_ButtonClick(4);
    EXPECT_EQ(prompts.shown[0].text, "确定要删除员工 [ Ann ] 吗?");
    EXPECT_EQ(prompts.messages().last(), "删除完成!");
    HR_Employee_A_U e;
    e.Text_Add_Up->setText("add");
    e.Text2->setText("Dan");
    e.Text3->setText("1");
    prompts.clear();
    // Name and number are filled and no department has been chosen, so the check reaches the
    // department message.
    e.Save();
    EXPECT_EQ(prompts.messages(), QStringList{"部门不能为空!请选择一个部门."});
}

TEST_P(EmployeeTest, PrintedListShowsHeaderFooterAndTurnsWhenWide)
{
    // The footer takes the operator's name from here, so it is set before the print setup is made.
    core::state().Login_Name = "Admin";
    HR_Employee w;
    const grid::PageSetup setup = w.Print_Setup();
    EXPECT_EQ(setup.header, "Acme Works    ------    Staff Info");
    EXPECT_TRUE(setup.footerText.startsWith("PRN staff:Admin           Data : "));
    // &P and &N are replaced by page number and page count when printing. A single page therefore
    // reads "1 Page; 1 Page" in the PDF below.
    EXPECT_EQ(setup.footerTemplate, " &P Page; &N Page");
    EXPECT_TRUE(setup.outline && setup.innerLines);

    QTemporaryDir dir;
    const QString pdf = dir.filePath("staff.pdf");
    // Stops the test on failure, since the checks below read this file.
    ASSERT_TRUE(grid::printToPdf(w.Grid1->data(), setup, pdf));
    // Runs of blanks come back from the PDF as the layout places the words.
    const QString text = grid_test::run("pdftotext", {"-layout", pdf, "-"}).simplified();
    EXPECT_TRUE(text.contains("Acme Works ------ Staff Info")) << text.toStdString();
    EXPECT_TRUE(text.contains("PRN staff:Admin Data : ")) << text.toStdString();
    EXPECT_TRUE(text.contains("1 Page; 1 Page")) << text.toStdString();
    EXPECT_TRUE(text.contains("Ann") && text.contains("Locker")) << text.toStdString();

    // The rule counts every column, the hidden one and the row numbers included.
    const int rest = w.Grid1->totalColumnWidth() - w.Grid1->columnWidth(2);
    w.Grid1->setColumnWidth(2, 701 - rest);
    EXPECT_EQ(w.Print_Setup().orientation, QPageLayout::Landscape);
    w.Grid1->setColumnWidth(2, 700 - rest);
    EXPECT_EQ(w.Print_Setup().orientation, QPageLayout::Portrait);

    QString previewed;
    // The handler only notes which dialog opened.
    prompts.onModal([&](QDialog& d) { previewed = d.objectName(); });
    w.Toolbar1_ButtonClick(10);
    EXPECT_EQ(previewed, "Print_Preview");
}

TEST_P(EmployeeTest, ExportedWorkbookReadsBack)
{
    HR_Employee w;
    QTemporaryDir dir;
    prompts.answerFile(dir.filePath("staff.xlsx"));
    w.Toolbar1_ButtonClick(11);
    EXPECT_EQ(prompts.messages(), QStringList{"Export successfully."});
    QString failure;
    const QJsonObject book = grid_test::readWorkbook(dir.filePath("staff.xlsx"), &failure);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    const QJsonObject cells = book["cells"].toObject();
    // A cell absent from the workbook gives an empty string, so a missing value shows up as a
    // failed comparison and not as a crash.
    auto cell = [&](const char* ref) { return cells[ref].toObject()["v"].toVariant().toString(); };
    // Workbook columns follow the grid's, with column 0 as A. The name in grid column 2 therefore
    // lands in C, and grid row 1 in workbook row 2.
    EXPECT_EQ(cell("C1") + "|" + cell("D1") + "|" + cell("E1") + "|" + cell("F1") + "|" + cell("G1"),
              "Name|Staff No|Dept|Locker|Shoe");
    EXPECT_EQ(cell("C2") + "|" + cell("D2") + "|" + cell("E2") + "|" + cell("F2"), "Ann|120|Sales|L-1");
    EXPECT_EQ(cell("C3"), "Bob");

    prompts.clear();
    prompts.answerFile(std::nullopt); // cancelled: nothing to say
    w.Toolbar1_ButtonClick(11);
    EXPECT_TRUE(prompts.messages().isEmpty());
    // The folder does not exist, so the file cannot be created and the export has to report it.
    prompts.answerFile(dir.filePath("missing/folder/staff.xlsx"));
    w.Toolbar1_ButtonClick(11);
    EXPECT_EQ(prompts.messages(), QStringList{"Export unsuccessfully."});
}

TEST_P(EmployeeTest, ImportButtonOpensTheImportWindowAndReloads)
{
    HR_Employee w;
    w.Toolbar1_ButtonClick(8); // no import window yet: nothing
    EXPECT_TRUE(prompts.shown.empty());
    int opened = 0;
    // Stands in for an import that adds a department and a person. Both must appear after the
    // click, so the register has to reload its tree as well as its list.
    HR_Employee::Set_Import_Window([&](QWidget*) {
        ++opened;
        dept("Imported", 3);
        staff("Zed", 900, "Imported");
    });
    w.Toolbar1_ButtonClick(8);
    // The import window is set on the class and not on w, so it would outlive this test. Its
    // lambda refers to local variables, which makes clearing it necessary.
    HR_Employee::Set_Import_Window({});
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(names(w), "Ann,Bob,Zed");
    EXPECT_NE(Find_Node(*w.TV_D, "u003u000u000u000u"), nullptr);
}

TEST_P(EmployeeTest, LongestNamesShowWholeAndFilledBoxesShowTheirStart)
{
    const QString longDept = QString(30, QChar(0x90E8)); // thirty CJK characters
    dept(longDept, 3);
    for (qint32 language : {0, 1}) {
        core::state().Language_No = language;
        // Opens all twenty fields with names of 30 characters: 28 wide ones and a two-digit number
        // that keeps them distinct, for example 28 times W and "03" for field 3.
        for (int n = 1; n <= 20; ++n)
            openField(n, language == 0 ? QString(28, QChar(0x5B57)) + QString::number(n).rightJustified(2, '0')
                                       : QString(28, 'W') + QString::number(n).rightJustified(2, '0'));
        HR_Employee_A_U e;
        const QString mail = "someone.with.a.long.name@example.com";
        e.Text2->setText("Ann Example With A Long Name");
        e.Text1[0]->setText(mail);
        e.Label5->setText(longDept);
        e.show();
        // Lets the layout run before positions are read; the sizes below would otherwise not be
        // final.
        QApplication::processEvents();
        const int treeRight = e.TV_D->geometry().right();
        // A label shows its whole text on one line, or wrapped onto lines that all fit.
        auto whole = [](QLabel* l) {
            if (l->width() >= l->fontMetrics().horizontalAdvance(l->text())) return true;
            return l->wordWrap() && l->heightForWidth(l->width()) <= l->height();
        };
        // The slots form two columns, even indexes on the left and odd ones on the right. Each
        // label must lie below the one two slots earlier, and an odd label to the right of its
        // left neighbour's box. Slot 5, for example, is checked against label 3 and box 4.
        for (int i = 0; i < HR_Employee_A_U::kSlots; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(whole(e.Label1[i]));
            EXPECT_GT(e.Label1[i]->x(), treeRight);
            if (i >= 2) {
                EXPECT_GT(e.Label1[i]->y(), e.Label1[i - 2]->geometry().bottom());
            }
            if (i % 2 == 1) {
                EXPECT_GT(e.Label1[i]->x(), e.Text1[i - 1]->geometry().right());
            }
            EXPECT_LE(e.Text1[i]->geometry().right(), e.width());
        }
        EXPECT_TRUE(whole(e.Label5));
        for (QLabel* l : {e.Label2, e.Label3, e.Label4}) EXPECT_TRUE(whole(l));
        // Boxes filled before showing start at their first character.
        EXPECT_EQ(e.Text1[0]->cursorPosition(), 0);
        EXPECT_EQ(e.Text2->cursorPosition(), 0);
    }
}

TEST_P(EmployeeTest, ModifyAndDeleteActOnTheRowTheKeysMovedTo)
{
    staff("Dee", 8, "Head");
    staff("Eve", 9, "Works");
    struct Case {
        const char* name;
        int clicked;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* actedOn;
    };
    // The list is Ann, Bob, Dee, Eve in rows 1 to 4, as the deleted Cid is not shown. Up on row 1
    // stays on Ann instead of reaching the headings, End moves only within its row, and PageDown
    // reaches Eve because four rows fit on one page.
    const Case cases[] = {
        {"Down", 1, Qt::Key_Down, {}, "Bob"},
        {"Up", 3, Qt::Key_Up, {}, "Bob"},
        {"Up on the first row", 1, Qt::Key_Up, {}, "Ann"},
        {"End within the row", 2, Qt::Key_End, {}, "Bob"},
        {"Ctrl+End", 1, Qt::Key_End, Qt::ControlModifier, "Eve"},
        {"Ctrl+Home", 4, Qt::Key_Home, Qt::ControlModifier, "Ann"},
        {"PageDown", 1, Qt::Key_PageDown, {}, "Eve"},
    };
    HR_Employee w;
    tessaly::testing::showForInput(w);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        tessaly::testing::clickCell(*w.Grid1, k.clicked, 2);
        tessaly::testing::gridKey(*w.Grid1, k.key, k.mods);
        const int row = w.Grid1->activeRow();
        EXPECT_EQ(w.Grid1->text(row, 2), k.actedOn);
        // The selection has to move with the active row, or the operator would see one employee
        // marked while the buttons act on another.
        EXPECT_EQ(w.Grid1->selection(), (grid::CellRange{row, 0, row, w.Grid1->cols() - 1}));
        QString edited;
        // Only reads the name and saves nothing, so the list is the same for the next case.
        prompts.onModal([&](QDialog& d) { edited = editor(d).Text2->text(); });
        tessaly::testing::clickButton(*w.Toolbar1, 3);
        EXPECT_EQ(edited, k.actedOn);
    }

    prompts.clear();
    tessaly::testing::clickCell(*w.Grid1, 1, 3);
    tessaly::testing::gridKey(*w.Grid1, Qt::Key_Down);
    prompts.answer(ui::Answer::Ok);
    tessaly::testing::clickButton(*w.Toolbar1, 4);
    EXPECT_EQ(prompts.messages(), (QStringList{"Are you sure to delete [ Bob ] ?", "Deletion done!"}));
    EXPECT_EQ(names(w), "Ann,Dee,Eve");
    EXPECT_EQ(column("SELECT Per_Name FROM HR_Personnel WHERE Be_Power = 1 ORDER BY ID"), "Bob,Cid");
    // What is current after the deletion is what shows selected.
    const int row = w.Grid1->activeRow();
    // Bob was in row 2, and after his removal row 1 is current.
    ASSERT_EQ(row, 1);
    EXPECT_EQ(w.Grid1->selection(), (grid::CellRange{1, 0, 1, w.Grid1->cols() - 1}));
}

TEST_P(EmployeeTest, TheEditorsDepartmentFollowsTheKeysInItsTree)
{
    HR_Employee w;
    prompts.onModal([&](QDialog& d) {
        HR_Employee_A_U& e = editor(d);
        tessaly::testing::showForInput(e);
        EXPECT_EQ(e.Label5->text(), "Sales"); // the register's copy, until the operator picks
        tessaly::testing::clickNode(*e.TV_D, Find_Node(*e.TV_D, "u001u000u000u000u"));
        EXPECT_EQ(e.Label5->text(), "Head");
        // Down goes from Head straight to Works, so Sales is not a visible stop between them.
        QTest::keyClick(e.TV_D, Qt::Key_Down);
        EXPECT_EQ(e.Label5->text(), "Works");
        QTest::keyClick(e.TV_D, Qt::Key_Home);
        EXPECT_EQ(e.Label5->text(), ""); // the company node is no department
        QTest::keyClick(e.TV_D, Qt::Key_End);
        EXPECT_EQ(e.Label5->text(), "Works");
        e.Toolbar1_ButtonClick(2);
    });
    tessaly::testing::showForInput(w);
    tessaly::testing::clickCell(*w.Grid1, 1, 2);
    tessaly::testing::clickButton(*w.Toolbar1, 3);
    EXPECT_EQ(prompts.messages(), QStringList{"Modify successfully!"});
    // The department name and its ID have both changed to Works, while the custom values Ann had
    // are kept.
    EXPECT_EQ(person("Ann"), "120|Works|" + deptId("Works") + "|L-1|42||0");
}


// The list was loaded before another station changed or deleted Ann: modify opens no editor, and
// delete deletes nothing; both say so and show the list as stored.
TEST_P(EmployeeTest, AnEmployeeAnotherStationChangedSinceTheListWasLoadedIsRefused)
{
    struct Case {
        const char* what;
        const char* meanwhile;
    };
    const Case cases[] = {
        {"renamed", "UPDATE HR_Personnel SET Per_Name = 'Anna' WHERE ID = ?"},
        {"another number", "UPDATE HR_Personnel SET Per_Code = 121 WHERE ID = ?"},
        {"moved", "UPDATE HR_Personnel SET Dept_Name = 'Works' WHERE ID = ?"},
        {"a custom value", "UPDATE HR_Personnel SET Custom_5 = '43' WHERE ID = ?"},
        {"deleted", "UPDATE HR_Personnel SET Be_Power = 1 WHERE ID = ?"},
    };
    db::Connection other;
    other.open(db->connectionText());
    const qint64 ann = id("HR_Personnel", "Per_Name", "Ann");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (int button : {3, 4}) {
            // Puts Ann back before each window is built, so each button starts from the same row
            // and the window holds the values from before the change.
            other.execute("UPDATE HR_Personnel SET Per_Name = 'Ann', Per_Code = 120, Dept_Name = 'Sales', Custom_5 = '42', "
                          "Be_Power = 0 WHERE ID = ?",
                          {ann});
            HR_Employee w;
            w.Grid1->userClick(1, 2);
            other.execute(k.meanwhile, {ann});
            // Looks the name up by ID first, because one of the cases renames her and person()
            // searches by name.
            const QString stored = person(column("SELECT Per_Name FROM HR_Personnel WHERE ID = ?", {ann}));
            bool opened = false;
            prompts.clear();
            // Would catch an editor opened by the modify button, which must refuse before showing
            // one.
            prompts.onModal([&](QDialog&) { opened = true; });
            w.Toolbar1_ButtonClick(button);
            EXPECT_FALSE(opened);
            // Delete may ask its question first, so the refusal is looked for at the end of the
            // messages.
            EXPECT_EQ(prompts.messages().last(), db::changedRowText());
            EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
            EXPECT_EQ(person(column("SELECT Per_Name FROM HR_Personnel WHERE ID = ?", {ann})), stored);
            // The list shows Ann as stored now, or no longer shows her.
            const QString annNow = column("SELECT Per_Name || '|' || Per_Code || '|' || Dept_Name || '|' || Custom_5 "
                                          "FROM HR_Personnel WHERE ID = ? AND Be_Power = 0",
                                          {ann});
            // Bob is in the last row in either case. If that is row 1, Ann is no longer listed and
            // the expected text is empty too, because the query leaves out deleted rows. Grid
            // column 6 is Shoe, which is Custom_5.
            const int last = w.Grid1->rows() - 1;
            EXPECT_EQ(w.Grid1->text(last, 2), "Bob");
            const QString annShown = last == 1 ? QString()
                                               : QStringList{w.Grid1->text(1, 2), w.Grid1->text(1, 3),
                                                             w.Grid1->text(1, 4), w.Grid1->text(1, 6)}
                                                     .join("|");
            EXPECT_EQ(annShown, annNow);
        }
    }
}

// The editor is open while another station changes or deletes the employee, or opens or closes
// a custom field: the save is refused, writes nothing, and never brings a deleted employee back.
TEST_P(EmployeeTest, TheEditorRefusesASaveOverWhatAnotherStationChangedMeanwhile)
{
    // Each refused with the changed-row text; then the editor shows what is stored now: the
    // boxes of the open fields (slot numbers), or it closes for the register to list the
    // employee again.
    struct Case {
        const char* what;
        const char* mode;
        const char* meanwhile; // ? is Ann's ID
        const char* slotsShown; // nullptr: the editor closed
    };
    const Case cases[] = {
        {"employee edited", "update", "UPDATE HR_Personnel SET Custom_2 = 'L-9' WHERE ID = ?", nullptr},
        {"employee deleted", "update", "UPDATE HR_Personnel SET Be_Power = 1 WHERE ID = ?", nullptr},
        {"field closed (edit)", "update", "UPDATE HR_Custom_Main SET Be_Open = 0, Custom_Name = '' WHERE Custom_No = 5",
         "2"},
        {"field closed (add)", "add", "UPDATE HR_Custom_Main SET Be_Open = 0, Custom_Name = '' WHERE Custom_No = 5", "2"},
        {"field renamed (add)", "add", "UPDATE HR_Custom_Main SET Custom_Name = 'Boot' WHERE Custom_No = 5", "2,5 Boot"},
        {"field opened (edit)", "update", "UPDATE HR_Custom_Main SET Be_Open = 1, Custom_Name = 'Badge' WHERE Custom_No = 9",
         "2,5,9 Badge"},
    };
    db::Connection other;
    other.open(db->connectionText());
    const qint64 ann = id("HR_Personnel", "Per_Name", "Ann");
    const QString annAsStored = "120|Sales|" + deptId("Sales") + "|L-1|42|stale|0";
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        HR_Employee_A_U e;
        e.Text_Add_Up->setText(k.mode);
        if (QString(k.mode) == "update") {
            e.Text_ID->setText(QString::number(ann));
            fill(e, "Ann", "120", "L-1", "42");
            e.Label5->setText("Sales");
            // Holds Ann as stored; the fill after it is the operator's edit. The save compares the
            // held values with the database, so the order of these steps matters.
            e.Hold_Shown_Row();
            fill(e, "Ann", "120", "L-2", "43");
        } else {
            fill(e, "Dan", "55", "L-2", "43");
            pick(e, "u002u000u000u000u");
        }
        // Only the statements on HR_Personnel have a placeholder, so the ID is bound just for
        // them.
        other.execute(k.meanwhile, QString(k.meanwhile).contains('?') ? QVariantList{ann} : QVariantList{});
        const QString stored = column("SELECT Per_Name || ':' || Custom_2 || ':' || Be_Power FROM HR_Personnel ORDER BY ID");
        prompts.clear();
        // QDialog::Rejected is 0, which is also the result of a new dialog. Starting from -1 lets
        // the test tell a dialog that was closed from one that stayed open.
        e.setResult(-1);
        e.Toolbar1_ButtonClick(2);
        EXPECT_EQ(prompts.messages(), QStringList{db::changedRowText()});
        EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
        EXPECT_EQ(column("SELECT Per_Name || ':' || Custom_2 || ':' || Be_Power FROM HR_Personnel ORDER BY ID"), stored);
        if (k.slotsShown) {
            EXPECT_NE(e.result(), QDialog::Rejected);
            QStringList open;
            for (int i = 0; i < HR_Employee_A_U::kSlots; ++i)
                if (e.Slot_Open[i] && !e.Text1[i]->isHidden())
                    open << QString::number(i + 1) + (i >= 4 && e.Label1[i]->text() != "Shoe" ? " " + e.Label1[i]->text() : "");
            EXPECT_EQ(open.join(","), k.slotsShown);
            // The boxes keep what the operator typed; the department stays chosen.
            EXPECT_EQ(e.Text1[1]->text(), "L-2");
            EXPECT_EQ(e.Label5->text(), QString(k.mode) == "add" ? "Works" : "Sales");
        } else {
            EXPECT_EQ(e.result(), QDialog::Rejected);
        }
        // Undoes the case, so the next one starts with Locker and Shoe open, field 9 closed and
        // Ann not deleted.
        other.execute("UPDATE HR_Personnel SET Custom_2 = 'L-1', Be_Power = 0 WHERE ID = ?", {ann});
        other.execute("UPDATE HR_Custom_Main SET Be_Open = 1, Custom_Name = 'Shoe' WHERE Custom_No = 5");
        other.execute("UPDATE HR_Custom_Main SET Be_Open = 0, Custom_Name = 'Empty9' WHERE Custom_No = 9");
    }
    // "stale" in the closed field 9 is still there. A save that went through would have emptied
    // it, so no refused save has reached her row.
    EXPECT_EQ(person("Ann"), annAsStored);
}

// The refusals of a save over what another station changed, in both languages, as the operator
// sees them (pictures under Xvfb with TESSALY_SHOT_DIR).
TEST_P(EmployeeTest, TheEditorsRefusalsInBothLanguages)
{
    // Indexed by Language_No, 0 for Chinese and 1 for English. The texts are written out here
    // rather than taken from db::changedRowText(), so a change of wording is noticed.
    const char* const changed[2] = {"其他工作站已修改或删除了这条记录,本次未保存。请重新打开后再试!",
                                    "Another station changed or deleted this record after it was shown here. Nothing "
                                    "was saved: please open it again and retry."};
    const qint64 ann = id("HR_Personnel", "Per_Name", "Ann");
    for (int language : {0, 1}) {
        SCOPED_TRACE(language);
        core::state().Language_No = language;
        // The round before has closed the field, so it is opened again before the next editor
        // loads its slots.
        openField(5, "Shoe");
        HR_Employee_A_U e;
        e.Text_Add_Up->setText("update");
        e.Text_ID->setText(QString::number(ann));
        fill(e, "Ann", "120", "L-1", "42");
        e.Label5->setText("Sales");
        e.Hold_Shown_Row();
        c().execute("UPDATE HR_Custom_Main SET Be_Open = 0, Custom_Name = '' WHERE Custom_No = 5");
        prompts.clear();
        // The editor has loaded Shoe as open and it has been closed since, so this save is refused
        // for the fields although Ann's row is unchanged.
        e.Save();
        EXPECT_EQ(prompts.messages(), QStringList{changed[language]});
        tessaly::testing::Message_Shot(prompts.last().text, prompts.last().icon, prompts.last().buttons,
                                       QString("editor_fields_changed_%1").arg(language));
        // The boxes of the fields open now: Shoe's is gone.
        EXPECT_TRUE(e.Text1[4]->isHidden());
        e.show();
        tessaly::testing::Grab_Shot(e, QString("editor_fields_changed_%1_window").arg(language));
        e.hide();
        c().execute("UPDATE HR_Personnel SET Be_Power = 1 WHERE ID = ?", {ann});
        prompts.clear();
        // The first refusal has already brought the fields up to date, so this one comes from
        // Ann's row, which is now marked deleted.
        e.Save();
        EXPECT_EQ(prompts.messages(), QStringList{changed[language]});
        tessaly::testing::Message_Shot(prompts.last().text, prompts.last().icon, prompts.last().buttons,
                                       QString("editor_row_changed_%1").arg(language));
        // Brings Ann back so that the round in the other language starts from a live employee.
        c().execute("UPDATE HR_Personnel SET Be_Power = 0 WHERE ID = ?", {ann});
    }
}
