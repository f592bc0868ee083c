/*
 * Prepares a fresh database for each test, seeds it and points the program's global state at it,
 * so windows can be built as if an operator had logged in. The state gets a connection of its own,
 * while the builders and queries of a test go through c(). Builders find related rows by name, so
 * departments must exist before the staff or grants that use them. Message boxes and file dialogs
 * are answered from a script that must be filled before the action that raises them.
 */
#pragma once
// Fixtures of the personnel tests: a main database on either engine with the seeded rows the
// windows expect, scripted prompts, a logged-in operator and builders for departments,
// employees and grants.

#include "app/core/state.h"
#include "platform/db/connection.h"
#include "platform/ui/scripted_prompts.h"
#include "tests/support/db/test_database.h"

#include <QTreeWidget>
#include <gtest/gtest.h>

// Readable failures for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace tessaly::testing {

class PersonnelTest : public ::testing::TestWithParam<db::Engine> {
protected:
    void SetUp() override
    {
        // Starts from a clean global state, so nothing set by an earlier test carries over.
        core::Reset_State();
        db = TestDatabase::create(GetParam());
        c().execute("INSERT INTO Sys_Info (Unit_Name, Pay_Decimal, TA_Repeat) VALUES ('Acme Works', 2, 1)");
        // All twenty custom fields exist but are closed, named Empty1 to Empty20; openField()
        // turns single ones on.
        for (int n = 1; n <= 20; ++n)
            c().execute("INSERT INTO HR_Custom_Main (Custom_No, Custom_Name, Sort_HR, Sort_TA, Sort_AC, Sort_Pay, Be_Open) "
                        "VALUES (?, ?, ?, ?, ?, ?, 0)",
                        {n, QString("Empty%1").arg(n), n, n, n, n});
        c().execute("INSERT INTO Sys_Operator (Op_Name, Op_Grade, Be_Delete) VALUES ('Admin', 0, 0)");
        auto& s = core::state();
        s.Language_No = 1;
        s.Company_Name = "Acme Works";
        s.Conn_Main = db->connectionText();
        s.Cn_Main = std::make_unique<db::Connection>();
        s.Cn_Main->open(db->connectionText());
        logIn("Admin");
    }
    // Runs before the members are destroyed, so the global state is reset while the test database
    // still exists.
    void TearDown() override { core::Reset_State(); }

    db::Connection& c() { return db->conn(); }
    qint64 id(const QString& table, const QString& column, const QVariant& value)
    {
        // Table and column go into the text because placeholders can only stand for values. Rows
        // marked deleted are found too, the lowest ID wins among equal names, and 0 means not
        // found.
        const db::Recordset rs = c().query(QString("SELECT ID FROM %1 WHERE %2 = ? ORDER BY ID").arg(table, column), {value});
        return rs.isEmpty() ? 0 : rs.number("ID");
    }
    qint64 dept(const QString& name, int one, int two = 0, int three = 0, int four = 0, int deleted = 0)
    {
        // The deepest number that is not zero sets the level: 1,1,0,0 gives 2.
        const int level = four ? 4 : three ? 3 : two ? 2 : 1;
        // Be_Power holds the deleted flag here, 1 meaning deleted, whereas in Sys_OP_Department
        // below 1 marks a grant.
        c().execute("INSERT INTO HR_Dept (Dept_Name, One_No, Two_No, Three_No, Four_No, Dept_Level, Be_Power) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?)",
                    {name, one, two, three, four, level, deleted});
        return id("HR_Dept", "Dept_Name", name);
    }
    qint64 staff(const QString& name, int code, const QString& deptName, int deleted = 0)
    {
        // An unknown department name is not refused: id() returns 0 and the employee is stored
        // with Dept_ID 0.
        c().execute("INSERT INTO HR_Personnel (Dept_ID, Dept_Name, Per_Name, Per_Code, Be_Power) VALUES (?, ?, ?, ?, ?)",
                    {id("HR_Dept", "Dept_Name", deptName), deptName, name, code, deleted});
        // Reads the newest row rather than searching by name, so two employees may share a name.
        const db::Recordset rs = c().query("SELECT MAX(ID) AS M FROM HR_Personnel");
        return rs.number("M");
    }
    // An operator of grade 1 granted the named departments.
    void grantedOperator(const QString& name, const QStringList& depts)
    {
        c().execute("INSERT INTO Sys_Operator (Op_Name, Op_Grade, Be_Delete) VALUES (?, 1, 0)", {name});
        const qint64 op = id("Sys_Operator", "Op_Name", name);
        for (const QString& d : depts)
            c().execute("INSERT INTO Sys_OP_Department (OP_ID, Department_ID, Be_Power) VALUES (?, ?, 1)",
                        {op, id("HR_Dept", "Dept_Name", d)});
    }
    void logIn(const QString& name)
    {
        core::state().Login_ID = static_cast<qint32>(id("Sys_Operator", "Op_Name", name));
        core::state().Login_Name = name;
    }
    void openField(int no, const QString& name)
    {
        // Updates a seeded row, so a number outside 1 to 20 changes nothing.
        c().execute("UPDATE HR_Custom_Main SET Be_Open = 1, Custom_Name = ? WHERE Custom_No = ?", {name, no});
    }
    // One column of a query as texts joined by ",", in the query's order.
    QString column(const QString& sql, const QVariantList& params = {})
    {
        const db::Recordset rs = c().query(sql, params);
        QStringList out;
        // NULL becomes an empty text, and a query without rows gives an empty string.
        for (int r = 0; r < rs.recordCount(); ++r) out << rs.row(r).at(0).toString();
        return out.join(",");
    }

    std::unique_ptr<TestDatabase> db;
    ui::ScriptedPrompts prompts;
    // Declared after prompts, so it is destroyed first and the script outlives its registration.
    ui::ScopedPrompts use{prompts};
};

// The tree as "text(key)" lines, indented two blanks per level, depth first.
inline QString treeText(const QTreeWidget& tree)
{
    QStringList out;
    // A std::function held by reference, so that the lambda can call itself for the children.
    std::function<void(const QTreeWidgetItem*, int)> walk = [&](const QTreeWidgetItem* n, int depth) {
        out << QString(depth * 2, ' ') + n->text(0) + "(" + n->data(0, Qt::UserRole).toString() + ")";
        for (int k = 0; k < n->childCount(); ++k) walk(n->child(k), depth + 1);
    };
    for (int k = 0; k < tree.topLevelItemCount(); ++k) walk(tree.topLevelItem(k), 0);
    return out.join("\n");
}

} // namespace tessaly::testing
