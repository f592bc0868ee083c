// The operator manager, offscreen with scripted prompts, on both engines: what it writes is read
// back through the rights tests the rest of the program uses.

#include "app/core/admin/sys_op_manage.h"
#include "app/core/password.h"
#include "app/core/rights.h"
#include "app/core/sys_login.h"
#include "app/core/window_helpers.h"
#include "app/core/windows.h"
#include "platform/db/write_lock.h"
#include "app/personnel/dept_tree.h"
#include "admin_test_support.h"
#include "tests/app/core/input_events.h"
#include "tests/app/terminals/window_shots.h"
#include "tests/support/message_shot.h"
#include "tests/support/screen_shots.h"
#include "tests/support/wait_watch.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <functional>

using namespace tessaly;
using namespace tessaly::core;
using tessaly::admin::Sys_Op_Manage;
using Mode = Sys_Op_Manage::Mode;

namespace {

class OpManageTest : public tessaly::testing::AdminTest {
public:
    // The cases' lambdas reach the fixture through a reference.
    using AdminTest::count;
    using AdminTest::prompts;
    using PersonnelTest::c;
    using PersonnelTest::column;

protected:
    void SetUp() override
    {
        AdminTest::SetUp();
        dept("Sales", 1);
        dept("East", 1, 1);
        dept("Team A", 1, 1, 1);
        dept("Desk 1", 1, 1, 1, 1);
        dept("Team B", 1, 1, 2);
        dept("West", 1, 2);
        dept("Closed", 2, 0, 0, 0, 1);
        machs = {{3, mach(3)}, {1, mach(1)}, {7, mach(7, 1)}, {9, mach(9, 0, 1)}};
    }

public:
    qint64 op(const QString& name, int grade, int deleted = 0, const QString& password = QString(""))
    {
        c().execute("INSERT INTO Sys_Operator (Op_Name, Op_PassWord, Op_Grade, Be_Delete) VALUES (?, ?, ?, ?)",
                    {name, password, grade, deleted});
        return c().query("SELECT MAX(ID) AS M FROM Sys_Operator").number("M");
    }
    void grantMenu(qint64 opId, const QString& key, int power = 1)
    {
        c().execute("INSERT INTO Sys_OP_Menu (OP_ID, Menu_Name, Be_Power) VALUES (?, ?, ?)", {opId, key, power});
    }
    void grantMach(qint64 opId, int number)
    {
        c().execute("INSERT INTO Sys_OP_Mach (OP_ID, Mach_ID, Be_Power) VALUES (?, ?, 1)", {opId, machs.at(number)});
    }
    void grantDept(qint64 opId, const QString& name)
    {
        c().execute("INSERT INTO Sys_OP_Department (OP_ID, Department_ID, Be_Power) VALUES (?, ?, 1)",
                    {opId, id("HR_Dept", "Dept_Name", name)});
    }

    static QTreeWidgetItem* node(QTreeWidget* tree, const QString& text)
    {
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0) == text) return *it;
        ADD_FAILURE() << "no node " << text.toStdString();
        return nullptr;
    }
    static QTreeWidgetItem* keyNode(QTreeWidget* tree, const QString& key)
    {
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if (personnel::Node_Key(*it) == key) return *it;
        ADD_FAILURE() << "no key " << key.toStdString();
        return nullptr;
    }
    // A click on a check box: the state flips and the tick rules run.
    static void tick(QTreeWidgetItem* n, bool on) { n->setCheckState(0, on ? Qt::Checked : Qt::Unchecked); }
    static void tickMach(Sys_Op_Manage& w, int number)
    {
        for (int r = 0; r < w.List2->count(); ++r)
            if (w.List2->item(r)->text() == QString::number(number)) w.List2->item(r)->setCheckState(Qt::Checked);
    }
    static QString ticked(QTreeWidget* tree)
    {
        QStringList out;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->checkState(0) == Qt::Checked) out << (*it)->text(0);
        return out.join(",");
    }
    static QString tickedKeys(QTreeWidget* tree)
    {
        QStringList out;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->checkState(0) == Qt::Checked) out << personnel::Node_Key(*it);
        return out.join(",");
    }
    // The departments ticked, without the company node.
    static QString tickedDepts(QTreeWidget* tree)
    {
        QStringList out;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->parent() && (*it)->checkState(0) == Qt::Checked) out << (*it)->text(0);
        return out.join(",");
    }
    static QString tickedMachs(Sys_Op_Manage& w)
    {
        QStringList out;
        for (int r = 0; r < w.List2->count(); ++r)
            if (w.List2->item(r)->checkState() == Qt::Checked) out << w.List2->item(r)->text();
        return out.join(",");
    }
    static void select(Sys_Op_Manage& w, const QString& name)
    {
        const auto found = w.List1->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        w.List1->setCurrentItem(found.front());
        w.List1_Click();
    }
    static void add(Sys_Op_Manage& w, const QString& name, int grade, const QString& pw1 = {}, const QString& pw2 = {})
    {
        w.Toolbar1_ButtonClick(1);
        w.Text1->setText(name);
        w.Combo1->setCurrentIndex(grade);
        w.Text2->setText(pw1);
        w.Text3->setText(pw2);
    }
    // Logs the named live operator in, so the rights tests answer for it.
    void as(const QString& name)
    {
        auto& s = state();
        s.Login_ID = static_cast<qint32>(
            c().query("SELECT ID FROM Sys_Operator WHERE Op_Name = ? AND Be_Delete = 0", {name}).number("ID"));
        s.Login_Name = name;
    }
    QString rightsOf(const QString& name)
    {
        const qint64 opId = c().query("SELECT ID FROM Sys_Operator WHERE Op_Name = ? AND Be_Delete = 0", {name}).number("ID");
        return column("SELECT Menu_Name FROM Sys_OP_Menu WHERE OP_ID = ? ORDER BY ID", {opId}) + "|" +
               column("SELECT Mach_ID FROM Sys_OP_Mach WHERE OP_ID = ? ORDER BY ID", {opId}) + "|" +
               column("SELECT Department_ID FROM Sys_OP_Department WHERE OP_ID = ? ORDER BY ID", {opId});
    }

    std::map<int, qint64> machs;
};

