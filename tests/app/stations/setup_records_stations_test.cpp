// Two stations pressing the same set-up or registration button at once, each a program process
// of its own driving the real window: a schedule generation beside a holiday's registration,
// two overtime or leave registrations over the same staff and days, a leave registration beside
// its leave type's deletion, two manual punches of the same second, a manual punch beside a
// collection, two leave types added at the limit, two periods or shifts of one name. This test
// holds the database-wide lock until both stations show that they wait, then lets them go at
// once: the stored rows must be those of the two works one after the other, in one order or the
// other, and a station is either done or refused with its window's own message.

#include "company.h"
#include "station_process.h"
#include "tests/support/db/test_database.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace tessaly;
using tessaly::testing::Fill_Company;
using tessaly::testing::Station_Process;
using tessaly::testing::TestDatabase;

namespace {

// What the works need beyond the company: two overtime periods and a second leave type.
void Fill_Setup_Records(db::Connection& c)
{
    for (const char* name : {"OT A", "OT B"})
        c.execute("INSERT INTO TA_TimeTable (BD_Name, SB_Time, XB_Time, Be_JiaBan, Be_Del) VALUES (?, '18:00:00', '20:00:00', 1, 0)",
                  {QString(name)});
    c.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('Annual')");
}

// The rows of the tables these works write, without their keys and the registration's clock
// time, each table's rows sorted.
QStringList Rows(db::Connection& c)
{
    QStringList out;
    for (const char* table : {"TA_TimeTable", "TA_Shift", "TA_QJ_Type", "TA_Pub_JieRi", "TA_PaiBan", "TA_JiaBan",
                              "TA_Qing_DengJi", "TA_Record_Info"})
        out << tessaly::testing::Table_Rows(c, table, {"BD_ID", "DJ_Date"});
    return out;
}

struct Pair {
    QStringList first, second;
    QStringList prepare;   // statements run on the company first
    QString refusal;       // the window's message for a refused station
    int refused;           // how many stations end refused: 0, 1, or -1 for none or one
    QString check;         // a query over the rows afterwards ...
    QString expected;      // ... and its answer
};

class SetupRecordsStationsTest : public ::testing::TestWithParam<db::Engine> {
protected:
    std::unique_ptr<TestDatabase> company(const Pair& pair)
    {
        auto db = TestDatabase::create(GetParam());
        Fill_Company(db->conn());
        Fill_Setup_Records(db->conn());
        for (const QString& sql : pair.prepare) db->conn().execute(sql);
        return db;
    }
    // A station's command line; an import reads a copy of its own, since it deletes the file.
    QStringList work(QStringList work)
    {
        if (work.value(0) != "import") return work;
        static int copies = 0;
        const QString file = folder.path() + QString("/export-%1.txt").arg(++copies);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // Each employee clocking in on the 9th at 08:11:00, from terminal 3.
        QByteArray text = "No\tMchn\tEnNo\tName\t\tMode\tIOMd\tDateTime\t\r\n";
        for (int code = 1; code <= 6; ++code)
            text += QString("%1\t3\t%2\tStaff\t1\t1\t2024-03-09 08:11:00\r\n").arg(code).arg(code).toUtf8();
        f.write(text);
        work << file;
        return work;
    }
    // The rows after the two works ran one after the other.
    QStringList serially(const Pair& pair, const QStringList& one, const QStringList& two)
    {
        auto db = company(pair);
        {
            Station_Process s(db->connectionText(), work(one));
            EXPECT_EQ(s.result(), "done") << one.join(' ').toStdString() << ": " << s.said().toStdString();
        }
        {
            Station_Process s(db->connectionText(), work(two));
            s.result();
        }
        return Rows(db->conn());
    }
    void atOnce(const Pair& pair)
    {
        const QStringList oneThenTwo = serially(pair, pair.first, pair.second);
        const QStringList twoThenOne = pair.first == pair.second ? oneThenTwo : serially(pair, pair.second, pair.first);

        auto db = company(pair);
        const QStringList before = Rows(db->conn());
        db::Connection holder;
        holder.open(db->connectionText());
        holder.beginLockedTransaction(db::WriteLock::Everything);
        Station_Process one(db->connectionText(), work(pair.first));
        Station_Process two(db->connectionText(), work(pair.second));
        // Both show the wait while this station writes; neither has stored anything.
        ASSERT_TRUE(one.saw("waiting")) << one.said().toStdString() << " " << one.result().toStdString();
        ASSERT_TRUE(two.saw("waiting")) << two.said().toStdString() << " " << two.result().toStdString();
        EXPECT_EQ(Rows(db->conn()), before);
        holder.commit();

        int refused = 0;
        for (Station_Process* s : {&one, &two}) {
            const QString result = s->result();
            if (result == "done") continue;
            ++refused;
            EXPECT_EQ(result, "failed: " + pair.refusal) << s->said().toStdString();
        }
        if (pair.refused >= 0) EXPECT_EQ(refused, pair.refused);
        else EXPECT_LE(refused, 1);

        const QStringList after = Rows(db->conn());
        EXPECT_NE(after, before);
        EXPECT_TRUE(after == oneThenTwo || after == twoThenOne)
            << "stored:\n" << after.join('\n').toStdString() << "\none then two:\n" << oneThenTwo.join('\n').toStdString()
            << "\ntwo then one:\n" << twoThenOne.join('\n').toStdString();
        const db::Recordset rs = db->conn().query(pair.check);
        EXPECT_EQ(rs.isEmpty() ? QString() : rs.row(0).at(0).toString(), pair.expected) << pair.check.toStdString();
    }
    QTemporaryDir folder;
};

INSTANTIATE_TEST_SUITE_P(Engines, SetupRecordsStationsTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

} // namespace

TEST_P(SetupRecordsStationsTest, AGenerationBesideAHolidaysRegistrationKeepsTheHoliday)
{
    atOnce({{"holiday", "2024-03-06", "Founders Day"},
            {"generate", "2024-03-04", "2024-03-10", "Day"},
            {},
            {},
            0,
            "SELECT COUNT(*) FROM TA_PaiBan WHERE PB_Nian = 2024 AND PB_Yue = 3 AND PB_6 = -2 AND PB_5 > 0 AND PB_7 > 0",
            "6"});
}

TEST_P(SetupRecordsStationsTest, TwoOvertimeRegistrationsOverTheSameDaysStoreEachEmployeeDayOnce)
{
    atOnce({{"overtime", "2024-03-04", "2024-03-08", "OT A"},
            {"overtime", "2024-03-04", "2024-03-08", "OT B"},
            {},
            {},
            0,
            "SELECT COUNT(*) || ' rows, ' || COUNT(DISTINCT Date_Time || '/' || User_ID) || ' employee-days, ' || "
            "COUNT(DISTINCT Time_ID) || ' period' FROM TA_JiaBan",
            "30 rows, 30 employee-days, 1 period"});
}

TEST_P(SetupRecordsStationsTest, TwoLeaveRegistrationsOverTheSameDaysStoreBoth)
{
    // Leave is registered as often as it is added: twice for each employee-day.
    atOnce({{"leave", "Annual", "2024-03-11", "2024-03-12"},
            {"leave", "Annual", "2024-03-11", "2024-03-12"},
            {},
            {},
            0,
            "SELECT COUNT(*) FROM TA_Qing_DengJi WHERE Type_Zi = 'Annual'",
            "24"});
}

TEST_P(SetupRecordsStationsTest, ALeaveRegistrationBesideItsTypesDeletionIsRefusedOrDeletedWithIt)
{
    atOnce({{"leave", "Annual", "2024-03-11", "2024-03-12"},
            {"delete-leave-type", "Annual"},
            {},
            db::changedRowText(),
            -1,
            "SELECT COUNT(*) FROM TA_Qing_DengJi WHERE Type_Zi = 'Annual'",
            "0"});
}

TEST_P(SetupRecordsStationsTest, TwoManualPunchesOfTheSameSecondStoreOne)
{
    atOnce({{"punch", "2024-03-09", "08:30:00"},
            {"punch", "2024-03-09", "08:30:00"},
            {},
            {},
            0,
            "SELECT COUNT(*) FROM TA_Record_Info WHERE R_Qian = 1 AND Date_Time = '2024-03-09 08:30:00'",
            "6"});
}

TEST_P(SetupRecordsStationsTest, AManualPunchBesideACollectionOfTheSameSecond)
{
    // A collection skips a punch whose staff number and second are stored, manual or not; a
    // manual punch is blocked by manual punches only. Either order is one after the other.
    atOnce({{"punch", "2024-03-09", "08:11:00"},
            {"import"},
            {},
            {},
            0,
            "SELECT COUNT(*) FROM TA_Record_Info WHERE R_Qian = 1 AND Date_Time = '2024-03-09 08:11:00'",
            "6"});
}

TEST_P(SetupRecordsStationsTest, TwoLeaveTypesAddedAtThirteenStoreFourteenAndOneRefusal)
{
    QStringList eleven;
    for (int k = 1; k <= 11; ++k) eleven << QString("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('Type %1')").arg(k);
    atOnce({{"add-leave-type", "Home"},
            {"add-leave-type", "Away"},
            eleven,
            "Failed: No more than 14 leave types!",
            1,
            "SELECT COUNT(*) FROM TA_QJ_Type",
            "14"});
}

TEST_P(SetupRecordsStationsTest, TwoPeriodsOrShiftsOfOneNameStoreOneAndOneRefusal)
{
    atOnce({{"add-period", "Night"},
            {"add-period", "Night"},
            {},
            "This one is existent, pls name again!",
            1,
            "SELECT COUNT(*) FROM TA_TimeTable WHERE BD_Name = 'Night'",
            "1"});
    atOnce({{"add-shift", "Late", "OT A"},
            {"add-shift", "Late", "OT A"},
            {},
            "This one is existent, pls name again!",
            1,
            "SELECT COUNT(*) FROM TA_Shift WHERE BC_Name = 'Late'",
            "1"});
}
