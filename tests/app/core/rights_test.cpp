// Operator rights and department filters on both engines: one table over kinds of operators,
// then tree nodes another station made stale, the live re-reading (by the operator's ID, whatever
// his name), refusals on failure and a large grant.

#include "app/core/rights.h"
#include "core_test_support.h"

using namespace tessaly;
using namespace tessaly::core;
using tessaly::testing::CoreFixture;
using tessaly::testing::TestDatabase;

namespace {

// Checks the operator rights functions against real rows on both engines. SetUp writes operators,
// terminals, menu grants and a small department tree, then opens the main connection; a test picks
// its operator with logIn and calls the functions. Department conditions are judged by the staff
// they let through: node and Dept_Filter give a condition, and staff runs it inside a query on
// HR_Personnel. The rows a test changes and the logged-in operator in state() are the two inputs,
// so a change made after logIn shows whether rights are read anew.
class RightsTest : public ::testing::TestWithParam<db::Engine>, public CoreFixture {
protected:
    // The order matters: grants refer to IDs, which opId, deptId and machId look up by name, so
    // operators, terminals and departments must be stored before the grants on them.
    void SetUp() override
    {
        db = TestDatabase::create(GetParam());
        // "gone" has grade 0 like "super" but is marked deleted, so the tests can tell that
        // deletion outweighs the grade.
        for (const auto& [name, grade, deleted] : std::vector<std::tuple<const char*, int, int>>{
                 {"super", 0, 0}, {"plain", 1, 0}, {"partial", 1, 0}, {"gone", 0, 1}})
            c().execute("INSERT INTO Sys_Operator (Op_Name, Op_Grade, Be_Delete) VALUES (?, ?, ?)", {name, grade, deleted});
        // Terminal 3 has another type than 1 and 2. It is granted to "partial" below, yet the
        // table expects Mach_Power(3, 2) to refuse it.
        for (const auto& [number, type] : std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {3, 1}})
            c().execute("INSERT INTO Mach_Info (Mach_Name, Mach_Type) VALUES (?, ?)", {number, type});
        const qint64 partial = opId("partial");
        // The powers 0, 1 and 2 are stored on purpose: Menu_Power must give back the stored
        // number, while Menu_Hide must hide for 0 and 2 alike.
        for (const auto& [key, power] : std::vector<std::pair<const char*, int>>{{"C_1_5", 1}, {"A_1_1", 0}, {"B_1_1", 2}, {"C_1", 1}})
            c().execute("INSERT INTO Sys_OP_Menu (OP_ID, Menu_Name, Be_Power) VALUES (?, ?, ?)", {partial, key, power});
        // Needs the operator "partial" to exist, since it also writes his department grants.
        fillDepartments();
        for (const auto& [mach, power] : std::vector<std::pair<int, int>>{{1, 1}, {2, 0}, {3, 1}})
            c().execute("INSERT INTO Sys_OP_Mach (OP_ID, Mach_ID, Be_Power) VALUES (?, ?, ?)", {partial, machId(mach), power});
        openMain(*db);
    }
    // The departments with one employee each, and the departments granted to "partial".
    void fillDepartments()
    {
        struct Dept {
            const char* name;
            int level, one, two, three, four, deleted;
        };
        // A department carries the codes of its ancestors and zeros below its own level: "Sales
        // East" is 1/1/1/0 under "Sales" 1/1/0/0. "Gone" is 1/1/2/0, so it lies under "Sales" too
        // but is deleted, and a tree filter has to leave it out.
        const Dept depts[] = {
            {"Head", 1, 1, 0, 0, 0, 0},         {"Sales", 2, 1, 1, 0, 0, 0}, {"Sales East", 3, 1, 1, 1, 0, 0},
            {"Sales East A", 4, 1, 1, 1, 1, 0}, {"Plant", 2, 1, 2, 0, 0, 0}, {"O'Brien's", 1, 2, 0, 0, 0, 0},
            {"Gone", 3, 1, 1, 2, 0, 1},
        };
        for (const Dept& d : depts) {
            c().execute("INSERT INTO HR_Dept (Dept_Name, Dept_Level, One_No, Two_No, Three_No, Four_No, Be_Power) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?)",
                        {d.name, d.level, d.one, d.two, d.three, d.four, d.deleted});
            const qint64 id = deptId(d.name);
            // Be_Power is not set for the employee, so staff(), which asks for 0, relies on the
            // column's default. The employees of "Gone" thus count as present although their
            // department is deleted.
            c().execute("INSERT INTO HR_Personnel (Dept_ID, Dept_Name, Per_Name, Per_Code) VALUES (?, ?, ?, ?)",
                        {id, d.name, QString("staff of ") + d.name, id});
        }
        // The row for "Plant" has power 0 and must count as no grant. "Gone" is granted though
        // deleted, which shows up in the plain filter and in Dept_Power by ID.
        for (const auto& [dept, power] : std::vector<std::pair<const char*, int>>{{"Sales", 1}, {"Sales East A", 1}, {"Plant", 0}, {"Gone", 1}})
            c().execute("INSERT INTO Sys_OP_Department (OP_ID, Department_ID, Be_Power) VALUES (?, ?, ?)",
                        {opId("partial"), deptId(dept), power});
    }
    db::Connection& c() { return db->conn(); }
    qint64 deptId(const QString& name) { return c().query("SELECT ID FROM HR_Dept WHERE Dept_Name = ?", {name}).number("ID"); }
    // The lookup goes by the name stored now: after a rename it finds whichever operator carries
    // the name at that moment.
    qint64 opId(const QString& name) { return c().query("SELECT ID FROM Sys_Operator WHERE Op_Name = ?", {name}).number("ID"); }
    qint64 machId(int number) { return c().query("SELECT ID FROM Mach_Info WHERE Mach_Name = ?", {number}).number("ID"); }
    // Sets just the two state fields without any password or deletion check, which is how the
    // deleted operator "gone" can be logged in here.
    void logIn(const QString& name)
    {
        state().Login_ID = static_cast<qint32>(opId(name));
        state().Login_Name = name;
    }
    // The condition of a tree node showing the department `name`, as stored now, by its ID.
    Dept_Condition node(const QString& name)
    {
        const db::Recordset d = c().query(
            "SELECT ID, One_No, Two_No, Three_No, Four_No FROM HR_Dept WHERE Dept_Name = ? ORDER BY ID", {name});
        const std::array<int, 4> codes{static_cast<int>(d.number("One_No")), static_cast<int>(d.number("Two_No")),
                                       static_cast<int>(d.number("Three_No")), static_cast<int>(d.number("Four_No"))};
        // The ID, codes and text all come from the current row, so such a node is up to date and
        // can be Changed only because its department is deleted.
        return Dept_Tree_Filter("Dept_ID", d.number("ID"), codes, name);
    }
    // The departments whose staff a condition lets through, in ID order, joined by ",".
    QString staff(const Dept_Condition& cond)
    {
        // The 0 belongs to the Be_Power placeholder, which stands before the condition's own
        // placeholders; the parameters must be joined in that same order.
        QVariantList params{0};
        params += cond.params;
        const db::Recordset rs = c().query("SELECT Dept_Name FROM HR_Personnel WHERE Be_Power = ?" + cond.andClause() +
                                               " ORDER BY ID",
                                           params);
        QStringList out;
        for (int r = 0; r < rs.recordCount(); ++r) out << rs.row(r).at(0).toString();
        return out.join(",");
    }
    std::unique_ptr<TestDatabase> db;
};

