// The staff picker on both engines: the grid contract with custom columns, the find with the
// operator's wildcards, the tick handling, the host options and the operator's departments.

#include "app/personnel/dept_tree.h"
#include "app/personnel/staff_picker.h"
#include "personnel_test_support.h"
#include "tessaly/grid/flex_grid.h"
#include "tests/app/core/input_events.h"
#include "platform/db/write_lock.h"
#include "tests/support/message_shot.h"
#include "tests/support/screen_shots.h"

using namespace tessaly;
using namespace tessaly::personnel;
using tessaly::testing::PersonnelTest;

namespace {

// Every test gets the same small company, written to the engine under test. The staff are chosen
// so that plausible mistakes show in the lists: a deleted employee, a quote, a percent sign, an
// underscore and the digits 12 in both names and staff numbers.
class PickerTest : public PersonnelTest {
protected:
    void SetUp() override
    {
        PersonnelTest::SetUp();
        fill();
    }
    // Kept apart from SetUp because the test with the changed departments empties both tables and
    // calls it again for each case. The numbers after a department's name are its place in the
    // tree: Sales East at 1, 1, 1 lies below Sales at 1, 1, which lies below Head at 1.
    void fill()
    {
        dept("Head", 1);
        dept("Sales", 1, 1);
        dept("Sales East", 1, 1, 1);
        dept("Works", 2);
        struct Person {
            const char* name;
            int code;
            const char* dept;
            int deleted;
        };
        // "12" sits in Ann's, Bob's and Dee's numbers but in Room12 Cleaner's name, so a find must
        // look at both. "Gone 12" matches by name and by number and is deleted; it may not turn up
        // in any list. The order here is the order the lists are expected in.
        const Person people[] = {
            {"Ann", 120, "Sales", 0},      {"Bob", 3124, "Works", 0},      {"Room12 Cleaner", 7, "Sales East", 0},
            {"Cid", 1, "Works", 0},        {"O'Neil", 55, "Head", 0},      {"Half 50%", 56, "Sales East", 0},
            {"Under_score", 57, "Works", 0}, {"Gone 12", 12, "Works", 1}, {"Dee", 1212, "Head", 0},
        };
        for (const Person& p : people) staff(p.name, p.code, p.dept, p.deleted);
    }
    // Data rows as "name" joined by ",".
    static QString names(const Staff_Picker& p)
    {
        // The name column is asked for rather than fixed, because it moves one to the left when a
        // host leaves out the tick column. Row 0 is the heading, so an empty list gives "".
        QStringList out;
        for (int r = 1; r < p.Grid1->rows(); ++r) out << p.Grid1->text(r, p.Col_Name());
        return out.join(",");
    }
    // One character per data row, so "01000000" means eight rows with the second ticked. The tick
    // is read from column 2, which holds only for pickers that have the tick column. An empty tick
    // adds nothing and makes the string shorter.
    static QString ticks(const Staff_Picker& p)
    {
        QString out;
        for (int r = 1; r < p.Grid1->rows(); ++r) out += p.Grid1->text(r, 2);
        return out;
    }
    // Starts at column 1, the employee's ID, and keeps empty cells, so trailing bars count the
    // blank columns at the end.
    static QString row(const Staff_Picker& p, int r)
    {
        QStringList out;
        for (int k = 1; k < p.Grid1->cols(); ++k) out << p.Grid1->text(r, k);
        return out.join("|");
    }
    // The answer has to be queued before Find_Staff asks for it. No value stands for Cancel, which
    // differs from an empty or blank text.
    void find(Staff_Picker& p, const std::optional<QString>& text)
    {
        prompts.answerInput(text);
        p.Find_Staff();
    }
};

// Each TEST_P below runs once per engine with the same expectations, so a find that ignored case
// on one engine only would fail here.
INSTANTIATE_TEST_SUITE_P(Engines, PickerTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

} // namespace

TEST_P(PickerTest, GridContractWithOpenCustomFieldsInSlotOrder)
{
    // The slots are opened as 7, 3, 11 and the headings are expected as 3, 7, 11, so the order of
    // opening must not matter. The blanks around Locker are gone in the heading.
    openField(7, " Locker ");
    openField(3, "Blood Type");
    openField(11, ""); // a field without a name still gets its column
    // Slot 11 stays NULL, so that Ann's row also shows a NULL custom value as an empty cell.
    c().execute("UPDATE HR_Personnel SET Custom_3 = 'A+', Custom_7 = 'L-9', Custom_11 = NULL WHERE Per_Name = 'Ann'");
    // A NULL department must not drop Cid from the list; his row just ends in four empty cells,
    // the department and the three custom fields.
    c().execute("UPDATE HR_Personnel SET Dept_Name = NULL WHERE Per_Name = 'Cid'");
    Staff_Picker p;
    p.Load();
    const auto& g = *p.Grid1;
    // Nine is the leading column 0, the five columns ID, tick, name, number and department, and
    // one for each of the three open fields.
    ASSERT_EQ(g.cols(), 9);
    QStringList headings;
    for (int k = 1; k < g.cols(); ++k) headings << g.text(0, k);
    EXPECT_EQ(headings.join("|"), "|Select|Name|Staff No|Dept|Blood Type|Locker|");
    // The ID column is there for the code to read and is hidden from the operator by its zero
    // width.
    EXPECT_EQ(g.columnWidth(1), 0);
    EXPECT_EQ(g.data().column(2).type, grid::CellType::CheckBox);
    EXPECT_TRUE(g.isReadOnly());
    EXPECT_EQ(names(p), "Ann,Bob,Room12 Cleaner,Cid,O'Neil,Half 50%,Under_score,Dee"); // ID order, live only
    EXPECT_EQ(row(p, 1), QString("%1|0|Ann|120|Sales|A+|L-9|").arg(id("HR_Personnel", "Per_Name", "Ann")));
    EXPECT_EQ(row(p, 4), QString("%1|0|Cid|1||||").arg(id("HR_Personnel", "Per_Name", "Cid")));
    EXPECT_TRUE(p.isEnabled());
    EXPECT_TRUE(g.redraw());

    // Closing the fields brings the grid back to its six columns at the next fill.
    c().execute("UPDATE HR_Custom_Main SET Be_Open = 0");
    // Language 0 is Chinese. The headings are written anew by each fill, so the change shows after
    // the next Refresh_G.
    core::state().Language_No = 0;
    p.Refresh_G({});
    ASSERT_EQ(g.cols(), 6);
    EXPECT_EQ(g.text(0, 2) + g.text(0, 3) + g.text(0, 4) + g.text(0, 5), "选定姓名工号部门");

    // The register's layout has no tick column.
    Staff_Picker_Options o;
    // Without the tick column everything after the ID moves one to the left. The six columns are
    // then column 0, ID, name, number, department and the one open field.
    o.tickColumn = false;
    Staff_Picker reg(o);
    openField(3, "Blood Type");
    reg.Refresh_G({});
    ASSERT_EQ(reg.Grid1->cols(), 6);
    EXPECT_EQ(row(reg, 1), QString("%1|Ann|120|Sales|A+").arg(id("HR_Personnel", "Per_Name", "Ann")));
}

TEST_P(PickerTest, FindMatchesNameOrStaffNumberWithTheOperatorsWildcards)
{
    // Added after the fixture's staff, so it comes last in ID order. Its number 58 also keeps it
    // out of the "5__" case, which needs three characters.
    staff("C:\\Temp", 58, "Works");
    Staff_Picker p;
    p.Load();
    struct Case {
        std::optional<QString> text;
        const char* names;
    };
    // The typed text is looked for anywhere in the name or number. "_____r" needs an r with at
    // least five characters before it: the last r of Room12 Cleaner and the second r of
    // Under_score qualify, the first r of either does not. "3_4" misses 3124 because two digits
    // stand between the 3 and the 4. " 12" would fit the deleted "Gone 12", so its empty result
    // also shows that deleted staff stay out.
    const Case cases[] = {
        {QString("12"), "Ann,Bob,Room12 Cleaner,Dee"},
        {QString("o'n"), "O'Neil"},          // a quote is an ordinary character, case ignored
        {QString("%"), "Ann,Bob,Room12 Cleaner,Cid,O'Neil,Half 50%,Under_score,Dee,C:\\Temp"}, // any text
        {QString("r_OM"), "Room12 Cleaner"}, // _ stands for one character
        {QString("_____r"), "Room12 Cleaner,Under_score"},
        {QString("Un%re"), "Under_score"},
        {QString("5__"), "Half 50%"},        // staff numbers 55..58 have no third character
        {QString("3_24"), "Bob"},            // 3124, as the staff number's text
        {QString("3_4"), ""},
        {QString("ROOM"), "Room12 Cleaner"},
        {QString("\\"), "C:\\Temp"},        // a backslash is an ordinary character
        {QString(":\\t"), "C:\\Temp"},
        {QString("\\%"), "C:\\Temp"},
        {QString(" 12"), ""},                // taken as typed, blanks included
        {QString("   "), ""},                // blank: nothing happens (the list stays empty)
        {std::nullopt, ""},                  // cancel: nothing happens
    };
    // All cases share one picker, and each starts from the list the last one left. The blank and
    // the cancelled find expect "" only because " 12" before them emptied the list, so keep those
    // three at the end and in this order.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text.value_or("<cancel>").toStdString());
        find(p, k.text);
        EXPECT_EQ(names(p), k.names);
        EXPECT_FALSE(prompts.last().icon == ui::Icon::Critical);
    }
    EXPECT_EQ(prompts.shown.front().text, "Please input staff name/No:");
    EXPECT_EQ(prompts.shown.front().title, "Please input staff name/No:");
}

