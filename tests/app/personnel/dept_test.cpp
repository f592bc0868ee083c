// The department tree and the department window on both engines: position codes, refusals,
// renames with the employees' copies, soft deletion, the company name, pruning by rights, the
// node acted on being the one the tree shows selected, and Enter writing nothing.

#include "app/core/window_helpers.h"
#include "app/personnel/dept_tree.h"
#include "app/personnel/hr_dept.h"
#include "personnel_test_support.h"
#include "tests/app/core/input_events.h"
#include "tests/support/message_shot.h"
#include "tests/support/screen_shots.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace tessaly;
using namespace tessaly::personnel;
using tessaly::testing::PersonnelTest;
using tessaly::testing::treeText;
using ui::Icon;

// A key is u, then the four codes padded to three digits, each closed by another u. The level
// counts the non-zero codes, and the parent comes from zeroing the deepest one: u001u012u345u999u
// is level 4 under u001u012u345u000u. A level-1 key has the bare "u" as parent, not a key of four
// zeros.
TEST(DeptKey, WritesAndReadsPositions)
{
    struct Case {
        Dept_Codes codes;
        const char* key;
        int level;
        const char* parent;
    };
    const Case cases[] = {
        {{2, 1, 0, 0}, "u002u001u000u000u", 2, "u002u000u000u000u"},
        {{7, 0, 0, 0}, "u007u000u000u000u", 1, "u"},
        {{1, 12, 345, 999}, "u001u012u345u999u", 4, "u001u012u345u000u"},
        {{3, 4, 5, 0}, "u003u004u005u000u", 3, "u003u004u000u000u"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Dept_Key(k.codes), k.key);
        EXPECT_EQ(Key_Codes(k.key), k.codes);
        EXPECT_EQ(Key_Level(k.key), k.level);
        EXPECT_EQ(Parent_Key(k.key), k.parent);
    }
    // The root has no codes in its key, so it reads back as level 0 and four zeros.
    EXPECT_EQ(Key_Level("u"), 0);
    EXPECT_EQ(Key_Codes("u"), (Dept_Codes{0, 0, 0, 0}));
}