// Runs each TEST_P of this fixture twice, once per engine, with the engine's name in the test
// name.
INSTANTIATE_TEST_SUITE_P(Engines, RightsTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

// In the order of insertion, as staff() sorts by employee ID. "Gone" is included because an
// unrestricted query looks at the employee's flag, not at the department's.
const char* const kAll = "Head,Sales,Sales East,Sales East A,Plant,O'Brien's,Gone";

} // namespace

// Each right is collected as a string with one digit per question, so a row of the table reads as
// a whole and a mismatch shows which question failed by its position.
TEST_P(RightsTest, EachKindOfOperatorGetsItsRights)
{
    // The last key differs from the first in case only and must give the same power. "ZZ" and the
    // blank key have no grant: for "partial" the digits are 1, 0, 2, 0, 0, 0, 1.
    const QStringList keys = {"C_1_5", "A_1_1", "B_1_1", "F_1_1", "  ", "ZZ", "c_1_5"};
    // The empty name stands for the company node, which every operator of the table may use, even
    // the deleted one. "sales east a" shows that names are matched without regard to case.
    const QStringList names = {"Sales", "Plant", "Head", "", "sales east a", "Nobody"};
    // The same departments by ID as a pruned tree asks (0: the company node; "Gone" is deleted).
    const std::vector<qint64> ids = {deptId("Sales"), deptId("Plant"), deptId("Head"), 0, deptId("Sales East A"),
                                     deptId("Gone")};
    struct Case {
        const char* op;
        const char* menuPower; // per key
        const char* menuHide;
        const char* deptPower; // per name
        const char* deptPowerById;
        const char* filter;
        const char* treeSales;
        const char* mach;       // (1,2) (2,2) (3,2) (99,2) (ID of 1, mode 1) (ID of 2, mode 0)
    };
    // For "super" even what does not exist is allowed: the name "Nobody" and terminal 99 both
    // expect 1. "plain" has no grant rows, so his filter lists nobody rather than everybody.
    const Case cases[] = {
        {"super", "1111111", "0000000", "111111", "111111", kAll, "Sales,Sales East,Sales East A", "111111"},
        {"plain", "0000000", "1111111", "000100", "000100", "", "", "000000"},
        {"partial", "1020001", "0111110", "100110", "100111", "Sales,Sales East A,Gone", "Sales,Sales East A", "100010"},
        {"gone", "0000000", "1111111", "000100", "000100", "", "", "000000"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.op);
        logIn(k.op);
        QString power, hide, dept, deptById, mach;
        for (const QString& key : keys) {
            power += QString::number(Menu_Power(key));
            hide += Menu_Hide(key) ? "1" : "0";
        }
        for (const QString& name : names) dept += QString::number(Dept_Power(name));
        for (qint64 id : ids) deptById += QString::number(Dept_Power(id));
        // Mode 2 is asked with the terminal's number, modes 1 and 0 with the row's ID; the two
        // must not be mixed up, as they need not be equal.
        for (const auto& [t, mode] : std::vector<std::pair<qint64, int>>{
                 {1, 2}, {2, 2}, {3, 2}, {99, 2}, {machId(1), 1}, {machId(2), 0}})
            mach += Mach_Power(static_cast<qint32>(t), mode) ? "1" : "0";
        EXPECT_EQ(power, k.menuPower);
        EXPECT_EQ(hide, k.menuHide);
        EXPECT_EQ(dept, k.deptPower);
        EXPECT_EQ(deptById, k.deptPowerById);
        EXPECT_EQ(mach, k.mach);
        EXPECT_EQ(staff(Dept_Filter("Dept_ID")), k.filter);
        // The tree filter combines the node's subtree with the grants: "partial" loses "Sales
        // East" in the middle, which he was not granted, but keeps "Sales East A" below it.
        EXPECT_EQ(staff(node("Sales")), k.treeSales);
        // A node of a deleted department lists nobody, whatever the grade.
        EXPECT_EQ(node("Gone").kind, Dept_Condition::Kind::Changed);
        EXPECT_EQ(staff(node("Gone")), "");
        // A blank column gives no restriction, a column that is no identifier none at all.
        EXPECT_TRUE(Dept_Filter("  ").isEmpty());
        // The super operator still sees everyone with such a column, the other three nobody.
        EXPECT_EQ(staff(Dept_Filter("Dept_ID; DROP TABLE HR_Dept")), k.op == QString("super") ? kAll : "");
    }
}