INSTANTIATE_TEST_SUITE_P(Engines, OpManageTest, ::testing::ValuesIn(tessaly::testing::bothEngines()),
                         tessaly::testing::engineName);

TEST_P(OpManageTest, LoadsOperatorsTerminalsDepartmentsAndRightKeysInBrowse)
{
    op("Clerk", 1);
    op("Gone", 1, 1);
    Sys_Op_Manage w;
    EXPECT_EQ(w.windowTitle(), "Administrators Set");
    EXPECT_EQ(w.mode(), Mode::Browse);
    QStringList names;
    for (int r = 0; r < w.List1->count(); ++r) names << w.List1->item(r)->text();
    EXPECT_EQ(names.join(","), "Admin,Clerk");
    // Every live terminal, access control included, by number, the ID as item data.
    QStringList terminals;
    for (int r = 0; r < w.List2->count(); ++r)
        terminals << w.List2->item(r)->text() + "=" + w.List2->item(r)->data(Qt::UserRole).toString();
    EXPECT_EQ(terminals.join(","), QString("1=%1,3=%2,7=%3").arg(machs[1]).arg(machs[3]).arg(machs[7]));
    EXPECT_EQ(w.TV_CD->topLevelItemCount(), 6);
    EXPECT_EQ(personnel::Node_Key(w.TV_CD->topLevelItem(0)), "A_1");
    EXPECT_EQ(w.TV_CD->topLevelItem(0)->childCount(), 7);
    EXPECT_EQ(w.TV_CD->topLevelItem(0)->child(0)->text(0), "Set Database Connection");
    EXPECT_EQ(tessaly::testing::treeText(*w.TV_D).count('\n'), 6); // the company and six live departments
    EXPECT_EQ(ticked(w.TV_CD) + ticked(w.TV_D) + tickedMachs(w), "");
    EXPECT_FALSE(w.TV_CD->isEnabled());
    EXPECT_FALSE(w.Text1->isEnabled());
    EXPECT_TRUE(w.List1->isEnabled());
    EXPECT_TRUE(w.Text2->isHidden());
    EXPECT_TRUE(w.Toolbar1->isButtonVisible(1));
    EXPECT_FALSE(w.Toolbar1->isButtonVisible(4));
}

TEST_P(OpManageTest, SelectionShowsTheStoredRightsAndGradeZeroTicksEverything)
{
    const qint64 clerk = op("Clerk", 1);
    grantMenu(clerk, "A_1");
    grantMenu(clerk, "B_1_3");
    grantMenu(clerk, "C_1_1", 0);
    grantMach(clerk, 7);
    grantDept(clerk, "East");
    op("Boss", 0);
    Sys_Op_Manage w;
    select(w, "Clerk");
    EXPECT_EQ(w.Text1->text(), "Clerk");
    EXPECT_EQ(w.Combo1->currentIndex(), 1);
    EXPECT_EQ(ticked(w.TV_CD), "System Management,Staff Management");
    EXPECT_EQ(ticked(w.TV_D), "East");
    EXPECT_EQ(tickedMachs(w), "7");
    EXPECT_EQ(w.mode(), Mode::Browse);
    select(w, "Boss");
    EXPECT_EQ(w.Combo1->currentIndex(), 0);
    EXPECT_EQ(ticked(w.TV_CD).count(',') + 1, 27);
    EXPECT_EQ(ticked(w.TV_D), "Acme Works,Sales,East,Team A,Desk 1,Team B,West");
    EXPECT_EQ(tickedMachs(w), "1,3,7");
}