TEST_P(PickerTest, TicksFlipOncePerClickAndFillsResetThemToThePreset)
{
    Staff_Picker p;
    p.Load();
    EXPECT_EQ(ticks(p), "00000000");
    p.Grid1->userClick(2, 3); // a click on the name column
    EXPECT_EQ(ticks(p), "01000000");
    // A click anywhere in a row selects it whole, from column 0 to the last column.
    EXPECT_EQ(p.Grid1->selection(), (grid::CellRange{2, 0, 2, p.Grid1->cols() - 1}));
    // A check box cell could flip itself and be flipped again by the picker's click handling. Two
    // flips would leave "01000000" standing, so the zeros prove there was just one.
    p.Grid1->userClick(2, 2); // on the check box: still one flip
    EXPECT_EQ(ticks(p), "00000000");
    p.Grid1->userClick(0, 3); // the heading row: nothing
    EXPECT_EQ(ticks(p), "00000000");
    // Row 5 is ticked before row 3 on purpose: Picked is expected in grid order, so Room12 Cleaner
    // from row 3 comes first and O'Neil second.
    p.Grid1->userClick(5, 1);
    p.Grid1->setText(3, 2, "");
    p.Grid1->userClick(3, 4); // an empty tick becomes "1"
    EXPECT_EQ(ticks(p), "00101000");
    ASSERT_EQ(p.Picked().size(), 2u);
    EXPECT_EQ(p.Picked()[0].name, "Room12 Cleaner");
    EXPECT_EQ(p.Picked()[1].id, id("HR_Personnel", "Per_Name", "O'Neil"));
    EXPECT_EQ(p.Picked()[1].code, "55");
    EXPECT_EQ(p.Picked()[1].dept, "Head");

    // With the default options button 11 ticks all and 12 clears all. The result tells the host
    // whether the picker took the button; 7 is not one of its own here, so the call returns false.
    EXPECT_TRUE(p.Toolbar_Button(11));
    EXPECT_EQ(ticks(p), "11111111");
    // Everything was ticked before, so the four zeros can only come from the new fill: ticks are
    // not carried over, even for employees listed both times.
    find(p, QString("12")); // a new list carries the preset
    EXPECT_EQ(ticks(p), "0000");
    EXPECT_TRUE(p.Toolbar_Button(11));
    find(p, QString("  ")); // a blank find leaves list and ticks alone
    EXPECT_EQ(ticks(p), "1111");
    EXPECT_TRUE(p.Toolbar_Button(12));
    EXPECT_EQ(ticks(p), "0000");
    EXPECT_FALSE(p.Toolbar_Button(7));

    Staff_Picker_Options o;
    // The preset is the text put into the tick cell of each filled row, so "1" lists everybody
    // already picked.
    o.tickPreset = "1";
    Staff_Picker schedule(o);
    schedule.Load();
    EXPECT_EQ(ticks(schedule), "11111111");
}