// Run as the super operator, so that no grants narrow the lists and what remains is the effect of
// the subtree alone.
TEST_P(RightsTest, TreeFilterTakesTheSubtreeAndNamesAreBoundValues)
{
    logIn("super");
    EXPECT_EQ(staff(node("Sales East")), "Sales East,Sales East A");
    // The codes of "Head" are 1/0/0/0, so everything live with One_No 1 belongs to it; "O'Brien's"
    // has One_No 2 and stays out.
    EXPECT_EQ(staff(node("Head")), "Head,Sales,Sales East,Sales East A,Plant");
    EXPECT_EQ(staff(node("O'Brien's")), "O'Brien's");
    EXPECT_EQ(Dept_Power("O'Brien's"), 1);
    const Dept_Condition cond = node("O'Brien's");
    // The name must travel as a parameter: its apostrophe would end a quoted text if it were put
    // into the SQL.
    EXPECT_FALSE(cond.sql.contains("Brien"));
}

// A tree node shows a department as the tree was filled; another station then changes it. The
// node's department, by its ID, must still be live at the node's place under the node's text, or
// the node lists nobody (Changed), never the whole company nor another department's staff. A
// change elsewhere leaves the node's list as stored now.
TEST_P(RightsTest, ATreeNodeWhoseDepartmentChangedSinceListsNobody)
{
    struct Change {
        const char* how;
        std::vector<const char*> theirs;
        const char* super;   // nullptr: Changed
        const char* partial; // the same for the operator granted Sales and Sales East A
    };
    // The node is always "Sales" at 1/1/0/0. The case-only rename counts as a change, so the
    // node's text is compared exactly, unlike the names given to Dept_Power. A row added again has
    // the old name and place but a new ID, and a swap leaves the ID under the name "Plant"; both
    // must be noticed.
    const Change changes[] = {
        {"renamed", {"UPDATE HR_Dept SET Dept_Name = 'Sales old' WHERE Dept_Name = 'Sales'"}, nullptr, nullptr},
        {"renamed in case only", {"UPDATE HR_Dept SET Dept_Name = 'SALES' WHERE Dept_Name = 'Sales'"}, nullptr, nullptr},
        {"deleted", {"UPDATE HR_Dept SET Be_Power = 1 WHERE Dept_Name = 'Sales'"}, nullptr, nullptr},
        {"deleted and added again at its place",
         {"UPDATE HR_Dept SET Be_Power = 1 WHERE Dept_Name = 'Sales'",
          "INSERT INTO HR_Dept (Dept_Name, Dept_Level, One_No, Two_No, Be_Power) VALUES ('Sales', 2, 1, 1, 0)"},
         nullptr, nullptr},
        {"swapped names with a sibling",
         {"UPDATE HR_Dept SET Dept_Name = 'x' WHERE Dept_Name = 'Sales'",
          "UPDATE HR_Dept SET Dept_Name = 'Sales' WHERE Dept_Name = 'Plant'",
          "UPDATE HR_Dept SET Dept_Name = 'Plant' WHERE Dept_Name = 'x'"},
         nullptr, nullptr},
        {"moved", {"UPDATE HR_Dept SET Two_No = 7 WHERE Dept_Name = 'Sales'"}, nullptr, nullptr},
        {"a sibling renamed", {"UPDATE HR_Dept SET Dept_Name = 'Plant old' WHERE Dept_Name = 'Plant'"},
         "Sales,Sales East,Sales East A", "Sales,Sales East A"},
        {"a department added below",
         {"INSERT INTO HR_Dept (Dept_Name, Dept_Level, One_No, Two_No, Three_No, Be_Power) VALUES ('New', 3, 1, 1, 9, 0)",
          "INSERT INTO HR_Personnel (Dept_ID, Dept_Name, Per_Name, Per_Code) SELECT ID, 'New', 'staff of New', 99 "
          "FROM HR_Dept WHERE Dept_Name = 'New'"},
         "Sales,Sales East,Sales East A,New", "Sales,Sales East A"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.how);
        // Clears what the previous change left, so that fillDepartments starts from empty tables
        // and deptId finds one row per name. The operators stay.
        for (const char* table : {"Sys_OP_Department", "HR_Personnel", "HR_Dept"}) c().execute(QString("DELETE FROM ") + table);
        fillDepartments();
        // The node as the tree showed it before the change.
        const qint64 id = deptId("Sales");
        const std::array<int, 4> codes{1, 1, 0, 0};
        // Runs after the ID and codes were taken, so the filter is asked with what the tree still
        // shows.
        for (const char* sql : change.theirs) c().execute(sql);
        for (const auto& [op, expected] : {std::pair{"super", change.super}, std::pair{"partial", change.partial}}) {
            SCOPED_TRACE(op);
            logIn(op);
            const Dept_Condition cond = Dept_Tree_Filter("Dept_ID", id, codes, "Sales");
            EXPECT_EQ(cond.kind, expected ? Dept_Condition::Kind::Restrict : Dept_Condition::Kind::Changed);
            // A Changed condition must also let nobody through when it is used in a query, not
            // merely report its kind.
            EXPECT_EQ(staff(cond), expected ? expected : "");
        }
    }
}

