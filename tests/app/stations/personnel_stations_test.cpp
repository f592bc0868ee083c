// Two stations at once on the personnel windows, each a program process of its own: two adds of
// one department name, two adds under one parent, an add under a department the other deletes, a
// delete while the other adds staff into the department, a top-level add beside an import that
// adds departments, two adds of one staff number, an add beside an import holding the number,
// and two custom fields opened. This test holds the database-wide lock until both stations wait,
// then lets them go at once. Each pair must end with the rows of running its two works one after
// the other, in one order or the other: both done, or the same one refused, with the window's own
// message. Every tree still loads afterwards.

#include "company.h"
#include "station_process.h"
#include "tests/support/db/test_database.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <tuple>

using namespace tessaly;
using tessaly::testing::Station_Process;
using tessaly::testing::TestDatabase;

// Readable failures for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const QString kStaffFile = QStringLiteral(IMPORT_FIXTURES "/heading.xlsx");       // Dan 301 Sales, Eve 302 Works
const QString kDeptsFile = QStringLiteral(IMPORT_FIXTURES "/unknown_depts.xlsx"); // Plant, Depot and Sales

const QString kDeptExists = "Append unsuccessfully: the dept. is existent, pls input others!";
const QString kJuniors = "Delete unsuccessfully: the junior dept. is existent yet, pls delete its all junior departments "
                         "in advance before deleting!";
const QString kHasStaff = "Delete unsuccessfully: staff are existent yet, pls delete all staff in advance before deleting!";
const QString kNumberExists = "The staff No. is existent, pls input others.";
const QString kFieldExists = "Operation failed: the name is existent, pls don't repeat!";
const QString kImportFailed = "Import unsuccessfully!";
const QString kImportedNumber = "In Excel file 2 line, [staff No.] have existed into data!";
const QString kChanged = "Another station changed or deleted this record after it was shown here. Nothing was saved: "
                         "please open it again and retry.";

struct Pair {
    const char* name;
    QStringList first, second;
    QStringList refusals; // what a refused station may say
};

const Pair kPairs[] = {
    {"SameDepartmentName", {"add-dept", "Welding"}, {"add-dept", "Welding", "Paint"}, {kDeptExists}},
    {"TwoUnderOneParent", {"add-dept", "Welding", "Assembly"}, {"add-dept", "Plating", "Assembly"}, {}},
    {"AddUnderADeletedParent", {"add-dept", "Shelving", "Stores"}, {"delete-dept", "Stores"}, {kJuniors, kChanged}},
    {"DeleteWhileStaffAreAdded", {"add-staff", "Zed", "50", "Stores"}, {"delete-dept", "Stores"}, {kHasStaff, kChanged}},
    {"TopLevelAddBesideAnImportsDepartments", {"add-dept", "Welding"}, {"import-staff", kDeptsFile}, {}},
    {"SameStaffNumber", {"add-staff", "Zed", "50", "Assembly"}, {"add-staff", "Yan", "50", "Paint"}, {kNumberExists}},
    {"StaffNumberBesideAnImport", {"add-staff", "Zed", "301", "Assembly"}, {"import-staff", kStaffFile},
     {kNumberExists, kImportFailed, kImportedNumber}},
    {"SameFieldName", {"open-field", "3", "Badge"}, {"open-field", "4", "Badge"}, {kFieldExists}},
    {"SameFieldSlot", {"open-field", "3", "Badge"}, {"open-field", "3", "Locker"}, {kChanged}},
};

// The rows of the personnel tables without their keys (two stations may hand keys out in either
// order), an employee's department by its name, each table's rows sorted.
QStringList Personnel_Rows(db::Connection& c)
{
    const char* const queries[] = {
        "SELECT 'HR_Dept', Dept_Name, One_No, Two_No, Three_No, Four_No, Dept_Level, Be_Power FROM HR_Dept",
        "SELECT 'HR_Personnel', p.Per_Name, p.Per_Code, p.Dept_Name, d.Dept_Name, p.Be_Power, p.Custom_3, p.Custom_4 "
        "FROM HR_Personnel p LEFT JOIN HR_Dept d ON d.ID = p.Dept_ID",
        "SELECT 'HR_Custom_Main', Custom_No, Custom_Name, Be_Open FROM HR_Custom_Main",
    };
    QStringList out;
    for (const char* sql : queries) {
        const db::Recordset rs = c.query(sql);
        QStringList rows;
        for (int r = 0; r < rs.recordCount(); ++r) {
            QStringList fields;
            for (const QVariant& v : rs.row(r)) fields << v.toString();
            rows << fields.join('|');
        }
        std::sort(rows.begin(), rows.end());
        out << rows;
    }
    return out;
}