namespace {

// Seeds one small tree for the tests: Head (1) with Sales, Sales East, its A and B, and Sales West
// below it, and Works (2) without children. The keys written out in the tests depend on these
// codes, so changing a seed means changing the keys as well.
class DeptTest : public PersonnelTest {
protected:
    void SetUp() override
    {
        PersonnelTest::SetUp();
        // After the name come the four position codes and then the deleted flag; codes left out
        // are zero, so this is a level-1 department.
        dept("Head", 1);
        dept("Works", 2);
        dept("Sales", 1, 1);
        dept("Sales East", 1, 1, 1);
        dept("Sales East A", 1, 1, 1, 1);
        dept("Sales East B", 1, 1, 1, 2);
        dept("Sales West", 1, 1, 2);
        // Deleted but still holding code 3, which makes 4 the next level-1 code.
        dept("Old", 3, 0, 0, 0, 1);
    }
    // Selects the node of the department (or the root) as a click would.
    void select(HR_Dept& w, const QString& key)
    {
        QTreeWidgetItem* n = Find_Node(*w.TV_D, key);
        // A fatal assertion in a helper leaves only the helper: if the node is missing, the test
        // is marked failed but its body runs on with the previous selection.
        ASSERT_NE(n, nullptr) << key.toStdString();
        w.TV_D_NodeClick(n);
    }
    // Gives the stored row as "one two three four level deleted", so Sales East reads "1 1 1 0 3
    // 0". Deleted rows are found too, because the query does not filter on Be_Power; with
    // duplicate names the lowest ID wins, and an unknown name gives "none".
    QString codesOf(const QString& name)
    {
        const db::Recordset rs = c().query(
            "SELECT One_No, Two_No, Three_No, Four_No, Dept_Level, Be_Power FROM HR_Dept WHERE Dept_Name = ? ORDER BY ID",
            {name});
        if (rs.isEmpty()) return "none";
        QStringList v;
        for (int k = 0; k < 6; ++k) v << rs.row(0).at(k).toString();
        return v.join(" ");
    }
};

// Runs the DeptTest cases once on SQLite and once on PostgreSQL, so the expected values must hold
// on both.
INSTANTIATE_TEST_SUITE_P(Engines, DeptTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

} // namespace

TEST_P(DeptTest, AddGivesTheNextCodeAfterTheHighestEverUsed)
{
    HR_Dept w;
    struct Case {
        const char* selected; // key of the node clicked before the add
        const char* name;
        const char* codes;    // one two three four level deleted
        const char* key;
    };
    // The cases share one window and database and build on each other: Works One A needs the Works
    // One added just before it, and Spaced gets 5 because Plant took 4. Sales North becomes 3
    // since its siblings East and West hold 1 and 2.
    const Case cases[] = {
        {"u", "Plant", "4 0 0 0 1 0", "u004u000u000u000u"},            // 3 is deleted and not reused
        {"u002u000u000u000u", "Works One", "2 1 0 0 2 0", "u002u001u000u000u"},
        {"u002u001u000u000u", "Works One A", "2 1 1 0 3 0", "u002u001u001u000u"},
        {"u001u001u000u000u", "Sales North", "1 1 3 0 3 0", "u001u001u003u000u"},
        {"u001u001u001u000u", "Sales East C", "1 1 1 3 4 0", "u001u001u001u003u"},
        {"u", "  Spaced  ", "5 0 0 0 1 0", "u005u000u000u000u"},        // stored as typed
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Needed in each round, since an add leaves the root selected and the next one would
        // otherwise land on level 1.
        select(w, k.selected);
        prompts.clear();
        prompts.answerInput(QString(k.name));
        w.Toolbar1_ButtonClick(2);
        // messages() leaves out the input box, which shown keeps as its first entry.
        EXPECT_EQ(prompts.messages(), QStringList{"Operation done!"});
        EXPECT_EQ(prompts.shown.front().text, "Pls input dept. name:");
        EXPECT_EQ(prompts.shown.front().title, "Pls input dept. name:");
        EXPECT_EQ(codesOf(k.name), k.codes);
        ASSERT_NE(Find_Node(*w.TV_D, k.key), nullptr);
        EXPECT_EQ(Find_Node(*w.TV_D, k.key)->text(0), k.name);
        EXPECT_EQ(w.Text3->text(), "u"); // the selection returns to the root
    }
    // Deleting the newest level-1 department and adding again never reuses its code.
    select(w, "u005u000u000u000u");
    prompts.clear();
    // No answer is scripted for the confirmation, and the delete goes through, so an unscripted
    // question counts as agreed to.
    w.Toolbar1_ButtonClick(4);
    EXPECT_EQ(codesOf("  Spaced  "), "5 0 0 0 1 1");
    prompts.answerInput(QString("Again"));
    w.Toolbar1_ButtonClick(2);
    // Level 1 also proves that the delete put the selection back on the root; code 5 stays taken
    // by the deleted row, hence 6.
    EXPECT_EQ(codesOf("Again"), "6 0 0 0 1 0");
}

TEST_P(DeptTest, ANameLongerThanItsFieldIsRefusedByTheFieldsCaptionInTheOperatorsLanguage)
{
    // The limit counts characters, not bytes: this character takes three bytes in UTF-8, so the
    // name is 120 bytes long while the message speaks of 30 characters.
    const QString name = QString(40, QChar(0x90E8)); // 40 characters, 10 more than Dept_Name holds
    struct Case {
        int language;
        int button; // 2 add, 3 rename
        const char* text;
    };
    const Case cases[] = {
        {0, 2, "部门名称最多 30 个字符。"},
        {1, 2, "The department name may hold at most 30 characters."},
        {0, 3, "部门名称最多 30 个字符。"},
        {1, 3, "The department name may hold at most 30 characters."},
    };
    // Ann holds a copy of the name Sales, so the rename cases would show up in HR_Personnel if the
    // refusal came too late.
    staff("Ann", 1, "Sales");
    const QString before = column("SELECT Dept_Name FROM HR_Dept ORDER BY ID");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        core::state().Language_No = k.language;
        HR_Dept w;
        // An add can start from the root, but a rename needs a real department: on the root it
        // asks nothing and no prompt would be shown.
        select(w, k.button == 2 ? "u" : "u001u001u000u000u");
        prompts.clear();
        prompts.answerInput(name);
        w.Toolbar1_ButtonClick(k.button);
        // The input box and the refusal, nothing more; asserted because last() is read next.
        ASSERT_EQ(prompts.shown.size(), 2u);
        EXPECT_EQ(prompts.last().text, QString::fromUtf8(k.text));
        EXPECT_EQ(prompts.last().icon, Icon::Critical);
        // Button and language go into the picture's name, for example dept-name-too-long-2-0, so
        // the four cases do not overwrite one another.
        tessaly::testing::Message_Shot(prompts.last().text, prompts.last().icon, prompts.last().buttons,
                                       QString("dept-name-too-long-%1-%2").arg(k.button).arg(k.language));
    }
    EXPECT_EQ(column("SELECT Dept_Name FROM HR_Dept ORDER BY ID"), before);
    EXPECT_EQ(column("SELECT Dept_Name FROM HR_Personnel ORDER BY ID"), "Sales"); // nor the staff's copy
}