TEST_P(RightsTest, RightsAreReadLiveAtEveryTest)
{
    // The only login of this test: every later answer must follow from the operator's row as it is
    // at that moment.
    logIn("plain");
    EXPECT_EQ(Menu_Power("A_1_2"), 0);
    c().execute("UPDATE Sys_Operator SET Op_Grade = 0 WHERE Op_Name = 'plain'");
    EXPECT_EQ(Menu_Power("A_1_2"), 1);
    EXPECT_TRUE(Dept_Filter("Dept_ID").isEmpty());
    EXPECT_TRUE(Mach_Power(2, 2));
    // A new name changes none of his rights.
    c().execute("UPDATE Sys_Operator SET Op_Name = 'renamed' WHERE Op_Name = 'plain'");
    EXPECT_TRUE(Mach_Power(2, 2));
    EXPECT_EQ(Menu_Power("A_1_2"), 1);
    // His grade is still 0 here, so the refusal comes from the deletion alone.
    c().execute("UPDATE Sys_Operator SET Be_Delete = 1 WHERE Op_Name = 'renamed'");
    EXPECT_EQ(Menu_Power("A_1_2"), 0);
    EXPECT_TRUE(Menu_Hide("A_1_2"));
}

// Another station renames the logged-in operator and gives his old name to a new operator with
// other terminals: the logged-in operator keeps his own terminals, and lends none to the new one.
TEST_P(RightsTest, TerminalRightsStayTheLoggedInOperatorsWhateverHisName)
{
    logIn("partial");
    // Asks for terminal 1 by number, terminal 2 by number and terminal 1 by ID; "partial" has a
    // grant on 1 and a row with power 0 on 2, hence "101".
    const QString own = QString("%1%2%3").arg(Mach_Power(1, 2)).arg(Mach_Power(2, 2)).arg(Mach_Power(machId(1), 1));
    EXPECT_EQ(own, "101");
    c().execute("UPDATE Sys_Operator SET Op_Name = 'partial old' WHERE Op_Name = 'partial'");
    c().execute("INSERT INTO Sys_Operator (Op_Name, Op_Grade, Be_Delete) VALUES ('partial', 1, 0)");
    const qint64 newcomer = opId("partial");
    c().execute("INSERT INTO Sys_OP_Mach (OP_ID, Mach_ID, Be_Power) VALUES (?, ?, 1)", {newcomer, machId(2)});
    // The newcomer's grants are the reverse of the logged-in operator's, so a lookup by name would
    // give "010" instead of "101".
    c().execute("INSERT INTO Sys_OP_Mach (OP_ID, Mach_ID, Be_Power) VALUES (?, ?, 0)", {newcomer, machId(1)});
    EXPECT_EQ(QString("%1%2%3").arg(Mach_Power(1, 2)).arg(Mach_Power(2, 2)).arg(Mach_Power(machId(1), 1)), own);
    // Made super under the new name, he has every terminal.
    c().execute("UPDATE Sys_Operator SET Op_Grade = 0 WHERE Op_Name = 'partial old'");
    EXPECT_TRUE(Mach_Power(2, 2));
}