TEST_P(PickerTest, AGradeOneOperatorListsOnlyGrantedDepartments)
{
    // Two granted departments, both below Head, which itself is left out. This separates seeing a
    // node from being allowed to list its staff.
    grantedOperator("sales", {"Sales", "Sales East"});
    logIn("sales");
    Staff_Picker p;
    p.Load();
    // Head appears because the granted departments hang below it, while Works is missing
    // altogether. A node's key spells its place in groups of three digits between u's, so Sales
    // East at 1, 1, 1 is u001u001u001u000u, and the company is a bare u.
    EXPECT_EQ(tessaly::testing::treeText(*p.TV_D), "Acme Works(u)\n"
                                                   "  Head(u001u000u000u000u)\n"
                                                   "    Sales(u001u001u000u000u)\n"
                                                   "      Sales East(u001u001u001u000u)");
    EXPECT_EQ(names(p), "Ann,Room12 Cleaner,Half 50%");
    // The grant also limits a find: Bob (3124) and Dee (1212) match "12" but work in Works and
    // Head.
    find(p, QString("12"));
    EXPECT_EQ(names(p), "Ann,Room12 Cleaner");
    p.NodeClick(Find_Node(*p.TV_D, "u001u001u001u000u"));
    EXPECT_EQ(names(p), "Room12 Cleaner,Half 50%");
    // Clicking Head lists the granted departments below it and leaves out O'Neil and Dee, who
    // belong to Head directly.
    p.NodeClick(Find_Node(*p.TV_D, "u001u000u000u000u")); // Head itself is not granted
    EXPECT_EQ(names(p), "Ann,Room12 Cleaner,Half 50%");
    p.NodeClick(Find_Node(*p.TV_D, "u"));
    EXPECT_EQ(names(p), "Ann,Room12 Cleaner,Half 50%");

    // The picker stays open while the operator changes, and its tree is still the limited one. The
    // rights are therefore looked up at each click: the company node now lists all eight,
    // including the staff of Works, which has no node here.
    logIn("Admin");
    p.NodeClick(Find_Node(*p.TV_D, "u001u001u000u000u"));
    EXPECT_EQ(names(p), "Ann,Room12 Cleaner,Half 50%");
    p.NodeClick(Find_Node(*p.TV_D, "u"));
    EXPECT_EQ(names(p), "Ann,Bob,Room12 Cleaner,Cid,O'Neil,Half 50%,Under_score,Dee");
}