TEST_P(DeptTest, AddRefusesWithItsWarningsAndWritesNothing)
{
    HR_Dept w;
    struct Case {
        const char* selected;
        std::optional<QString> answer;
        const char* warning;
    };
    // No answer and a blank one get the same warning. " sales " collides with Sales, so names are
    // compared without outer spaces and without regard to case, although an accepted name is
    // stored with its spaces.
    const Case cases[] = {
        {"u", std::nullopt, "Append unsuccessfully: please input dept. name!"},
        {"u", QString("   "), "Append unsuccessfully: please input dept. name!"},
        {"u", QString(" sales "), "Append unsuccessfully: the dept. is existent, pls input others!"},
        // Under level 4 the name is asked and tested first.
        {"u001u001u001u001u", QString("Head"), "Append unsuccessfully: the dept. is existent, pls input others!"},
        {"u001u001u001u001u", QString("Deeper"), "Append unsuccessfully: dept. is as much as four layers!"},
    };
    const QString before = column("SELECT Dept_Name FROM HR_Dept ORDER BY ID");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.warning);
        select(w, k.selected);
        prompts.clear();
        prompts.answerInput(k.answer);
        w.Toolbar1_ButtonClick(2);
        // Exactly the question and the warning: a third prompt would mean that the add went on
        // after refusing.
        ASSERT_EQ(prompts.shown.size(), 2u);
        EXPECT_EQ(prompts.shown[0].kind, ui::ScriptedPrompts::Kind::Input);
        EXPECT_EQ(prompts.shown[1].text, k.warning);
        EXPECT_EQ(prompts.shown[1].icon, Icon::Warning);
    }
    EXPECT_EQ(column("SELECT Dept_Name FROM HR_Dept ORDER BY ID"), before);
}

// A key has three digits per code, so 999 is the highest that fits; 1000 would widen the key and
// break its fixed layout.
TEST_P(DeptTest, CodesThatWouldNotFitTheKeyAreRefused)
{
    // With 999 in use level 1 is full, even though 4 to 998 are free: the next code follows the
    // highest one and gaps are not filled. Under Works, 998 leaves room for one more.
    dept("Last", 999);
    dept("Sub Last", 2, 998);
    HR_Dept w;
    select(w, "u");
    prompts.answerInput(QString("Overflow"));
    w.Toolbar1_ButtonClick(2);
    EXPECT_EQ(prompts.messages(), QStringList{"Append unsuccessfully: no more dept. codes at this level (at most 999)!"});
    // The refusal comes before the insert, so no row exists under the new name.
    EXPECT_EQ(codesOf("Overflow"), "none");
    // One code left under Works: it is given, and the next add is refused.
    select(w, "u002u000u000u000u");
    prompts.clear();
    prompts.answerInput(QString("Sub Final"));
    w.Toolbar1_ButtonClick(2);
    EXPECT_EQ(codesOf("Sub Final"), "2 999 0 0 2 0");
    // The successful add moved the selection to the root, which is full as well; without selecting
    // Works again the refusal would prove nothing about its own children.
    select(w, "u002u000u000u000u");
    prompts.clear();
    prompts.answerInput(QString("Sub Over"));
    w.Toolbar1_ButtonClick(2);
    EXPECT_EQ(codesOf("Sub Over"), "none");
    EXPECT_EQ(prompts.last().icon, Icon::Warning);
}

