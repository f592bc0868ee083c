// The staff import on both engines, over sheets written by openpyxl: headings, the stop row,
// far columns, the staff-number rules, cut texts, unknown departments, department names without
// case and blanks, the mapping refusals, a refused insert rolling the sheet back, a workbook
// replaced during the run, a file that is no workbook, and the register after the window.

#include "app/personnel/dept_tree.h"
#include "app/personnel/hr_employee.h"
#include "app/personnel/hr_employee_load.h"
#include "app/personnel/register_windows.h"
#include "personnel_test_support.h"
#include "tessaly/grid/flex_grid.h"
#include "tests/support/closing_attempts.h"

#include <QCloseEvent>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace tessaly;
using namespace tessaly::personnel;
using tessaly::testing::PersonnelTest;
using tessaly::testing::treeText;
using ui::Answer;

namespace {

// A sheet of the fixtures; the name carries ".xls" when it is one.
QString sheet(const QString& name)
{
    // "heading" becomes heading.xlsx under IMPORT_FIXTURES, while "heading.xls" keeps its own
    // ending, so one helper serves both formats.
    return QStringLiteral(IMPORT_FIXTURES "/") + name + (name.endsWith(".xls") ? QString() : QStringLiteral(".xlsx"));
}

using Mapping = std::vector<std::pair<int, const char*>>; // mapping row (sheet column) -> choice
// Row 1 of the mapping grid stands for sheet column A, so this maps columns A, B and C.
const Mapping kABC = {{1, "Name"}, {2, "Staff No"}, {3, "Dept"}};

// Seeds departments, staff and two open custom fields, then notes the highest IDs. Whatever a case
// stores has a larger ID, which is how stored(), added() and forget() tell imported rows from
// seeded ones.
class ImportTest : public PersonnelTest {
protected:
    void SetUp() override
    {
        // Must come first: it creates the database that c() and the builders below write to.
        PersonnelTest::SetUp();
        // Departments go in before staff, because staff() looks up the Dept_ID by name. Sales has
        // Two_No 1 under One_No 1, so it is a child of Head.
        dept("Head", 1);
        dept("Sales", 1, 1);
        dept("Works", 2);
        // With 1 and 2 in use and 3 free again, the first department an import adds is expected at
        // One_No 3 and the next at 4.
        dept("Old", 3, 0, 0, 0, 1); // deleted: its One_No is free
        // The number is also the column: field 2 is stored in Custom_2 and field 5 in Custom_5.
        // The other eighteen fields stay closed.
        openField(2, "Locker");
        openField(5, "Shoe");
        staff("Ann", 120, "Sales");
        staff("Bob", 7, "Works");
        staff("Cid", 33, "Works", 1); // deleted: his number is free again
        // Taken after the last seed; a row seeded later would count as imported and be deleted by
        // forget().
        lastStaff = maxId("HR_Personnel");
        lastDept = maxId("HR_Dept");
    }
    qint64 maxId(const QString& table) { return c().query("SELECT MAX(ID) AS M FROM " + table).number("M"); }
    // Forgets what a case stored.
    void forget()
    {
        // Employees refer to departments through Dept_ID, so they go first and no employee is left
        // pointing at a deleted row.
        c().execute("DELETE FROM HR_Personnel WHERE ID > ?", {lastStaff});
        c().execute("DELETE FROM HR_Dept WHERE ID > ?", {lastDept});
    }
    void map(HR_Employee_Load& w, const Mapping& m)
    {
        // Clears all 23 column rows, A to W, since a window used for several runs would otherwise
        // keep choices of the previous mapping.
        for (int r = 1; r <= 23; ++r) w.Grid1->setText(r, 2, QString());
        for (const auto& [row, choice] : m) w.Grid1->setText(row, 2, QString::fromUtf8(choice));
    }
    // One run of the Import button; the faults listed in Grid2.
    QStringList run(HR_Employee_Load& w, const QString& path, const Mapping& m)
    {
        // Answers must be queued before this call, because the click carries the import through to
        // its end, questions included. Row 0 of Grid2 is its heading, so faults are read from row
        // 1.
        w.Text1->setText(path);
        map(w, m);
        w.Command1_Click();
        QStringList faults;
        for (int r = 1; r < w.Grid2->rows(); ++r) faults << w.Grid2->text(r, 1);
        return faults;
    }
    // The employees a case stored: name|code|Dept_Name|name of the Dept_ID row|Custom_2|Custom_5.
    QString stored()
    {
        // The name copied into the employee and the name reached through Dept_ID are both
        // selected, so a mismatch between them shows. The LEFT JOIN keeps an employee whose
        // Dept_ID matches no department, and NULL fields become empty texts, as in
        // "Dan|301|Sales|Sales||".
        const db::Recordset rs = c().query(
            "SELECT p.Per_Name, p.Per_Code, p.Dept_Name, d.Dept_Name, p.Custom_2, p.Custom_5 FROM HR_Personnel p "
            "LEFT JOIN HR_Dept d ON d.ID = p.Dept_ID WHERE p.ID > ? ORDER BY p.ID",
            {lastStaff});
        QStringList out;
        for (int r = 0; r < rs.recordCount(); ++r) {
            QStringList v;
            for (int k = 0; k < rs.fieldCount(); ++k) v << rs.row(r).at(k).toString();
            out << v.join("|");
        }
        return out.join(";");
    }
    // Departments a case added: name:One_No:Two_No:Dept_Level.
    QString added()
    {
        return column("SELECT Dept_Name || ':' || One_No || ':' || Two_No || ':' || Dept_Level FROM HR_Dept "
                      "WHERE ID > ? ORDER BY ID",
                      {lastDept});
    }
    int questions() const
    {
        // Only texts with this prefix count, as prompts.shown also holds the other messages. Plant
        // stands on two rows of unknown_depts and Depot on one, yet one question is expected for
        // the whole sheet.
        int n = 0;
        for (const auto& s : prompts.shown)
            if (s.text.startsWith("No [Dept.] [")) ++n;
        return n;
    }