TEST_P(PickerTest, AHostFillOfItsOwnReceivesTheConditions)
{
    Staff_Picker_Options o;
    // The host moves the picker's buttons to numbers of its own. Button 12, which clears all ticks
    // by default, now ticks all.
    o.findButton = 7;
    o.findCaptionEnglish = "Search staff";
    o.findPromptEnglish = "Pls input staff name/No:";
    o.tickAllButton = 12;
    o.untickAllButton = 13;
    std::vector<Staff_Condition> seen;
    // With a fill of its own the host only gets the condition, and the picker leaves the grid
    // alone. Load, the node click and the find should each call it once, in that order.
    o.fill = [&](const Staff_Condition& cond) { seen.push_back(cond); };
    Staff_Picker p(o);
    p.Load();
    p.NodeClick(Find_Node(*p.TV_D, "u002u000u000u000u"));
    prompts.answerInput(QString("x'%"));
    EXPECT_TRUE(p.Toolbar_Button(7));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0].isEmpty()); // grade 0: every live employee
    EXPECT_FALSE(seen[1].isEmpty());
    // The text is wrapped in percent signs, so x'% becomes %x'%%, passed once for the name and
    // once for the staff number. It travels as a parameter and never inside the SQL, which is why
    // the quote needs no special care.
    EXPECT_EQ(seen[2].params, (QVariantList{"%x'%%", "%x'%%"}));
    EXPECT_FALSE(seen[2].sql.contains("x'"));
    EXPECT_EQ(prompts.last().text, "Pls input staff name/No:");
    EXPECT_EQ(p.Grid1->rows(), 1); // the picker filled nothing itself
    EXPECT_EQ(p.Button_Caption(7), "Search staff");
    EXPECT_EQ(p.Button_Caption(12), "All");
    EXPECT_EQ(p.Button_Caption(13), "Cancel");
    // A button that is not the picker's own has no caption, so a host can tell it must supply one.
    EXPECT_EQ(p.Button_Caption(6), "");
    // Captions follow the language at the time of the call. The options replaced only the English
    // texts, so the Chinese ones are the picker's defaults.
    core::state().Language_No = 0;
    EXPECT_EQ(p.Button_Caption(7), "查找员工");
    EXPECT_EQ(p.Button_Caption(12), "全选");
    prompts.answerInput(QString("Ann"));
    p.Find_Staff();
    EXPECT_EQ(prompts.last().text, "请输入要查找的员工姓名或工号:");
}