// What two works left: each one's last line and the rows.
struct Outcome {
    QString first, second;
    QStringList rows;
};

class PersonnelStationsTest : public ::testing::TestWithParam<std::tuple<db::Engine, int>> {
protected:
    const Pair& pair() const { return kPairs[std::get<1>(GetParam())]; }
    // The shared company with the seeded custom fields and an empty department "Stores".
    std::unique_ptr<TestDatabase> company()
    {
        auto db = TestDatabase::create(std::get<0>(GetParam()));
        tessaly::testing::Fill_Company(db->conn());
        for (int n = 1; n <= 20; ++n)
            db->conn().execute("INSERT INTO HR_Custom_Main (Custom_No, Custom_Name, Sort_HR, Sort_TA, Sort_AC, Sort_Pay, "
                               "Be_Open) VALUES (?, ?, ?, ?, ?, ?, 0)",
                               {n, QString("Empty%1").arg(n), n, n, n, n});
        db->conn().execute("INSERT INTO HR_Dept (Dept_Name, One_No, Two_No, Three_No, Four_No, Dept_Level, Be_Power) "
                           "VALUES ('Stores', 3, 0, 0, 0, 1, 0)");
        return db;
    }
    Outcome serially(const QStringList& first, const QStringList& second)
    {
        auto db = company();
        Outcome o;
        o.first = Station_Process(db->connectionText(), first).result();
        o.second = Station_Process(db->connectionText(), second).result();
        o.rows = Personnel_Rows(db->conn());
        return o;
    }
};

std::string pairName(const ::testing::TestParamInfo<std::tuple<db::Engine, int>>& info)
{
    return std::string(kPairs[std::get<1>(info.param)].name) +
           (std::get<0>(info.param) == db::Engine::Sqlite ? "_Sqlite" : "_Postgres");
}

INSTANTIATE_TEST_SUITE_P(Engines, PersonnelStationsTest,
                         ::testing::Combine(::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                                            ::testing::Range(0, static_cast<int>(std::size(kPairs)))),
                         pairName);

bool refusedWithOneOf(const QString& result, const QStringList& refusals)
{
    for (const QString& text : refusals)
        if (result == "failed: " + text) return true;
    return false;
}

} // namespace

TEST_P(PersonnelStationsTest, TwoStationsAtOnceEndWithTheRowsOfOneAfterTheOther)
{
    const Pair& p = pair();
    const Outcome oneThenTwo = serially(p.first, p.second);
    const Outcome twoThenOne = serially(p.second, p.first);
    EXPECT_EQ(oneThenTwo.first, "done");
    EXPECT_EQ(twoThenOne.first, "done");

    auto db = company();
    const QStringList before = Personnel_Rows(db->conn());
    db::Connection holder;
    holder.open(db->connectionText());
    holder.beginLockedTransaction(db::WriteLock::Everything);
    Station_Process one(db->connectionText(), p.first);
    Station_Process two(db->connectionText(), p.second);
    // Both show the wait while this station writes; neither has stored anything.
    ASSERT_TRUE(one.saw("waiting")) << one.said().toStdString() << " " << one.result().toStdString();
    ASSERT_TRUE(two.saw("waiting")) << two.said().toStdString() << " " << two.result().toStdString();
    EXPECT_EQ(Personnel_Rows(db->conn()), before);
    holder.commit();
    const QString r1 = one.result(), r2 = two.result();
    for (const QString& r : {r1, r2})
        EXPECT_TRUE(r == "done" || refusedWithOneOf(r, p.refusals)) << r.toStdString() << " / " << one.said().toStdString()
                                                                     << " / " << two.said().toStdString();

    // The rows, and which station was refused, of one order or the other.
    const QStringList after = Personnel_Rows(db->conn());
    const bool asOneThenTwo = after == oneThenTwo.rows && (r1 == "done") == (oneThenTwo.first == "done") &&
                              (r2 == "done") == (oneThenTwo.second == "done");
    const bool asTwoThenOne = after == twoThenOne.rows && (r2 == "done") == (twoThenOne.first == "done") &&
                              (r1 == "done") == (twoThenOne.second == "done");
    EXPECT_TRUE(asOneThenTwo || asTwoThenOne)
        << r1.toStdString() << " / " << r2.toStdString() << "\nstored:\n" << after.join('\n').toStdString()
        << "\none then two (" << oneThenTwo.second.toStdString() << "):\n" << oneThenTwo.rows.join('\n').toStdString()
        << "\ntwo then one (" << twoThenOne.second.toStdString() << "):\n" << twoThenOne.rows.join('\n').toStdString();

    // Every station's trees and staff list still load.
    EXPECT_EQ(Station_Process(db->connectionText(), {"trees", "all"}).result(), "done");
}