// Employees carry their department's name as text, so a rename has to change HR_Dept and the
// matching HR_Personnel rows together. The position codes stay, which keeps the department's key
// and its place in the tree.
TEST_P(DeptTest, RenameCarriesTheLiveEmployeesCopies)
{
    staff("Ann", 1, "Sales East");
    staff("Bob", 2, "Sales East");
    staff("Cid", 3, "Sales East", 1); // deleted: keeps the old name
    staff("Dan", 4, "Sales West");
    HR_Dept w;
    select(w, "u001u001u001u000u");
    prompts.answerInput(QString("East Coast"));
    w.Toolbar1_ButtonClick(3);
    EXPECT_EQ(prompts.shown[0].text, "Dept.  [ Sales East ] change to:");
    EXPECT_EQ(prompts.shown[0].title, "pls input modified dept. name:");
    EXPECT_EQ(prompts.messages(), QStringList{"Operation done!"});
    // Rows come in ID order: Ann and Bob follow the rename, Cid is deleted and keeps the old name,
    // and Dan belongs to another department.
    EXPECT_EQ(column("SELECT Dept_Name FROM HR_Personnel ORDER BY ID"), "East Coast,East Coast,Sales East,Sales West");
    EXPECT_EQ(codesOf("East Coast"), "1 1 1 0 3 0");
    EXPECT_EQ(Find_Node(*w.TV_D, "u001u001u001u000u")->text(0), "East Coast");

    // Its own unchanged name passes; another department's name or a blank one is refused.
    struct Case {
        std::optional<QString> answer;
        const char* message;
    };
    // None of these answers changes what is stored, so all four start from East Coast. The
    // duplicate test must skip the department's own row, or the first case would be refused; "
    // head " matches Head despite its case and spaces.
    const Case cases[] = {
        {QString("East Coast"), "Operation done!"},
        {QString(" head "), "Modify unsuccessfully: the dept. is existent, pls input others!"},
        {QString("  "), "Modify unsuccessfully: pls input modified dept!"},
        {std::nullopt, "Modify unsuccessfully: pls input modified dept!"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.message);
        select(w, "u001u001u001u000u");
        prompts.clear();
        prompts.answerInput(k.answer);
        w.Toolbar1_ButtonClick(3);
        EXPECT_EQ(prompts.messages(), QStringList{k.message});
    }
    EXPECT_EQ(codesOf("East Coast"), "1 1 1 0 3 0");
    // The root cannot be renamed: nothing is asked.
    select(w, "u");
    prompts.clear();
    w.Toolbar1_ButtonClick(3);
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_P(DeptTest, RenameIsOneTransaction)
{
    // Gives the rename an employee row to carry along, so that it has work to do in both tables.
    staff("Ann", 1, "Sales West");
    HR_Dept w;
    select(w, "u001u001u002u000u");
    // The employees' update fails: the department keeps its name too.
    c().execute("ALTER TABLE HR_Personnel RENAME TO HR_Personnel_Away");
    // With HR_Personnel out of the way the employees' half of the rename cannot succeed, and
    // whatever was done to HR_Dept must be rolled back.
    prompts.answerInput(QString("West Coast"));
    w.Toolbar1_ButtonClick(3);
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.last().icon, Icon::Critical);
    // codesOf reads HR_Dept alone, so it still works while the employee table is renamed. The old
    // name present and the new one absent shows that no half of the rename remained.
    EXPECT_EQ(codesOf("Sales West"), "1 1 2 0 3 0");
    EXPECT_EQ(codesOf("West Coast"), "none");
}