TEST_P(PickerTest, AFailingFillReportsAndLeavesTheWindowUsable)
{
    QWidget host;
    Staff_Picker* p = new Staff_Picker({}, &host);
    // With the table renamed the query itself fails, whatever the condition.
    c().execute("ALTER TABLE HR_Personnel RENAME TO HR_Personnel_Away");
    p->Refresh_G({});
    EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
    // A fill that fails must not leave the window disabled or the grid's drawing switched off, or
    // the operator would be stuck after the message. The list is left with just its heading.
    EXPECT_TRUE(host.isEnabled());
    EXPECT_TRUE(p->Grid1->redraw());
    EXPECT_EQ(p->Grid1->rows(), 1);
}

TEST_P(PickerTest, KeysInTheTreeListEachDepartmentAndKeysInTheGridSelectWithoutTicking)
{
    QWidget host;
    host.resize(700, 400);
    auto* p = new Staff_Picker({}, &host);
    p->setGeometry(0, 0, 700, 400);
    p->Load();
    tessaly::testing::showForInput(host);
    p->TV_D->setFocus();
    struct Step {
        Qt::Key key;
        const char* node;
        const char* names;
    };
    // The steps build on each other. Head starts closed, so the second Down goes past Sales to
    // Works; only after Right has opened Head does Down reach Sales. A department's list includes
    // the staff of those below it, so Head also shows Ann from Sales.
    const Step steps[] = {
        {Qt::Key_Down, "Head", "Ann,Room12 Cleaner,O'Neil,Half 50%,Dee"},
        {Qt::Key_Down, "Works", "Bob,Cid,Under_score"},
        {Qt::Key_Up, "Head", "Ann,Room12 Cleaner,O'Neil,Half 50%,Dee"},
        {Qt::Key_Right, "Head", "Ann,Room12 Cleaner,O'Neil,Half 50%,Dee"}, // opens the node only
        {Qt::Key_Down, "Sales", "Ann,Room12 Cleaner,Half 50%"},
        {Qt::Key_Home, "Acme Works", "Ann,Bob,Room12 Cleaner,Cid,O'Neil,Half 50%,Under_score,Dee"},
    };
    for (const Step& k : steps) {
        SCOPED_TRACE(k.node);
        QTest::keyClick(p->TV_D, k.key);
        ASSERT_NE(p->TV_D->currentItem(), nullptr);
        EXPECT_EQ(p->TV_D->currentItem()->text(0), k.node);
        EXPECT_EQ(names(*p), k.names);
        EXPECT_TRUE(p->TV_D->hasFocus()); // the fill gave the focus back: the next key goes on
    }

    // A click ticks; keys move the selection whole and leave the ticks alone.
    tessaly::testing::clickCell(*p->Grid1, 2, 3);
    EXPECT_EQ(ticks(*p), "01000000");
    tessaly::testing::gridKey(*p->Grid1, Qt::Key_Down);
    tessaly::testing::gridKey(*p->Grid1, Qt::Key_Down);
    EXPECT_EQ(ticks(*p), "01000000");
    // From the clicked row 2 two Downs lead to row 4. The selected row and the ticked row are
    // separate things.
    EXPECT_EQ(p->Selected_Row(), 4);
    EXPECT_EQ(p->Grid1->selection(), (grid::CellRange{4, 0, 4, p->Grid1->cols() - 1}));
}