// The super operator is used because he would be allowed everything: a refusal can then come only
// from the failure.
TEST_P(RightsTest, AFailingQueryRefuses)
{
    logIn("super");
    // First a connection that exists but is closed, further down no connection object at all; both
    // must refuse without throwing.
    state().Cn_Main->close();
    EXPECT_EQ(Menu_Power("A_1_1"), 0);
    EXPECT_TRUE(Menu_Hide("A_1_1"));
    EXPECT_EQ(Dept_Power("Sales"), 0);
    EXPECT_EQ(Dept_Filter("Dept_ID").kind, Dept_Condition::Kind::No_Row);
    // A failed check is reported as No_Row, not as Changed, since nothing is known about the
    // department.
    EXPECT_EQ(Dept_Tree_Filter("Dept_ID", 1, {1, 0, 0, 0}, "Head").kind, Dept_Condition::Kind::No_Row);
    EXPECT_EQ(Dept_Power(qint64{1}), 0);
    EXPECT_FALSE(Mach_Power(1, 2));
    state().Cn_Main.reset();
    EXPECT_EQ(Menu_Power("A_1_1"), 0);
    EXPECT_FALSE(Mach_Power(1, 2));
}

TEST_P(RightsTest, TwoHundredFiftyGrantedDepartmentsShowExactlyTheirStaff)
{
    const qint64 op = opId("plain");
    {
        db::Transaction t(c());
        for (int k = 1; k <= 300; ++k) {
            c().execute("INSERT INTO HR_Dept (Dept_Name, Dept_Level, One_No) VALUES (?, 1, ?)", {QString("D%1").arg(k), 100 + k});
            const qint64 id = deptId(QString("D%1").arg(k));
            c().execute("INSERT INTO HR_Personnel (Dept_ID, Per_Name) VALUES (?, ?)", {id, QString("P%1").arg(k)});
            // The right-hand limit is 250 + 50 = 300 in whole numbers and excludes nothing here;
            // leaving out each sixth department drops 50 of 300, which gives the 250 grants
            // asserted below.
            if (k % 6 != 0 && k <= 300 * 5 / 6 + 50)
                c().execute("INSERT INTO Sys_OP_Department (OP_ID, Department_ID, Be_Power) VALUES (?, ?, 1)", {op, id});
        }
        t.commit();
    }
    const qint64 granted = c().query("SELECT COUNT(*) AS N FROM Sys_OP_Department WHERE OP_ID = ?", {op}).number("N");
    ASSERT_EQ(granted, 250);
    logIn("plain");
    const Dept_Condition cond = Dept_Filter("P.Dept_ID");
    QVariantList params = cond.params;
    // The fixture's own employees are called "staff of ...", so the name pattern keeps them out of
    // the count.
    const db::Recordset rs = c().query("SELECT P.Per_Name FROM HR_Personnel P WHERE P.Per_Name LIKE 'P%'" + cond.andClause(), params);
    EXPECT_EQ(rs.recordCount(), 250);
    // Counts staff let through without a grant. 250 rows above and none here together prove that
    // exactly the granted departments are shown. The operator's ID comes first in the parameters
    // because its placeholder does.
    const db::Recordset wrong = c().query(
        "SELECT P.Per_Name FROM HR_Personnel P WHERE P.Per_Name LIKE 'P%' AND P.Dept_ID NOT IN "
        "(SELECT Department_ID FROM Sys_OP_Department WHERE OP_ID = ?)" + cond.andClause(),
        QVariantList{op} + params);
    EXPECT_EQ(wrong.recordCount(), 0);
}