    qint64 lastStaff = 0, lastDept = 0;
};

// Runs each TEST_P of this suite once per engine, so SQL written in a test has to suit both or
// branch on GetParam().
INSTANTIATE_TEST_SUITE_P(Engines, ImportTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

QString line(int row, const char* what) { return QString("In Excel file %1 line, %2").arg(row).arg(what); }
const char* kRange = "[staff No.] is too big or too small!";
const char* kNotNumber = "[staff No] must be input!";
// The fault stands on the earlier line and names the later one. Three equal numbers give same(1,
// 3) and same(2, 3): both name the last line, and 1 with 2 is not listed.
QString same(int row, int later) { return QString("In Excel file %1 line, [staff No.] is the same as %2 line!").arg(row).arg(later); }
const QString kFailed = "Import unsuccessfully!";
QString done(int n) { return QString("Import successfully! Imported [ %1 ] staff info!").arg(n); }

// One sheet with its mapping and queued answers, followed by what the run must leave behind: the
// last message, the fault list, and the new rows in the text forms of stored() and added().
struct SheetCase {
    const char* name;
    const char* file;
    Mapping mapping;
    // Queued in this order before the run; empty for sheets that raise no question.
    std::vector<Answer> answers;
    QString lastMessage;
    // Compared as a whole with Grid2, so the order of the faults counts too.
    QStringList faults;
    QString stored;
    QString added;
    int questions;
};

// The lengths expected after cutting: 30 characters for a name, 50 for a custom field. These
// constants must stay above kSheets, which copies them while the file's objects are initialised in
// order.
const QString A30(30, 'A');
const QString L50(50, 'L');

const SheetCase kSheets[] = {
    {"Heading", "heading", kABC, {}, done(2), {}, "Dan|301|Sales|Sales||;Eve|302|Works|Works||", "", 0},
    {"HeadingXls", "heading.xls", kABC, {}, done(2), {}, "Dan|301|Sales|Sales||;Eve|302|Works|Works||", "", 0},
    {"EmptyFirstRow", "empty_first", kABC, {}, "Import unsuccessfully, valid data is zero ", {}, "", "", 0},
    {"StopsAtEmptyRow", "stop_row", kABC, {}, done(1), {}, "Dan|301|Sales|Sales||", "", 0},
    {"ColumnsQAndW", "far_columns", {{17, "Name"}, {23, "Staff No"}, {1, "Dept"}}, {}, done(2), {},
     "Fay|303|Works|Works||;Gil|304|Sales|Sales||", "", 0},
    {"BadNumbers", "numbers_bad", kABC, {}, kFailed,
     {line(2, kRange), line(3, kRange), line(4, kRange), line(5, kRange), line(6, kNotNumber), line(7, kNotNumber),
      line(8, kNotNumber), line(9, kNotNumber), line(10, kRange), same(2, 3), same(4, 5)},
     "", "", 0},
    {"GoodNumbers", "numbers_good", kABC, {}, done(6), {},
     "P1|999999999|Sales|Sales||;P2|12|Sales|Sales||;P3|14|Sales|Sales||;P4|42|Sales|Sales||;P5|33|Sales|Sales||;"
     "P6|1000|Sales|Sales||",
     "", 0},
    {"EqualNumbers", "same_numbers", kABC, {}, kFailed, {same(1, 3), same(2, 3)}, "", "", 0},
    {"CutTexts", "long_texts", {{1, "Name"}, {2, "Staff No"}, {3, "Dept"}, {4, "Locker"}, {5, "Shoe"}}, {}, done(2), {},
     A30 + "|601|Works|Works|" + L50 + "|shoe-9;Short|602|Works|Works|L-2|shoe-8", "", 0},
    {"UnknownDeptsAdded", "unknown_depts", kABC, {Answer::Ok}, done(4), {},
     "Gus|401|Plant|Plant||;Hal|402|Depot|Depot||;Ida|403|Plant|Plant||;Jan|404|Sales|Sales||", "Plant:3:0:1,Depot:4:0:1", 1},
    {"UnknownDeptsRefused", "unknown_depts", kABC, {Answer::Cancel}, kFailed,
     {line(1, "[dept.] don't exist into data!"), line(2, "[dept.] don't exist into data!"),
      line(3, "[dept.] don't exist into data!")},
     "", "", 1},
    {"DeptWithoutCaseAndBlanks", "dept_case", kABC, {}, done(2), {}, "Jo|501|Sales|Sales||;Kim|502|Sales|Sales||", "", 0},
};

TEST_P(ImportTest, SheetsGiveTheirFaultsOrTheirEmployees)
{
    // One window serves all sheets, so anything a run leaves in it would disturb the next case.
    HR_Employee_Load w;
    for (const SheetCase& k : kSheets) {
        SCOPED_TRACE(k.name);
        prompts.clear();
        for (Answer a : k.answers) prompts.answer(a);
        EXPECT_EQ(run(w, sheet(k.file), k.mapping), k.faults);
        // value() returns an empty text when there is no message, so such a case fails the
        // comparison instead of indexing an empty list.
        EXPECT_EQ(prompts.messages().value(prompts.messages().size() - 1), k.lastMessage);
        EXPECT_EQ(stored(), k.stored);
        EXPECT_EQ(added(), k.added);
        EXPECT_EQ(questions(), k.questions);
        EXPECT_TRUE(w.isEnabled());
        EXPECT_FALSE(w.Bar1->isVisible());
        // Several sheets store number 301, and a leftover employee would make the next one fail as
        // already in the database. A leftover Plant would also suppress the question that
        // UnknownDeptsRefused expects.
        forget();
    }
}

TEST_P(ImportTest, MappingRefusals)
{
    HR_Employee_Load w;
    // "Empty7" exists as a custom field but is closed, and it is refused just like the unknown
    // "Bogus". Repeats are refused for fixed and custom fields alike, however far apart the
    // columns are.
    const std::pair<Mapping, QString> cases[] = {
        {{{1, "Staff No"}, {2, "Dept"}}, "Import unsuccessfully: Corresponding Imported Info has not [ Name ] info!"},
        {{{1, "Name"}, {2, "Dept"}}, "Import unsuccessfully: Corresponding Imported Info has not [ Staff No ] info!"},
        {{{1, "Name"}, {2, "Staff No"}}, "Import unsuccessfully: Corresponding Imported Info has not [ Dept ] info!"},
        {{{1, "Name"}, {2, "Staff No"}, {3, "Dept"}, {4, "Bogus"}}, "Import unsuccessfully: Info [ Bogus ] invalid!"},
        {{{1, "Name"}, {2, "Staff No"}, {3, "Dept"}, {4, "Empty7"}}, "Import unsuccessfully: Info [ Empty7 ] invalid!"},
        {{{1, "Name"}, {2, "Staff No"}, {3, "Dept"}, {9, "Name"}}, "Import unsuccessfully: Info [ Name ] repeated!"},
        {{{2, "Staff No"}, {3, "Locker"}, {5, "Dept"}, {20, "Locker"}, {21, "Name"}},
         "Import unsuccessfully: Info [ Locker ] repeated!"},
    };
    prompts.clear();
    // A path of blanks counts as no path, even with a valid mapping.
    run(w, "  ", kABC);
    EXPECT_EQ(prompts.messages(), QStringList{"Please select Excel file!"});
    for (const auto& [mapping, text] : cases) {
        prompts.clear();
        run(w, sheet("heading"), mapping);
        // The whole list is compared, so a refusal must show this one box and no closing failure
        // message after it.
        EXPECT_EQ(prompts.messages(), QStringList{text});
        EXPECT_EQ(prompts.last().icon, ui::Icon::Warning);
    }
    EXPECT_EQ(stored(), "");
}

TEST_P(ImportTest, WindowOffersTheOpenFieldsAndBrowsesBothKinds)
{
    HR_Employee_Load w;
    EXPECT_EQ(w.windowTitle(), "Import Staff Info");
    // One heading row plus the 23 sheet columns A to W.
    EXPECT_EQ(w.Grid1->rows(), 24);
    EXPECT_EQ(w.Grid1->text(1, 1), "A");
    EXPECT_EQ(w.Grid1->text(23, 1), "W");
    // The combo has an extra empty entry for a column that is not imported; Choices holds the real
    // names only. Locker and Shoe appear because SetUp() opened them before the window was built.
    EXPECT_EQ(w.Grid1->data().column(2).comboItems, (QStringList{"", "Name", "Staff No", "Dept", "Locker", "Shoe"}));
    EXPECT_EQ(w.Choices, (QStringList{"Name", "Staff No", "Dept", "Locker", "Shoe"}));
    EXPECT_EQ(w.Grid1->activeRow(), 1);
    EXPECT_EQ(w.Grid1->activeCol(), 2);
    EXPECT_EQ(w.Grid2->text(0, 1), "Imported Result");
    prompts.answerFile(sheet("heading"));
    w.Command3_Click();
    EXPECT_EQ(w.Text1->text(), sheet("heading"));
    EXPECT_TRUE(prompts.last().text.contains("*.xls") && prompts.last().text.contains("*.xlsx"));
}

// A field mapped in the first run and not in the second: the second writes nothing into it.
TEST_P(ImportTest, AFieldUnmappedInASecondRunIsNotWritten)
{
    HR_Employee_Load w;
    run(w, sheet("long_texts"), {{1, "Name"}, {2, "Staff No"}, {3, "Dept"}, {4, "Locker"}, {5, "Shoe"}});
    // The same window is used on purpose, and only Shoe is dropped from the mapping, so a Custom_5
    // value on Jo or Kim could only be left over from the first run.
    run(w, sheet("dept_case"), {{1, "Name"}, {2, "Staff No"}, {3, "Dept"}, {4, "Locker"}});
    EXPECT_EQ(column("SELECT Per_Name FROM HR_Personnel WHERE ID > ? AND Custom_5 IS NULL ORDER BY ID", {lastStaff}), "Jo,Kim");
    // Two employees from each run, since Locker is mapped in both.
    EXPECT_EQ(column("SELECT COUNT(*) FROM HR_Personnel WHERE ID > ? AND Custom_2 IS NOT NULL", {lastStaff}), "4");
}

TEST_P(ImportTest, ARefusedInsertLeavesNoEmployeeOfTheSheet)
{
    // SQLite takes the trigger body inline, while PostgreSQL needs a function. That function must
    // return NEW, because a BEFORE trigger returning NULL would silently skip the other rows.
    if (GetParam() == db::Engine::Sqlite) {
        c().execute("CREATE TRIGGER refuse_eve BEFORE INSERT ON HR_Personnel WHEN NEW.Per_Name = 'Eve' "
                    "BEGIN SELECT RAISE(ABORT, 'Eve is refused'); END");
    } else {
        c().execute("CREATE FUNCTION refuse_eve() RETURNS trigger AS $$ BEGIN IF NEW.per_name = 'Eve' THEN "
                    "RAISE EXCEPTION 'Eve is refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
        c().execute("CREATE TRIGGER refuse_eve BEFORE INSERT ON HR_Personnel FOR EACH ROW EXECUTE FUNCTION refuse_eve()");
    }
    HR_Employee_Load w;
    prompts.clear();
    EXPECT_EQ(run(w, sheet("heading"), kABC), QStringList{});
    // Dan stands before Eve in the sheet and is accepted by the trigger, so an empty result shows
    // that his insert was rolled back with hers.
    EXPECT_EQ(stored(), "");
    // An ASSERT, because the next line indexes the first message.
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_TRUE(prompts.messages()[0].contains("Eve is refused")) << prompts.messages()[0].toStdString();
    EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
    EXPECT_TRUE(w.isEnabled());
}

// The question stays open while the file is replaced: the rows checked are the rows stored.
class ReplacingPrompts : public ui::ScriptedPrompts {
public:
    QString path, replacement;
    ui::Answer doMessage(const QString& text, ui::Icon icon, ui::Buttons buttons, QWidget* parent,
                         const QString& title) override
    {
        if (text.startsWith("No [Dept.]")) {
            // QFile::copy() does not overwrite an existing file, so the old workbook has to be
            // removed first.
            QFile::remove(path);
            QFile::copy(replacement, path);
        }
        return ui::ScriptedPrompts::doMessage(text, icon, buttons, parent, title);
    }
};

TEST_P(ImportTest, AWorkbookReplacedDuringTheQuestionStoresTheCheckedRows)
{
    QTemporaryDir dir;
    ReplacingPrompts replacing;
    // Puts this object in place of the fixture's prompts until the test ends, so messages are read
    // from it and not from prompts.
    ui::ScopedPrompts use(replacing);
    replacing.path = dir.path() + "/staff.xlsx";
    // A sheet full of faults: reading the file again after the question would fill the fault list
    // or change the stored names.
    replacing.replacement = sheet("numbers_bad");
    QFile::copy(sheet("unknown_depts"), replacing.path);
    HR_Employee_Load w;
    EXPECT_EQ(run(w, replacing.path, kABC), QStringList{});
    EXPECT_EQ(replacing.messages().last(), done(4));
    EXPECT_EQ(column("SELECT Per_Name FROM HR_Personnel WHERE ID > ? ORDER BY ID", {lastStaff}), "Gus,Hal,Ida,Jan");
}

// While the unknown-department question is up the operator tries every way of closing the
// import window: Escape (on the window and on the mapping grid), close() and the window manager's
// close request. The window stays, disabled, and the import runs to its end.
class ClosingPrompts : public ui::ScriptedPrompts {
public:
    // Not owned; must be set before the import starts, as doMessage() dereferences it.
    HR_Employee_Load* window = nullptr;
    // -1 means the question never came up, so the test's checks for 0 fail in that case as well.
    int closed = -1, enabled = -1;
    Answer doMessage(const QString& text, ui::Icon icon, ui::Buttons buttons, QWidget* parent,
                     const QString& title) override
    {
        if (text.startsWith("No [Dept.]")) {
            HR_Employee_Load& w = *window;
            // Runs before the base class answers, thus while the import is still waiting inside
            // its question.
            const auto a = tessaly::testing::tryEveryWayOfClosing(w, w.Grid1);
            closed = a.closed;
            enabled = a.enabled;
        }
        return ui::ScriptedPrompts::doMessage(text, icon, buttons, parent, title);
    }
};

TEST_P(ImportTest, ClosingIsRefusedWhileTheImportRuns)
{
    ClosingPrompts closing;
    ui::ScopedPrompts use(closing);
    HR_Employee_Load w;
    closing.window = &w;
    w.show();
    w.Text1->setText(sheet("unknown_depts"));
    map(w, kABC);
    // A real click on the shown window instead of run(), so the import starts the way an operator
    // starts it.
    QTest::mouseClick(w.Command1, Qt::LeftButton);
    EXPECT_EQ(closing.closed, 0);
    EXPECT_EQ(closing.enabled, 0);
    EXPECT_EQ(closing.messages().last(), done(4));
    EXPECT_EQ(column("SELECT Per_Name FROM HR_Personnel WHERE ID > ? ORDER BY ID", {lastStaff}), "Gus,Hal,Ida,Jan");
    EXPECT_TRUE(w.isVisible() && w.isEnabled());
    // The refusal holds only during the import: afterwards the same Escape key closes the window.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

TEST_P(ImportTest, AFileThatIsNoWorkbookGivesACriticalBoxAndTheWindowGoesOn)
{
    QTemporaryDir dir;
    const QString junk = dir.path() + "/staff.xls";
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Name,Staff No,Dept\nDan,301,Sales\n");
    // Closing flushes the text to disk before the import opens the file.
    f.close();
    HR_Employee_Load w;
    prompts.clear();
    run(w, junk, kABC);
    // Two boxes are expected in order: the critical one with the reader's error, then the usual
    // failure message.
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[0].icon, ui::Icon::Critical);
    EXPECT_TRUE(prompts.shown[0].text.contains("is no workbook")) << prompts.shown[0].text.toStdString();
    EXPECT_EQ(prompts.shown[1].text, kFailed);
    EXPECT_TRUE(w.isEnabled());
    // The same window then imports a good sheet, which shows that the failed run left it usable.
    run(w, sheet("heading"), kABC);
    EXPECT_EQ(prompts.messages().last(), done(2));
}

// Chinese texts of the window and the run.
TEST_P(ImportTest, ChineseTexts)
{
    // Set before the window is built, so that its title and headings come out in Chinese. SetUp()
    // had chosen 1, the English texts.
    core::state().Language_No = 0;
    HR_Employee_Load w;
    EXPECT_EQ(w.windowTitle(), "导入员工信息");
    EXPECT_EQ(w.Grid1->text(0, 2), "对应导入的信息");
    prompts.clear();
    prompts.answer(Answer::Ok);
    const QStringList faults = run(w, sheet("faults"), {{1, "姓名"}, {2, "工号"}, {3, "部门"}});
    EXPECT_EQ(faults, (QStringList{"Excel文件第2行的 [ 姓名 ] 信息不能为空!", "Excel文件第3行的 [ 工号 ] 信息不是数字!",
                                   "Excel文件第4行的 [ 工号 ] 已存在数据库!", "Excel文件第5行的 [ 部门 ] 信息不能为空!",
                                   "Excel文件第6行的 [ 工号 ] 信息太大或太小!", "Excel文件第7行的 [ 工号 ] 信息和第8行相同!"}));
    EXPECT_EQ(prompts.messages().last(), "导入失败!");
}

// Through the register: the import window set at start-up, and the register reloaded after it.
TEST_P(ImportTest, TheRegisterShowsTheNewStaffAndDepartmentsAfterTheWindow)
{
    Register_Personnel_Windows();
    HR_Employee reg;
    prompts.answer(Answer::Ok);
    // The handler is set before the toolbar click because the import window opens and closes
    // within that click; reject() ends it and lets the register go on.
    prompts.onModal([&](QDialog& d) {
        auto* w = dynamic_cast<HR_Employee_Load*>(&d);
        ASSERT_NE(w, nullptr);
        run(*w, sheet("unknown_depts"), kABC);
        d.reject();
    });
    reg.Toolbar1_ButtonClick(8);
    QStringList names;
    for (int r = 1; r < reg.Grid1->rows(); ++r) names << reg.Grid1->text(r, 2);
    // Cid is missing because he is marked deleted. The four new names must appear without the
    // register being opened again.
    EXPECT_EQ(names.join(","), "Ann,Bob,Gus,Hal,Ida,Jan");
    // Key 3,0,0,0 is Plant, which took the first free One_No.
    EXPECT_NE(Find_Node(*reg.TV_D, Dept_Key(3, 0, 0, 0)), nullptr);
    EXPECT_TRUE(treeText(*reg.TV_D).contains("Plant")) << treeText(*reg.TV_D).toStdString();
    EXPECT_TRUE(treeText(*reg.TV_D).contains("Depot"));
    // The import window is registered for the whole class, so it is removed here to keep it from
    // reaching later tests.
    HR_Employee::Set_Import_Window({});
}

} // namespace