// The schedule window's picker (every listed employee ticked) shows its tree; then another station
// changes the department "Sales" (Head > Sales > Sales East) and the operator clicks its node.
// A node whose department is no longer live at its place under its text lists nobody, says so
// and shows the tree as stored now; a change beside it lists the subtree as stored now. The cases
// alternate between the languages (pictures under Xvfb with TESSALY_SHOT_DIR).
TEST_P(PickerTest, AClickedNodeWhoseDepartmentAnotherStationChangedListsNobodyAndTheTreeReloads)
{
    struct Change {
        const char* how;
        std::vector<const char*> theirs;
        const char* names; // nullptr: refused, nobody listed
    };
    // The refused cases each break one part of what identifies a node: its text, its being live,
    // its row or its place. "Deleted and added again" restores name and place with a new row, and
    // must still be refused. After the swap the old row is live at its place but is now called
    // Works.
    const Change changes[] = {
        {"renamed", {"UPDATE HR_Dept SET Dept_Name = 'Sales old' WHERE Dept_Name = 'Sales'"}, nullptr},
        {"deleted", {"UPDATE HR_Dept SET Be_Power = 1 WHERE Dept_Name IN ('Sales East', 'Sales')"}, nullptr},
        {"deleted and added again",
         {"UPDATE HR_Dept SET Be_Power = 1 WHERE Dept_Name = 'Sales'",
          "INSERT INTO HR_Dept (Dept_Name, One_No, Two_No, Dept_Level, Be_Power) VALUES ('Sales', 1, 1, 2, 0)"},
         nullptr},
        {"swapped names with Works",
         {"UPDATE HR_Dept SET Dept_Name = 'x' WHERE Dept_Name = 'Sales'",
          "UPDATE HR_Dept SET Dept_Name = 'Sales' WHERE Dept_Name = 'Works'",
          "UPDATE HR_Dept SET Dept_Name = 'Works' WHERE Dept_Name = 'x'"},
         nullptr},
        {"moved", {"UPDATE HR_Dept SET Two_No = 5 WHERE Dept_Name = 'Sales'",
                   "UPDATE HR_Dept SET Two_No = 5 WHERE Dept_Name = 'Sales East'"},
         nullptr},
        {"a department added below it",
         {"INSERT INTO HR_Dept (Dept_Name, One_No, Two_No, Three_No, Dept_Level, Be_Power) "
          "VALUES ('Sales West', 1, 1, 2, 3, 0)",
          "INSERT INTO HR_Personnel (Dept_ID, Dept_Name, Per_Name, Per_Code, Be_Power) "
          "SELECT ID, Dept_Name, 'Wes', 900, 0 FROM HR_Dept WHERE Dept_Name = 'Sales West'"},
         "Ann,Room12 Cleaner,Half 50%,Wes"},
        {"another department renamed", {"UPDATE HR_Dept SET Dept_Name = 'Plant' WHERE Dept_Name = 'Works'"},
         "Ann,Room12 Cleaner,Half 50%"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.how);
        // The case's index decides the language: 0, renamed, runs in Chinese, 1 in English, and so
        // on by turns.
        const int language = static_cast<int>(&change - changes) % 2;
        core::state().Language_No = language;
        // The changes of the case before are still stored, so both tables are emptied and filled
        // afresh.
        for (const char* table : {"HR_Personnel", "HR_Dept"}) c().execute(QString("DELETE FROM ") + table);
        fill();
        QWidget host;
        host.resize(700, 400);
        Staff_Picker_Options o;
        o.tickPreset = "1";
        auto* p = new Staff_Picker(o, &host);
        p->setGeometry(0, 0, 700, 400);
        p->Load();
        // Sales lies below Head, which starts closed, and a mouse click needs a visible node.
        p->TV_D->expandAll();
        tessaly::testing::showForInput(host);
        // The tree's text and the node are taken before the other station's changes, as the
        // operator sees them. The node is not used after the click, since a refused click loads
        // the tree anew.
        const QString shown = tessaly::testing::treeText(*p->TV_D);
        QTreeWidgetItem* sales = Find_Node(*p->TV_D, "u001u001u000u000u");
        ASSERT_NE(sales, nullptr);

        // The fixture's own connection is the other station.
        for (const char* sql : change.theirs) c().execute(sql);
        // Leaves only what the click itself brings up for the checks below.
        prompts.clear();
        tessaly::testing::clickNode(*p->TV_D, sales);

        EXPECT_EQ(names(*p), change.names ? change.names : "");
        // With the preset "1" the picked staff must equal the data rows: four with Wes, three
        // without him, none after a refusal.
        EXPECT_EQ(p->Picked().size(), static_cast<size_t>(p->Grid1->rows() - 1)); // every listed one ticked
        if (change.names) {
            EXPECT_TRUE(prompts.shown.empty());
            // An accepted click does not reload the tree. Wes is listed although Sales West has no
            // node yet, and Works keeps its old name on screen.
            EXPECT_EQ(tessaly::testing::treeText(*p->TV_D), shown);
        } else {
            EXPECT_EQ(prompts.messages(), QStringList{db::changedRowText()});
            EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
            // The tree as stored now, its company node current.
            QTreeWidget now;
            // A second tree loaded from the same tables gives the expected text, so no case has to
            // spell out its own tree.
            Load_Dept_Tree(now, true);
            EXPECT_EQ(tessaly::testing::treeText(*p->TV_D), tessaly::testing::treeText(now));
            EXPECT_EQ(Node_Key(p->TV_D->currentItem()), "u");
            // Index and language make the picture names unique, for example
            // picker_node_changed_1_1 for the deleted department.
            const QString name = QString("picker_node_changed_%1_%2").arg(static_cast<int>(&change - changes)).arg(language);
            tessaly::testing::Grab_Shot(host, name);
            tessaly::testing::Message_Shot(prompts.last().text, prompts.last().icon, prompts.last().buttons, name + "_box");
        }
        EXPECT_TRUE(host.isEnabled());
    }
}

// The tick functions work on a bare grid without a picker or a database, so this is a plain TEST
// and runs once.
TEST(TickColumn, WorksOnAnyGridWithATickInColumnTwo)
{
    grid::FlexGrid g;
    g.setCols(4);
    g.setRows(1);
    // With only the heading row there is nothing to tick. Both calls must leave the grid as it is
    // and add no row.
    Toggle_Tick(g); // heading row
    Tick_All(g);    // no data rows
    EXPECT_EQ(g.rows(), 1);
    // The values start at column 1, so the second one lands in the tick column 2.
    g.addRow({"7", "0", "x"});
    g.addRow({"8", "1", "y"});
    // Toggle_Tick goes by the active row; that the active cell is in column 3 makes no difference.
    g.setActiveCell(2, 3);
    Toggle_Tick(g);
    EXPECT_EQ(g.text(2, 2), "0");
    Tick_All(g);
    EXPECT_EQ(g.text(1, 2) + g.text(2, 2), "11");
    Untick_All(g);
    EXPECT_EQ(g.text(1, 2) + g.text(2, 2), "00");
}
