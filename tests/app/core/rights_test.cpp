// Operator rights and department filters on both engines: one table over kinds of operators,
// then the live re-reading, refusals on failure and a large grant.

#include "app/core/rights.h"
#include "core_test_support.h"

using namespace tessaly;
using namespace tessaly::core;
using tessaly::testing::CoreFixture;
using tessaly::testing::TestDatabase;

namespace {

class RightsTest : public ::testing::TestWithParam<db::Engine>, public CoreFixture {
protected:
    void SetUp() override
    {
        db = TestDatabase::create(GetParam());
        struct Dept {
            const char* name;
            int level, one, two, three, four, deleted;
        };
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
            c().execute("INSERT INTO HR_Personnel (Dept_ID, Dept_Name, Per_Name, Per_Code) VALUES (?, ?, ?, ?)",
                        {id, d.name, QString("staff of ") + d.name, id});
        }
        for (const auto& [name, grade, deleted] : std::vector<std::tuple<const char*, int, int>>{
                 {"super", 0, 0}, {"plain", 1, 0}, {"partial", 1, 0}, {"gone", 0, 1}})
            c().execute("INSERT INTO Sys_Operator (Op_Name, Op_Grade, Be_Delete) VALUES (?, ?, ?)", {name, grade, deleted});
        for (const auto& [number, type] : std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {3, 1}})
            c().execute("INSERT INTO Mach_Info (Mach_Name, Mach_Type) VALUES (?, ?)", {number, type});
        const qint64 partial = opId("partial");
        for (const auto& [key, power] : std::vector<std::pair<const char*, int>>{{"C_1_5", 1}, {"A_1_1", 0}, {"B_1_1", 2}, {"C_1", 1}})
            c().execute("INSERT INTO Sys_OP_Menu (OP_ID, Menu_Name, Be_Power) VALUES (?, ?, ?)", {partial, key, power});
        for (const auto& [dept, power] : std::vector<std::pair<const char*, int>>{{"Sales", 1}, {"Sales East A", 1}, {"Plant", 0}, {"Gone", 1}})
            c().execute("INSERT INTO Sys_OP_Department (OP_ID, Department_ID, Be_Power) VALUES (?, ?, ?)",
                        {partial, deptId(dept), power});
        for (const auto& [mach, power] : std::vector<std::pair<int, int>>{{1, 1}, {2, 0}, {3, 1}})
            c().execute("INSERT INTO Sys_OP_Mach (OP_ID, Mach_ID, Be_Power) VALUES (?, ?, ?)", {partial, machId(mach), power});
        openMain(*db);
    }
    db::Connection& c() { return db->conn(); }
    qint64 deptId(const QString& name) { return c().query("SELECT ID FROM HR_Dept WHERE Dept_Name = ?", {name}).number("ID"); }
    qint64 opId(const QString& name) { return c().query("SELECT ID FROM Sys_Operator WHERE Op_Name = ?", {name}).number("ID"); }
    qint64 machId(int number) { return c().query("SELECT ID FROM Mach_Info WHERE Mach_Name = ?", {number}).number("ID"); }
    void logIn(const QString& name)
    {
        state().Login_ID = static_cast<qint32>(opId(name));
        state().Login_Name = name;
    }
    // The departments whose staff a condition lets through, in ID order, joined by ",".
    QString staff(const Dept_Condition& cond)
    {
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

INSTANTIATE_TEST_SUITE_P(Engines, RightsTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

const char* const kAll = "Head,Sales,Sales East,Sales East A,Plant,O'Brien's,Gone";

} // namespace

TEST_P(RightsTest, EachKindOfOperatorGetsItsRights)
{
    const QStringList keys = {"C_1_5", "A_1_1", "B_1_1", "F_1_1", "  ", "ZZ", "c_1_5"};
    const QStringList names = {"Sales", "Plant", "Head", "", "sales east a", "Nobody"};
    struct Case {
        const char* op;
        const char* menuPower; // per key
        const char* menuHide;
        const char* deptPower; // per name
        const char* filter;
        const char* treeSales;
        const char* treeNobody; // nullptr: no condition at all
        const char* mach;       // (1,2) (2,2) (3,2) (99,2) (ID of 1, mode 1) (ID of 2, mode 0)
    };
    const Case cases[] = {
        {"super", "1111111", "0000000", "111111", kAll, "Sales,Sales East,Sales East A", nullptr, "111111"},
        {"plain", "0000000", "1111111", "000100", "", "", "", "000000"},
        {"partial", "1020001", "0111110", "100110", "Sales,Sales East A,Gone", "Sales,Sales East A", "", "100010"},
        {"gone", "0000000", "1111111", "000100", "", "", "", "000000"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.op);
        logIn(k.op);
        QString power, hide, dept, mach;
        for (const QString& key : keys) {
            power += QString::number(Menu_Power(key));
            hide += Menu_Hide(key) ? "1" : "0";
        }
        for (const QString& name : names) dept += QString::number(Dept_Power(name));
        for (const auto& [t, mode] : std::vector<std::pair<qint64, int>>{
                 {1, 2}, {2, 2}, {3, 2}, {99, 2}, {machId(1), 1}, {machId(2), 0}})
            mach += Mach_Power(static_cast<qint32>(t), mode) ? "1" : "0";
        EXPECT_EQ(power, k.menuPower);
        EXPECT_EQ(hide, k.menuHide);
        EXPECT_EQ(dept, k.deptPower);
        EXPECT_EQ(mach, k.mach);
        EXPECT_EQ(staff(Dept_Filter("Dept_ID")), k.filter);
        EXPECT_EQ(staff(Dept_Tree_Filter("Dept_ID", "Sales")), k.treeSales);
        const Dept_Condition nobody = Dept_Tree_Filter("Dept_ID", "Nobody");
        if (k.treeNobody)
            EXPECT_EQ(staff(nobody), k.treeNobody);
        else
            EXPECT_TRUE(nobody.isEmpty());
        // A blank column gives no restriction, a column that is no identifier none at all.
        EXPECT_TRUE(Dept_Filter("  ").isEmpty());
        EXPECT_EQ(staff(Dept_Filter("Dept_ID; DROP TABLE HR_Dept")), k.op == QString("super") ? kAll : "");
    }
}

TEST_P(RightsTest, TreeFilterTakesTheSubtreeAndNamesAreBoundValues)
{
    logIn("super");
    EXPECT_EQ(staff(Dept_Tree_Filter("Dept_ID", "Sales East")), "Sales East,Sales East A");
    EXPECT_EQ(staff(Dept_Tree_Filter("Dept_ID", "Head")), "Head,Sales,Sales East,Sales East A,Plant");
    EXPECT_EQ(staff(Dept_Tree_Filter("Dept_ID", "O'Brien's")), "O'Brien's");
    EXPECT_EQ(Dept_Power("O'Brien's"), 1);
    const Dept_Condition cond = Dept_Tree_Filter("Dept_ID", "O'Brien's");
    EXPECT_FALSE(cond.sql.contains("Brien"));
    // A deleted department is not found: grade 0 gets no restriction.
    EXPECT_TRUE(Dept_Tree_Filter("Dept_ID", "Gone").isEmpty());
}

TEST_P(RightsTest, RightsAreReadLiveAtEveryTest)
{
    logIn("plain");
    EXPECT_EQ(Menu_Power("A_1_2"), 0);
    c().execute("UPDATE Sys_Operator SET Op_Grade = 0 WHERE Op_Name = 'plain'");
    EXPECT_EQ(Menu_Power("A_1_2"), 1);
    EXPECT_TRUE(Dept_Filter("Dept_ID").isEmpty());
    EXPECT_TRUE(Mach_Power(2, 2));
    // A new name: the terminal test looks the operator up by the name at login and refuses.
    c().execute("UPDATE Sys_Operator SET Op_Name = 'renamed' WHERE Op_Name = 'plain'");
    EXPECT_FALSE(Mach_Power(2, 2));
    EXPECT_EQ(Menu_Power("A_1_2"), 1);
    c().execute("UPDATE Sys_Operator SET Be_Delete = 1 WHERE Op_Name = 'renamed'");
    EXPECT_EQ(Menu_Power("A_1_2"), 0);
    EXPECT_TRUE(Menu_Hide("A_1_2"));
}

TEST_P(RightsTest, AFailingQueryRefuses)
{
    logIn("super");
    state().Cn_Main->close();
    EXPECT_EQ(Menu_Power("A_1_1"), 0);
    EXPECT_TRUE(Menu_Hide("A_1_1"));
    EXPECT_EQ(Dept_Power("Sales"), 0);
    EXPECT_EQ(Dept_Filter("Dept_ID").kind, Dept_Condition::Kind::No_Row);
    EXPECT_EQ(Dept_Tree_Filter("Dept_ID", "Sales").kind, Dept_Condition::Kind::No_Row);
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
    const db::Recordset rs = c().query("SELECT P.Per_Name FROM HR_Personnel P WHERE P.Per_Name LIKE 'P%'" + cond.andClause(), params);
    EXPECT_EQ(rs.recordCount(), 250);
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
        EXPECT_TRUE(QString(k.key).startsWith(QString(k.group) + "_")) << k.key;
    }
    EXPECT_EQ(keys.first(), "A_1_1");
    EXPECT_EQ(keys.last(), "F_1_1");
    EXPECT_EQ(keys.removeDuplicates(), 0);
    state().Language_No = 0;
    EXPECT_EQ(Right_Caption("C_1_6"), QString::fromUtf8("考勤统计报表"));
    EXPECT_EQ(Right_Caption("D_1"), QString::fromUtf8("异常处理"));
    state().Language_No = 1;
    EXPECT_EQ(Right_Caption("C_1_6"), "Attendance Stat. Report");
    EXPECT_EQ(Right_Caption("F_1"), "T&A Screen");
    EXPECT_EQ(Right_Caption("G_1_1"), "");
    state().Language_No = 0;
}