TEST(RightKeys, TwentyOneKeysUnderSixGroupsWithBothCaptions)
{
    ASSERT_EQ(Right_Keys().size(), 21u);
    ASSERT_EQ(Right_Groups().size(), 6u);
    QStringList keys;
    for (const Right_Key& k : Right_Keys()) {
        keys << k.key;
        // A key is its group's name plus "_" and a number part, as "A_1_1" under "A_1"; a key
        // filed under the wrong group fails here.
        EXPECT_TRUE(QString(k.key).startsWith(QString(k.group) + "_")) << k.key;
    }
    EXPECT_EQ(keys.first(), "A_1_1");
    EXPECT_EQ(keys.last(), "F_1_1");
    // removeDuplicates returns how many entries it took out, so 0 means that the keys are unique.
    EXPECT_EQ(keys.removeDuplicates(), 0);
    state().Language_No = 0;
    EXPECT_EQ(Right_Caption("C_1_6"), QString::fromUtf8("考勤统计报表"));
    EXPECT_EQ(Right_Caption("D_1"), QString::fromUtf8("异常处理"));
    state().Language_No = 1;
    EXPECT_EQ(Right_Caption("C_1_6"), "Attendance Stat. Report");
    EXPECT_EQ(Right_Caption("F_1"), "T&A Screen");
    EXPECT_EQ(Right_Caption("G_1_1"), "");
    // This test has no fixture, so it puts the language back itself for the tests that run after
    // it.
    state().Language_No = 0;
}