TEST_P(OpManageTest, TickRulesOfBothTrees)
{
    struct Step {
        const char* tree; // "CD" or "D"
        const char* node; // node text
        bool on;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* expectCD;
        const char* expectD;
    };
    const Case cases[] = {
        {"group ticks its keys", {{"CD", "HR Management", true}}, "HR Management,Set Department,Staff Info Definition,Staff Management", ""},
        {"a key leaves its group ticked",
         {{"CD", "HR Management", true}, {"CD", "Staff Info Definition", false}},
         "HR Management,Set Department,Staff Management", ""},
        {"a key alone", {{"CD", "Staff Management", true}}, "Staff Management", ""},
        {"level 1 ticks its subtree", {{"D", "Sales", true}}, "", "Sales,East,Team A,Desk 1,Team B,West"},
        {"unticking level 3 unticks its branch up to level 1",
         {{"D", "Sales", true}, {"D", "Team A", false}},
         "", "Team B,West"},
        {"the root ticks everything and keeps its tick",
         {{"D", "Acme Works", true}, {"D", "Desk 1", false}},
         "", "Acme Works,Team B,West"},
        {"unticking the root unticks everything", {{"D", "Acme Works", true}, {"D", "Acme Works", false}}, "", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Sys_Op_Manage w;
        w.Toolbar1_ButtonClick(1);
        for (const Step& s : k.steps) tick(node(QString(s.tree) == "CD" ? w.TV_CD : w.TV_D, s.node), s.on);
        EXPECT_EQ(ticked(w.TV_CD), k.expectCD);
        EXPECT_EQ(ticked(w.TV_D), k.expectD);
    }
}

TEST_P(OpManageTest, SavesAsTheRulesSay)
{
    struct Case {
        const char* name;
        std::function<void(OpManageTest&, Sys_Op_Manage&)> act;
        const char* message; // the last box shown
        std::function<void(OpManageTest&, Sys_Op_Manage&)> check;
    };
    const Case cases[] = {
        {"add",
         [](OpManageTest&, Sys_Op_Manage& w) {
             add(w, "Clerk1", 1, "pw1", "pw1");
             tick(keyNode(w.TV_CD, "B_1_3"), true);
             tick(node(w.TV_D, "East"), true);
             tickMach(w, 3);
             w.Toolbar1_ButtonClick(4);
         },
         "Operation done!",
         [](OpManageTest& t, Sys_Op_Manage& w) {
             EXPECT_EQ(w.mode(), Mode::Browse);
             EXPECT_FALSE(w.List1->findItems("Clerk1", Qt::MatchExactly).isEmpty());
             const db::Recordset rs = t.c().query("SELECT Op_PassWord, Op_Grade FROM Sys_Operator WHERE Op_Name = 'Clerk1'");
             EXPECT_TRUE(Password_Matches(rs.text("Op_PassWord"), "pw1"));
             EXPECT_TRUE(Password_Is_Hash(rs.text("Op_PassWord")));
             EXPECT_EQ(rs.number("Op_Grade"), 1);
             t.as("Clerk1");
             EXPECT_EQ(Menu_Power("B_1_3"), 1);
             EXPECT_EQ(Menu_Power("B_1_1"), 0);
             EXPECT_EQ(Dept_Power("East"), 1);
             EXPECT_EQ(Dept_Power("Desk 1"), 1);
             EXPECT_EQ(Dept_Power("West"), 0);
             EXPECT_EQ(Dept_Power("Sales"), 0);
             EXPECT_TRUE(Mach_Power(3, 2));
             EXPECT_FALSE(Mach_Power(1, 2));
         }},
        {"a live name in another letter case",
         [](OpManageTest& t, Sys_Op_Manage& w) {
             t.op("Clerk2", 1);
             add(w, "CLERK2", 1);
             w.Toolbar1_ButtonClick(4);
         },
         "Append unsuccessfully: It is existent!",
         [](OpManageTest& t, Sys_Op_Manage& w) {
             EXPECT_EQ(w.mode(), Mode::Add);
             EXPECT_EQ(w.Text1->text(), "CLERK2");
             EXPECT_EQ(t.count("Sys_Operator", "Op_Name = 'Clerk2'"), 1);
         }},
        {"a deleted name used again",
         [](OpManageTest& t, Sys_Op_Manage& w) {
             t.op("Clerk3", 1, 1);
             add(w, "Clerk3", 1);
             w.Toolbar1_ButtonClick(4);
         },
         "Operation done!",
         [](OpManageTest& t, Sys_Op_Manage&) {
             EXPECT_EQ(t.count("Sys_Operator", "Op_Name = 'Clerk3'"), 2);
             EXPECT_EQ(t.count("Sys_Operator", "Op_Name = 'Clerk3' AND Be_Delete = 0"), 1);
         }},
        {"different passwords",
         [](OpManageTest&, Sys_Op_Manage& w) {
             add(w, "Clerk4", 1, "secret", "Secret");
             w.Toolbar1_ButtonClick(4);
         },
         "Append unsuccessfully: Different password!",
         [](OpManageTest& t, Sys_Op_Manage& w) {
             EXPECT_EQ(w.mode(), Mode::Add);
             EXPECT_EQ(t.count("Sys_Operator", "Op_Name = 'Clerk4'"), 0);
         }},
        {"empty passwords, then a login with a blank box",
         [](OpManageTest&, Sys_Op_Manage& w) {
             add(w, "Clerk5", 1);
             w.Toolbar1_ButtonClick(4);
         },
         "Operation done!",
         [](OpManageTest& t, Sys_Op_Manage&) {
             EXPECT_EQ(t.c().query("SELECT Op_PassWord FROM Sys_Operator WHERE Op_Name = 'Clerk5'").text("Op_PassWord"), "");
             setMainWindowFactory([] { return new QWidget; });
             Sys_Login login;
             login.Combo1->setCurrentText("Clerk5");
             login.PassTxt->clear();
             EXPECT_TRUE(login.Label4_Click());
             EXPECT_EQ(state().Login_Name, "Clerk5");
             delete mainWindow();
             setMainWindowFactory({});
         }},
        {"Admin is neither modified nor deleted",
         [](OpManageTest&, Sys_Op_Manage& w) {
             select(w, "Admin");
             w.Toolbar1_ButtonClick(2);
             EXPECT_EQ(w.mode(), Mode::Browse);
             w.Toolbar1_ButtonClick(3);
         },
         " [ Admin ] is a default one, so can't be modified or deleted!",
         [](OpManageTest& t, Sys_Op_Manage&) {
             EXPECT_EQ(t.prompts.messages().count(" [ Admin ] is a default one, so can't be modified or deleted!"), 2);
             EXPECT_EQ(t.count("Sys_Operator", "Op_Name = 'Admin' AND Be_Delete = 0 AND Op_Grade = 0"), 1);
         }},
        {"a rename to the operator's own name",
         [](OpManageTest& t, Sys_Op_Manage& w) {
             t.op("Clerk6", 1);
             w.Form_Load();
             select(w, "Clerk6");
             w.Toolbar1_ButtonClick(2);
             EXPECT_EQ(w.Text1->text(), "Clerk6");
             w.Toolbar1_ButtonClick(4);
         },
         "Operation done!",
         [](OpManageTest& t, Sys_Op_Manage&) { EXPECT_EQ(t.count("Sys_Operator", "Op_Name = 'Clerk6'"), 1); }},
        {"grade 0 changed to 1 with nothing unticked",
         [](OpManageTest& t, Sys_Op_Manage& w) {
             t.op("Boss7", 0);
             w.Form_Load();
             select(w, "Boss7");
             w.Toolbar1_ButtonClick(2);
             w.Combo1->setCurrentIndex(1);
             w.Toolbar1_ButtonClick(4);
         },
         "Operation done!",
         [](OpManageTest& t, Sys_Op_Manage&) {
             EXPECT_EQ(t.count("Sys_Operator", "Op_Name = 'Boss7' AND Op_Grade = 1"), 1);
             t.as("Boss7");
             for (const Right_Key& k : Right_Keys()) EXPECT_EQ(Menu_Power(k.key), 1) << k.key;
             for (const char* d : {"Sales", "East", "Team A", "Desk 1", "Team B", "West"}) EXPECT_EQ(Dept_Power(d), 1) << d;
             for (int m : {1, 3, 7}) EXPECT_TRUE(Mach_Power(static_cast<qint32>(t.machs.at(m)), 1)) << m;
             EXPECT_FALSE(Mach_Power(static_cast<qint32>(t.machs.at(9)), 1));
         }},
        {"the company node alone gives no department row",
         [](OpManageTest& t, Sys_Op_Manage& w) {
             t.op("Boss8", 0);
             t.op("Clerk8", 1);
             w.Form_Load();
             select(w, "Boss8");  // ticks everything
             select(w, "Clerk8"); // no rights: every department unticked, the company node keeps its tick
             EXPECT_EQ(ticked(w.TV_D), "Acme Works");
             w.Toolbar1_ButtonClick(2);
             w.Toolbar1_ButtonClick(4);
         },
         "Operation done!",
         [](OpManageTest& t, Sys_Op_Manage&) { EXPECT_EQ(t.rightsOf("Clerk8"), "||"); }},
        {"an access-control terminal",
         [](OpManageTest&, Sys_Op_Manage& w) {
             add(w, "Clerk9", 1);
             tickMach(w, 7);
             w.Toolbar1_ButtonClick(4);
         },
         "Operation done!",
         [](OpManageTest& t, Sys_Op_Manage&) {
             EXPECT_EQ(t.rightsOf("Clerk9"), QString("|%1|").arg(t.machs.at(7)));
             t.as("Clerk9");
             EXPECT_TRUE(Mach_Power(static_cast<qint32>(t.machs.at(7)), 1));
         }},
        {"a blank name",
         [](OpManageTest&, Sys_Op_Manage& w) {
             add(w, "   ", 1);
             w.Toolbar1_ButtonClick(4);
         },
         "Please name administrator!",
         [](OpManageTest& t, Sys_Op_Manage& w) {
             EXPECT_EQ(w.mode(), Mode::Add);
             EXPECT_EQ(t.count("Sys_Operator", "Op_Name = '   '"), 0);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        logIn("Admin");
        prompts.clear();
        Sys_Op_Manage w;
        k.act(*this, w);
        EXPECT_EQ(lastMessage(), k.message);
        k.check(*this, w);
    }
}

TEST_P(OpManageTest, ModifyKeepsThePasswordAndReplacesTheRights)
{
    const qint64 clerk = op("Clerk", 1, 0, Password_Store_Form("pw"));
    grantMenu(clerk, "B_1_3");
    grantMach(clerk, 3);
    Sys_Op_Manage w;
    select(w, "Clerk");
    w.Toolbar1_ButtonClick(2);
    EXPECT_TRUE(w.Text2->isHidden());
    w.Text1->setText("Clerk Two");
    tick(keyNode(w.TV_CD, "B_1_3"), false);
    tick(keyNode(w.TV_CD, "C_1_5"), true);
    tick(node(w.TV_D, "West"), true);
    w.Toolbar1_ButtonClick(4);
    EXPECT_EQ(lastMessage(), "Operation done!");
    // The terminal ticked at the selection stays granted; the key unticked goes.
    EXPECT_EQ(rightsOf("Clerk Two"), QString("C_1_5|%1|%2").arg(machs.at(3)).arg(id("HR_Dept", "Dept_Name", "West")));
    EXPECT_TRUE(Password_Matches(
        c().query("SELECT Op_PassWord FROM Sys_Operator WHERE ID = ?", {clerk}).text("Op_PassWord"), "pw"));
}

TEST_P(OpManageTest, ModifyToAnotherLiveNameIsRefused)
{
    op("Clerk", 1);
    op("Other", 1);
    Sys_Op_Manage w;
    select(w, "Clerk");
    w.Toolbar1_ButtonClick(2);
    w.Text1->setText("other");
    w.Toolbar1_ButtonClick(4);
    EXPECT_EQ(lastMessage(), "Append unsuccessfully: It is existent!");
    EXPECT_EQ(w.mode(), Mode::Modify);
    EXPECT_EQ(count("Sys_Operator", "Op_Name = 'Clerk' AND Be_Delete = 0"), 1);
}

TEST_P(OpManageTest, ModifyOfAnOperatorDeletedMeanwhileWritesNothing)
{
    const qint64 clerk = op("Clerk", 1);
    grantMenu(clerk, "B_1_3");
    for (int lang : {1, 0}) {
        state().Language_No = lang;
        c().execute("UPDATE Sys_Operator SET Be_Delete = 0 WHERE ID = ?", {clerk});
        prompts.clear();
        Sys_Op_Manage w;
        select(w, "Clerk");
        w.Toolbar1_ButtonClick(2);
        w.Text1->setText("Renamed");
        c().execute("UPDATE Sys_Operator SET Be_Delete = 1 WHERE ID = ?", {clerk});
        w.Toolbar1_ButtonClick(4);
        EXPECT_EQ(lastMessage(), lang ? QString("Modify unsuccessfully: It is not existent!")
                                       : QString::fromUtf8("修改失败:管理员 [ Clerk ] 不存在!"));
        EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
        EXPECT_FALSE(messages().contains("Operation done!"));
        EXPECT_FALSE(messages().contains(QString::fromUtf8("操作完成!")));
        EXPECT_EQ(count("Sys_Operator", "Op_Name = 'Renamed'"), 0);
        EXPECT_EQ(column("SELECT Menu_Name FROM Sys_OP_Menu WHERE OP_ID = ?", {clerk}), "B_1_3");
    }
}

TEST_P(OpManageTest, AModifyOverAnOperatorOrRightsAnotherStationChangedIsRefused)
{
    struct Case {
        const char* name;
        const char* other; // what another station wrote after the selection showed the operator
    };
    const Case cases[] = {
        {"renamed", "UPDATE Sys_Operator SET Op_Name = 'Clerk B' WHERE ID = ?"},
        {"made a super operator", "UPDATE Sys_Operator SET Op_Grade = 0 WHERE ID = ?"},
        {"given a right", "INSERT INTO Sys_OP_Menu (OP_ID, Menu_Name, Be_Power) VALUES (?, 'C_1_5', 1)"},
        {"refused a right", "UPDATE Sys_OP_Menu SET Be_Power = 0 WHERE OP_ID = ?"},
        {"refused its terminal", "DELETE FROM Sys_OP_Mach WHERE OP_ID = ?"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        prompts.clear();
        c().execute("DELETE FROM Sys_Operator WHERE Op_Name <> 'Admin'");
        const qint64 clerk = op("Clerk", 1);
        grantMenu(clerk, "B_1_3");
        grantMach(clerk, 3);
        Sys_Op_Manage w;
        select(w, "Clerk");
        w.Toolbar1_ButtonClick(2);
        c().execute(k.other, {clerk});
        const auto stored = [&] {
            QStringList out;
            for (const char* sql : {"SELECT Op_Name || '/' || Op_Grade FROM Sys_Operator WHERE ID = ?",
                                    "SELECT Menu_Name || '/' || Be_Power FROM Sys_OP_Menu WHERE OP_ID = ? ORDER BY ID",
                                    "SELECT Mach_ID FROM Sys_OP_Mach WHERE OP_ID = ? ORDER BY ID",
                                    "SELECT Department_ID FROM Sys_OP_Department WHERE OP_ID = ? ORDER BY ID"})
                out << column(sql, {clerk});
            return out;
        };
        const QStringList before = stored();
        w.Text1->setText("Renamed");
        tick(keyNode(w.TV_CD, "A_1_2"), true);
        w.Toolbar1_ButtonClick(4);
        EXPECT_EQ(messages(), QStringList{db::changedRowText()});
        EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
        EXPECT_EQ(count("Sys_Operator", "Op_Name = 'Renamed'"), 0);
        EXPECT_EQ(stored(), before);
        // The window shows the operators as they are now; shown again, it saves.
        EXPECT_EQ(w.mode(), Mode::Browse);
        const QString now = c().query("SELECT Op_Name FROM Sys_Operator WHERE ID = ?", {clerk}).text("Op_Name");
        select(w, now);
        w.Toolbar1_ButtonClick(2);
        w.Text1->setText("Renamed");
        w.Toolbar1_ButtonClick(4);
        EXPECT_EQ(lastMessage(), "Operation done!");
        EXPECT_EQ(count("Sys_Operator", "Op_Name = 'Renamed' AND ID = ?", {clerk}), 1);
    }
}

// A ticked terminal another station renumbered after the list showed it: nothing is stored, and the
// window shows the terminals as they are now, nothing ticked (the other changes: the two-station
// tests). Pictures of the box and of the window in both languages.
TEST_P(OpManageTest, ASaveWithATerminalRenumberedMeanwhileIsRefusedAndShowsTheTerminalsNow)
{
    for (int language : {0, 1}) {
        SCOPED_TRACE(language);
        state().Language_No = language;
        prompts.clear();
        c().execute("DELETE FROM Sys_Operator WHERE Op_Name <> 'Admin'");
        c().execute("UPDATE Mach_Info SET Mach_Name = 3 WHERE ID = ?", {machs.at(3)});
        const qint64 clerk = op("Clerk", 1);
        grantMach(clerk, 1);
        Sys_Op_Manage w;
        select(w, "Clerk");
        w.Toolbar1_ButtonClick(2);
        tickMach(w, 3);
        c().execute("UPDATE Mach_Info SET Mach_Name = 250 WHERE ID = ?", {machs.at(3)});
        w.Toolbar1_ButtonClick(4);
        EXPECT_EQ(messages(), QStringList{db::changedRowText()});
        EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
        EXPECT_EQ(column("SELECT Mach_ID FROM Sys_OP_Mach WHERE OP_ID = ?", {clerk}), QString::number(machs.at(1)));
        QStringList shown;
        for (int r = 0; r < w.List2->count(); ++r) shown << w.List2->item(r)->text();
        EXPECT_EQ(shown.join(","), "1,7,250");
        EXPECT_EQ(tickedMachs(w), "");
        EXPECT_EQ(w.mode(), Mode::Browse);
        tessaly::testing::Message_Shot(prompts.last().text, prompts.last().icon, prompts.last().buttons,
                                       QString("op-manage-terminal-changed-box-%1").arg(language));
        tessaly::testing::Window_Shot(w, QString("op-manage-terminal-changed-%1").arg(language));
    }
}

TEST_P(OpManageTest, AnAddWaitsForAnotherStationAndRefusesTheNameItStored)
{
    db::setWaitLimits({std::chrono::milliseconds(10000), std::chrono::milliseconds(5000), std::chrono::milliseconds(10)});
    db::Connection other;
    other.open(db->connectionText());
    other.beginLockedTransaction(db::WriteLock::Setup);
    other.execute("INSERT INTO Sys_Operator (Op_Name, Op_Grade, Be_Delete) VALUES ('CLERK', 1, 0)");
    tessaly::testing::Wait_Watch watch([&] { other.commit(); });
    Sys_Op_Manage w;
    add(w, "Clerk", 1, "pw", "pw");
    tick(keyNode(w.TV_CD, "A_1_2"), true);
    w.Toolbar1_ButtonClick(4);
    db::setWaitLimits({});
    EXPECT_EQ(watch.text, "Waiting for another station...");
    EXPECT_EQ(messages(), QStringList{"Append unsuccessfully: It is existent!"});
    EXPECT_EQ(w.mode(), Mode::Add);
    EXPECT_EQ(count("Sys_Operator", "Op_Name = 'Clerk'"), 1);
    EXPECT_EQ(count("Sys_OP_Menu"), 0);
}

TEST_P(OpManageTest, ARefusedRightsInsertKeepsTheOldOperatorAndRights)
{
    const qint64 clerk = op("Clerk", 1);
    grantMenu(clerk, "B_1_3");
    grantMach(clerk, 3);
    refuse("Sys_OP_Mach", "INSERT", QString("NEW.Mach_ID = %1").arg(machs.at(7)));

    Sys_Op_Manage w;
    add(w, "Newcomer", 1);
    tick(keyNode(w.TV_CD, "A_1_2"), true);
    tickMach(w, 7);
    w.Toolbar1_ButtonClick(4);
    EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
    EXPECT_TRUE(prompts.last().text.contains("refused by the test")) << prompts.last().text.toStdString();
    EXPECT_EQ(count("Sys_Operator", "Op_Name = 'Newcomer'"), 0);
    EXPECT_EQ(count("Sys_OP_Menu", "Menu_Name = 'A_1_2'"), 0);
    EXPECT_EQ(w.mode(), Mode::Add);

    w.Toolbar1_ButtonClick(5);
    select(w, "Clerk");
    w.Toolbar1_ButtonClick(2);
    w.Text1->setText("Renamed");
    w.Combo1->setCurrentIndex(0);
    tickMach(w, 7);
    w.Toolbar1_ButtonClick(4);
    EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
    EXPECT_EQ(count("Sys_Operator", "Op_Name = 'Clerk' AND Op_Grade = 1 AND Be_Delete = 0"), 1);
    EXPECT_EQ(rightsOf("Clerk"), QString("B_1_3|%1|").arg(machs.at(3)));
}

TEST_P(OpManageTest, DeleteAsksThenRemovesTheOperatorAndItsRights)
{
    const qint64 clerk = op("Clerk", 1);
    grantMenu(clerk, "B_1_3");
    grantMach(clerk, 3);
    grantDept(clerk, "East");
    Sys_Op_Manage w;
    w.Toolbar1_ButtonClick(3);
    EXPECT_EQ(lastMessage(), "Please select one administrator!");
    select(w, "Clerk");
    prompts.answer(ui::Answer::Cancel);
    w.Toolbar1_ButtonClick(3);
    EXPECT_EQ(lastMessage(), "Are you sure to delete administrator [ Clerk ] ?");
    EXPECT_EQ(prompts.last().icon, ui::Icon::None);
    EXPECT_EQ(count("Sys_Operator", "ID = ? AND Be_Delete = 0", {clerk}), 1);
    w.Toolbar1_ButtonClick(3);
    EXPECT_EQ(lastMessage(), "Deletion done!");
    EXPECT_EQ(count("Sys_Operator", "ID = ? AND Be_Delete = 1", {clerk}), 1);
    EXPECT_EQ(count("Sys_OP_Menu", "OP_ID = ?", {clerk}) + count("Sys_OP_Mach", "OP_ID = ?", {clerk}) +
                  count("Sys_OP_Department", "OP_ID = ?", {clerk}),
              0);
    EXPECT_TRUE(w.List1->findItems("Clerk", Qt::MatchExactly).isEmpty());
}

TEST_P(OpManageTest, EnterMovesOnAndStopsAtTheGradeInModify)
{
    op("Clerk", 1);
    Sys_Op_Manage w;
    w.show();
    QApplication::setActiveWindow(&w);
    w.Toolbar1_ButtonClick(1);
    w.Text1_KeyPress(13);
    EXPECT_TRUE(w.Combo1->hasFocus());
    w.Combo1_KeyPress(13);
    EXPECT_TRUE(w.Text2->hasFocus());
    w.Text2_KeyPress(13);
    EXPECT_TRUE(w.Text3->hasFocus());
    w.Toolbar1_ButtonClick(5);
    select(w, "Clerk");
    w.Toolbar1_ButtonClick(2);
    w.Combo1->setFocus();
    w.Combo1_KeyPress(13);
    EXPECT_TRUE(w.Combo1->hasFocus());
}

TEST_P(OpManageTest, CancelWritesNothingAndReturnsToBrowse)
{
    Sys_Op_Manage w;
    add(w, "Clerk", 1);
    w.Toolbar1_ButtonClick(5);
    EXPECT_EQ(w.mode(), Mode::Browse);
    EXPECT_EQ(count("Sys_Operator", "Op_Name = 'Clerk'"), 0);
    EXPECT_TRUE(prompts.messages().isEmpty());
}

} // namespace

// A click on a name shows that operator's name, grade and rights, as the arrow keys do, in both
// languages; the click is the operator's, on the list's item.
TEST_P(OpManageTest, AClickOnAnOperatorsNameShowsItsNameGradeAndRights)
{
    const qint64 clerk = op("Clerk", 1);
    grantMenu(clerk, "A_1");
    grantMenu(clerk, "B_1_3");
    grantMach(clerk, 7);
    grantDept(clerk, "East");
    op("Boss", 0);
    struct Step {
        const char* what;
        std::function<void(Sys_Op_Manage&)> act;
        const char* name;
        int grade; // the grade box's index: 0 super, 1 ordinary
        const char* keys;
        const char* depts;
        const char* terminals;
    };
    const auto click = [](const char* name) {
        return [name](Sys_Op_Manage& w) {
            const auto found = w.List1->findItems(name, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1);
            tessaly::testing::clickItem(*w.List1, found.front());
        };
    };
    const auto key = [](Qt::Key k) { return [k](Sys_Op_Manage& w) { QTest::keyClick(w.List1, k); }; };
    const char* everyDept = "Sales,East,Team A,Desk 1,Team B,West";
    const Step steps[] = {
        {"a click on Clerk", click("Clerk"), "Clerk", 1, "A_1,B_1_3", "East", "7"},
        {"a click on Boss", click("Boss"), "Boss", 0, nullptr, everyDept, "1,3,7"},
        {"Up", key(Qt::Key_Up), "Clerk", 1, "A_1,B_1_3", "East", "7"},
        {"Down", key(Qt::Key_Down), "Boss", 0, nullptr, everyDept, "1,3,7"},
        {"a click on Clerk again", click("Clerk"), "Clerk", 1, "A_1,B_1_3", "East", "7"},
    };
    for (const int language : {0, 1}) {
        core::state().Language_No = language;
        Sys_Op_Manage w;
        tessaly::testing::showForInput(w);
        for (const Step& k : steps) {
            SCOPED_TRACE(std::string(k.what) + (language ? " in English" : " in Chinese"));
            k.act(w);
            if (&k == &steps[0]) tessaly::testing::Grab_Shot(w, QString("op-manage-clicked-%1").arg(language));
            EXPECT_EQ(w.Text1->text(), k.name);
            EXPECT_EQ(w.Combo1->currentIndex(), k.grade);
            if (k.keys)
                EXPECT_EQ(tickedKeys(w.TV_CD), k.keys);
            else
                EXPECT_EQ(tickedKeys(w.TV_CD).count(',') + 1, 27); // a super operator has every right
            EXPECT_EQ(tickedDepts(w.TV_D), k.depts);
            EXPECT_EQ(tickedMachs(w), k.terminals);
            EXPECT_EQ(w.mode(), Mode::Browse);
        }
    }
}

TEST_P(OpManageTest, KeysInTheListShowAndSaveTheRightsOfTheOperatorTheyReach)
{
    const qint64 clerk = op("Clerk", 1);
    grantMenu(clerk, "B_1_3");
    const qint64 other = op("Other", 1);
    grantMenu(other, "C_1_5");
    grantMach(other, 3);
    Sys_Op_Manage w;
    tessaly::testing::showForInput(w);
    tessaly::testing::clickItem(*w.List1, w.List1->item(0)); // Admin: everything ticked
    EXPECT_EQ(ticked(w.TV_CD).count(',') + 1, 27);
    QTest::keyClick(w.List1, Qt::Key_Down);
    EXPECT_EQ(w.Text1->text(), "Clerk");
    EXPECT_EQ(ticked(w.TV_CD), "Staff Management");
    QTest::keyClick(w.List1, Qt::Key_End);
    EXPECT_EQ(w.Text1->text(), "Other");
    EXPECT_EQ(tickedMachs(w), "3");

    // Modify and Save without a change store exactly what is shown: Other's own rights.
    tessaly::testing::clickButton(*w.Toolbar1, 2);
    EXPECT_EQ(w.Text1->text(), "Other");
    tessaly::testing::clickButton(*w.Toolbar1, 4);
    EXPECT_EQ(lastMessage(), "Operation done!");
    EXPECT_EQ(rightsOf("Other"), QString("C_1_5|%1|").arg(machs.at(3)));
    EXPECT_EQ(rightsOf("Clerk"), "B_1_3||");

    // After the reload nothing is selected until the keys or a click select again.
    prompts.clear();
    tessaly::testing::clickButton(*w.Toolbar1, 3);
    EXPECT_EQ(prompts.messages(), QStringList{"Please select one administrator!"});
    QTest::keyClick(w.List1, Qt::Key_Down); // the first operator
    QTest::keyClick(w.List1, Qt::Key_Down);
    EXPECT_EQ(w.Text1->text(), "Clerk");
    prompts.clear();
    prompts.answer(ui::Answer::Ok);
    tessaly::testing::clickButton(*w.Toolbar1, 3);
    EXPECT_EQ(prompts.messages(), (QStringList{"Are you sure to delete administrator [ Clerk ] ?", "Deletion done!"}));
    EXPECT_EQ(column("SELECT Op_Name FROM Sys_Operator WHERE Be_Delete = 0 ORDER BY ID"), "Admin,Other");
}