TEST_P(DeptTest, DeleteRefusesWhileJuniorsOrStaffRemain)
{
    dept("Gone Child", 2, 5, 0, 0, 1); // a deleted child does not block
    staff("Ann", 1, "Sales East A");
    staff("Old Hand", 2, "Works", 1);  // nor does a deleted employee
    HR_Dept w;
    struct Case {
        const char* key;
        const char* name;
        const char* message;
        const char* after; // Be_Power afterwards
    };
    // Head is held back by its live child Sales, Sales East A by Ann. Sales East B has neither
    // children nor staff, and Works has only a deleted child and a deleted employee, so both go
    // through.
    const Case cases[] = {
        {"u001u000u000u000u", "Head",
         "Delete unsuccessfully: the junior dept. is existent yet, pls delete its all junior departments in advance "
         "before deleting!",
         "0"},
        {"u001u001u001u001u", "Sales East A",
         "Delete unsuccessfully: staff are existent yet, pls delete all staff in advance before deleting!", "0"},
        {"u001u001u001u002u", "Sales East B", "Operation done!", "1"},
        {"u002u000u000u000u", "Works", "Operation done!", "1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        select(w, k.key);
        prompts.clear();
        w.Toolbar1_ButtonClick(4);
        // The question comes first even where the delete is then refused, so it is shown[0] in all
        // four cases.
        EXPECT_EQ(prompts.shown[0].text, QString("Are you sure to delete dept [ %1 ] ?").arg(k.name));
        EXPECT_EQ(prompts.shown[0].buttons, ui::Buttons::OkCancel);
        EXPECT_EQ(prompts.messages().last(), k.message);
        // Deletion is soft: the row stays with Be_Power set to 1, and a refused delete leaves it
        // at 0.
        EXPECT_EQ(column("SELECT Be_Power FROM HR_Dept WHERE Dept_Name = ?", {k.name}), k.after);
    }
    // The row is still in the table, but the reloaded tree leaves deleted departments out.
    EXPECT_EQ(Find_Node(*w.TV_D, "u002u000u000u000u"), nullptr);
    // Cancel at the question deletes nothing.
    select(w, "u001u001u002u000u");
    prompts.clear();
    prompts.answer(ui::Answer::Cancel);
    w.Toolbar1_ButtonClick(4);
    // Only the question was shown: cancelling ends the operation without a success or a failure
    // message.
    EXPECT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(column("SELECT Be_Power FROM HR_Dept WHERE Dept_Name = 'Sales West'"), "0");
}

TEST_P(DeptTest, CompanyNameGoesToTheTableTheStateTheRootAndTheMainWindow)
{
    // Stands in for the main window. It is not passed to HR_Dept, so the label has to be found
    // from outside by its object name, and both must be alive when the new name is saved.
    QWidget main;
    auto* line = new QLabel(&main);
    line->setObjectName("Lab_Unit_Name");
    HR_Dept w;
    EXPECT_EQ(w.Text1->text(), "Acme Works");
    EXPECT_EQ(w.TV_D->topLevelItem(0)->text(0), "Acme Works");

    w.Text1->setText("   ");
    w.Command1_Click();
    EXPECT_EQ(prompts.messages(), QStringList{"Please input company name!"});
    // A refused blank does not stay in the box: the stored name is put back.
    EXPECT_EQ(w.Text1->text(), "Acme Works");

    prompts.clear();
    // Outer spaces must survive, since the name is stored as typed, and the apostrophe would end
    // an SQL literal if the name were pasted into the statement.
    w.Text1->setText(" Acme & Sons' ");
    w.Command1_Click();
    EXPECT_EQ(prompts.messages(), QStringList{"OK!"});
    EXPECT_EQ(core::state().Company_Name, " Acme & Sons' ");
    EXPECT_EQ(column("SELECT Unit_Name FROM Sys_Info"), " Acme & Sons' ");
    // The frame is ">>  [ " before and " ] " after the name; the name's own spaces double the gaps
    // inside the brackets.
    EXPECT_EQ(line->text(), ">>  [  Acme & Sons'  ] ");
    EXPECT_EQ(w.TV_D->topLevelItem(0)->text(0), " Acme & Sons' ");
    // Text2 shows the selected node's name, and the selected node here is the company's, so it has
    // to change along with the tree.
    EXPECT_EQ(w.Text2->text(), " Acme & Sons' ");
}

TEST_P(DeptTest, ChineseTexts)
{
    core::state().Language_No = 0;
    HR_Dept w;
    EXPECT_EQ(w.windowTitle(), "部门设置");
    EXPECT_EQ(w.Toolbar1->caption(2), "添加部门");
    EXPECT_FALSE(w.Toolbar1->isButtonVisible(6));
    EXPECT_TRUE(w.Toolbar1->isButtonVisible(4));
    select(w, "u001u001u001u001u");
    // The name must be a free one: the duplicate test runs before the depth test and would answer
    // with a different text.
    prompts.answerInput(QString("Deeper"));
    w.Toolbar1_ButtonClick(2);
    EXPECT_EQ(prompts.shown[0].text, "请输入要添加的部门名称:");
    EXPECT_EQ(prompts.messages(), QStringList{"添加部门失败:部门级别最多只能四级,不能在第四级部门下添加子部门!"});
    select(w, "u002u000u000u000u");
    prompts.clear();
    prompts.answerInput(QString("Works 2"));
    w.Toolbar1_ButtonClick(3);
    EXPECT_EQ(prompts.shown[0].text, "部门 [ Works ] 改名为:");
    EXPECT_EQ(prompts.messages(), QStringList{"操作完成!"});
}

// A grant shows the department and the path up to the company node, but not what lies below it.
// The second argument of Load_Dept_Tree turns this pruning on. The same widget is loaded
// repeatedly, so a load must replace the earlier nodes rather than add to them.
TEST_P(DeptTest, PrunedTreeShowsGrantedDepartmentsAndThoseAboveThem)
{
    QTreeWidget tree;
    // treeText writes one node per line as name and key, indented two spaces per level. Old is
    // absent because it is deleted.
    const char* const all =
        "Acme Works(u)\n"
        "  Head(u001u000u000u000u)\n"
        "    Sales(u001u001u000u000u)\n"
        "      Sales East(u001u001u001u000u)\n"
        "        Sales East A(u001u001u001u001u)\n"
        "        Sales East B(u001u001u001u002u)\n"
        "      Sales West(u001u001u002u000u)\n"
        "  Works(u002u000u000u000u)";
    ASSERT_TRUE(Load_Dept_Tree(tree, true)); // grade 0 sees all
    EXPECT_EQ(treeText(tree), all);
    EXPECT_TRUE(tree.topLevelItem(0)->isExpanded());

    // These calls only create the operators; the rights in force change with logIn below.
    grantedOperator("east", {"Sales East"});
    grantedOperator("nobody", {});
    grantedOperator("two", {"Sales East B", "Works"});
    logIn("east");
    ASSERT_TRUE(Load_Dept_Tree(tree, true));
    // Sales East was granted, yet its children A and B are missing, and so are Sales West and
    // Works.
    EXPECT_EQ(treeText(tree),
              "Acme Works(u)\n"
              "  Head(u001u000u000u000u)\n"
              "    Sales(u001u001u000u000u)\n"
              "      Sales East(u001u001u001u000u)");
    ASSERT_TRUE(Load_Dept_Tree(tree, false)); // without pruning every operator sees all
    EXPECT_EQ(treeText(tree), all);
    logIn("two");
    ASSERT_TRUE(Load_Dept_Tree(tree, true));
    // Here Sales East appears only as the way to the granted Sales East B, so its other child
    // stays hidden.
    EXPECT_EQ(treeText(tree),
              "Acme Works(u)\n"
              "  Head(u001u000u000u000u)\n"
              "    Sales(u001u001u000u000u)\n"
              "      Sales East(u001u001u001u000u)\n"
              "        Sales East B(u001u001u001u002u)\n"
              "  Works(u002u000u000u000u)");
    logIn("nobody");
    ASSERT_TRUE(Load_Dept_Tree(tree, true));
    // The company node is shown even to an operator without a single grant.
    EXPECT_EQ(treeText(tree), "Acme Works(u)");
}

TEST_P(DeptTest, ALoadFailureStopsWhereItHappened)
{
    // Its codes 8 and 1 make the parent key u008u000u000u000u, for which there is no row and so no
    // node to hang it on.
    dept("Stray", 8, 1); // its level-1 department does not exist
    QTreeWidget tree;
    // The failure is both returned and reported, and the message names the department that could
    // not be placed.
    EXPECT_FALSE(Load_Dept_Tree(tree, false));
    EXPECT_EQ(prompts.last().icon, Icon::Critical);
    EXPECT_TRUE(prompts.last().text.contains("Stray"));
    EXPECT_NE(Find_Node(tree, "u002u000u000u000u"), nullptr); // the nodes before it stay
}

// The rename must follow the tree's current item and not the last node clicked, or moving by
// keyboard would make it change a department other than the highlighted one.
TEST_P(DeptTest, RenameActsOnTheNodeTheTreeShowsSelectedHoweverItGotThere)
{
    struct Case {
        const char* name;
        const char* clicked; // node key clicked first, "" for none
        std::vector<int> keys;
        const char* actedOn; // "" for the company node
    };
    // The level-1 nodes start closed, so Down from Head goes to Works; only after Right has opened
    // Head does Down reach Sales. "Keys alone" starts at the company node without a click, so Down
    // lands on Head.
    const Case cases[] = {
        {"Down", "u001u000u000u000u", {Qt::Key_Down}, "Works"},
        {"Up", "u002u000u000u000u", {Qt::Key_Up}, "Head"},
        {"End", "u001u000u000u000u", {Qt::Key_End}, "Works"},
        {"Right opens, Down enters", "u001u000u000u000u", {Qt::Key_Right, Qt::Key_Down}, "Sales"},
        {"A typed first letter", "u", {Qt::Key_W}, "Works"},
        {"Keys alone", "", {Qt::Key_Down}, "Head"},
        {"Home: the company node", "u002u000u000u000u", {Qt::Key_Home}, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh window per case, so that neither the selection nor the opened nodes of the
        // previous case carry over.
        HR_Dept w;
        tessaly::testing::showForInput(w);
        w.TV_D->setFocus();
        if (*k.clicked) tessaly::testing::clickNode(*w.TV_D, Find_Node(*w.TV_D, k.clicked));
        for (int key : k.keys) QTest::keyClick(w.TV_D, static_cast<Qt::Key>(key));
        ASSERT_NE(w.TV_D->currentItem(), nullptr);
        EXPECT_EQ(w.TV_D->currentItem()->text(0), *k.actedOn ? QString(k.actedOn) : QString("Acme Works"));
        EXPECT_TRUE(w.TV_D->currentItem()->isSelected());
        // Text2 and Text3 hold the name and key of the current item, and must keep up with key
        // presses as well as clicks.
        EXPECT_EQ(w.Text2->text(), w.TV_D->currentItem()->text(0));
        EXPECT_EQ(w.Text3->text(), Node_Key(w.TV_D->currentItem()));

        prompts.clear();
        prompts.answerInput(QString("Renamed"));
        // A real mouse click on the toolbar rather than a call to the handler, so focus changes
        // are part of the test.
        tessaly::testing::clickButton(*w.Toolbar1, 3);
        if (*k.actedOn) {
            ASSERT_FALSE(prompts.shown.empty());
            EXPECT_EQ(prompts.shown.front().text, QString("Dept.  [ %1 ] change to:").arg(k.actedOn));
            // column joins all matching rows with commas, so equality with a single ID also proves
            // that just one department was renamed.
            EXPECT_EQ(column("SELECT ID FROM HR_Dept WHERE Dept_Name = 'Renamed'"), QString::number(id("HR_Dept", "Dept_Name", "Renamed")));
            EXPECT_EQ(id("HR_Dept", "Dept_Name", k.actedOn), 0);
            // Puts the name back for the next case, whose window loads the tree anew and finds
            // nodes by their fixed keys.
            c().execute("UPDATE HR_Dept SET Dept_Name = ? WHERE Dept_Name = 'Renamed'", {k.actedOn});
        } else {
            EXPECT_TRUE(prompts.shown.empty()); // the company node is not renamed here
        }
        EXPECT_EQ(id("HR_Dept", "Dept_Name", "Renamed"), 0);
    }
}

TEST_P(DeptTest, EnterInTheTreeWritesNothing)
{
    HR_Dept w;
    tessaly::testing::showForInput(w);
    // In a Qt dialog, Enter presses a default or auto-default button even while another widget has
    // the focus; Command1 would then save whatever stands in Text1.
    for (QPushButton* b : w.findChildren<QPushButton*>()) {
        EXPECT_FALSE(b->isDefault()) << b->objectName().toStdString();
        EXPECT_FALSE(b->autoDefault()) << b->objectName().toStdString();
    }
    // A name typed but never confirmed, then work in the tree ending with Enter.
    w.Text1->setText("TYPO-NAME");
    tessaly::testing::clickNode(*w.TV_D, Find_Node(*w.TV_D, "u002u000u000u000u"));
    prompts.answerInput(QString("Stores"));
    tessaly::testing::clickButton(*w.Toolbar1, 2);
    EXPECT_EQ(prompts.messages(), QStringList{"Operation done!"});
    // Typed again after the add, so that the box is sure to hold an unsaved name when Enter
    // arrives.
    w.Text1->setText("TYPO-NAME");
    // Key_Return is the main key and Key_Enter the one on the keypad; Qt tells them apart, so both
    // are sent to the tree and to the name box.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(w.TV_D, key);
        QTest::keyClick(w.Text1, key);
    }
    // Lets queued events run first, so that a save triggered late would still be caught by the
    // checks.
    QApplication::processEvents();
    EXPECT_EQ(column("SELECT Unit_Name FROM Sys_Info"), "Acme Works");
    EXPECT_EQ(core::state().Company_Name, "Acme Works");
    // Still just the message from the add: Enter brought up no further one, and the window did not
    // close either.
    EXPECT_EQ(prompts.messages(), QStringList{"Operation done!"});
    EXPECT_TRUE(w.isVisible());
    // The button itself still works, by a click.
    QTest::mouseClick(w.Command1, Qt::LeftButton);
    EXPECT_EQ(column("SELECT Unit_Name FROM Sys_Info"), "TYPO-NAME");
}


// The tree was shown before another station deleted or renamed a department: an add under it,
// its rename and its delete are refused as changed, write nothing, and the window shows the tree
// as stored. An orphan would stop every tree load. The cases alternate between the languages
// (pictures under Xvfb with TESSALY_SHOT_DIR).
TEST_P(DeptTest, ADepartmentAnotherStationChangedSinceTheTreeWasShownIsRefused)
{
    struct Case {
        const char* what;
        const char* meanwhile; // on the other station's connection; ? is "Sales West"
        int button;
    };
    const Case cases[] = {
        {"add under it, deleted", "UPDATE HR_Dept SET Be_Power = 1 WHERE Dept_Name = ?", 2},
        {"add under it, renamed", "UPDATE HR_Dept SET Dept_Name = 'West' WHERE Dept_Name = ?", 2},
        {"rename, deleted", "UPDATE HR_Dept SET Be_Power = 1 WHERE Dept_Name = ?", 3},
        {"rename, renamed", "UPDATE HR_Dept SET Dept_Name = 'West' WHERE Dept_Name = ?", 3},
        {"delete, deleted", "UPDATE HR_Dept SET Be_Power = 1 WHERE Dept_Name = ?", 4},
        {"delete, renamed", "UPDATE HR_Dept SET Dept_Name = 'West' WHERE Dept_Name = ?", 4},
    };
    // A second connection to the same database plays the other station, so its changes do not pass
    // through the window under test.
    db::Connection other;
    other.open(db->connectionText());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // k is a reference into the array, so the pointer difference is the case's index: even
        // cases run in language 0 and odd ones in 1. A copy in the loop would break this.
        const int language = static_cast<int>(&k - cases) % 2;
        core::state().Language_No = language;
        // Undoes the previous case, whichever way it ended: renamed to West or marked deleted, the
        // row is again a live Sales West.
        other.execute("UPDATE HR_Dept SET Dept_Name = 'Sales West', Be_Power = 0 WHERE Dept_Name IN ('Sales West', 'West')");
        HR_Dept w;
        // The window must load and select before the other station writes; the other way round it
        // would show the new state and have nothing to refuse.
        select(w, "u001u001u002u000u");
        other.execute(k.meanwhile, {QString("Sales West")});
        // Taken after the other station's change, so any difference later can only come from this
        // window. Name and Be_Power together reveal a rename, a delete and an added row.
        const QString before = column("SELECT Dept_Name || ':' || Be_Power FROM HR_Dept ORDER BY ID");
        prompts.clear();
        // Used by the add and the rename; the delete asks only for confirmation.
        prompts.answerInput(QString("Sales West 2"));
        w.Toolbar1_ButtonClick(k.button);
        EXPECT_EQ(prompts.messages().last(), db::changedRowText());
        EXPECT_EQ(prompts.last().icon, Icon::Critical);
        EXPECT_EQ(column("SELECT Dept_Name || ':' || Be_Power FROM HR_Dept ORDER BY ID"), before);
        // The window shows what is stored; every tree still loads.
        EXPECT_EQ(w.Text3->text(), "u");
        QTreeWidgetItem* node = Find_Node(*w.TV_D, "u001u001u002u000u");
        // A statement that touches Be_Power deleted the department, so its node must be gone;
        // otherwise the node must carry the other station's name, West.
        EXPECT_EQ(node ? node->text(0) : QString("none"), QString(k.meanwhile).contains("Be_Power") ? "none" : "West");
        QTreeWidget tree;
        // A child added below the deleted Sales West would have no parent node and make this load
        // return false.
        EXPECT_TRUE(Load_Dept_Tree(tree, false));
        // Pictures are taken for the rename alone; its two cases differ in language, which gives
        // dept_changed_0 and dept_changed_1.
        if (k.button == 3) {
            const QString name = QString("dept_changed_%1").arg(language);
            w.TV_D->expandAll();
            w.show();
            tessaly::testing::Grab_Shot(w, name);
            tessaly::testing::Message_Shot(prompts.last().text, prompts.last().icon, prompts.last().buttons, name + "_box");
        }
    }
}

