// Several stations on one main database, each a program process of its own with its own
// connection: two statistics runs at once (overlapping staff and not), two collections of the
// same punches, a collection beside a statistics run. This test holds the database-wide lock
// itself until both stations show that they wait, then lets them go at once; each pair must end
// with exactly the rows of running its two works one after the other, in one order or the other.

#include "company.h"
#include "station_process.h"
#include "tests/support/db/test_database.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace tessaly;
using tessaly::testing::Fill_Company;
using tessaly::testing::Stored_Rows;
using tessaly::testing::TestDatabase;

namespace {

// Punches of the staff numbers 1 to 6 as a terminal's USB export lists them: the 4th's morning
// punches and the 8th's, which the database holds but for 1 and 4 (whose results they change),
// and new ones on the 9th.
QByteArray exportFile()
{
    QByteArray text = "No\tMchn\tEnNo\tName\t\tMode\tIOMd\tDateTime\t\r\n";
    int line = 0;
    for (int code = 1; code <= 6; ++code)
        for (const QString& when : {QString("2024-03-04 07:5%1:00").arg(code), QString("2024-03-08 07:5%1:00").arg(code),
                                    QString("2024-03-08 17:0%1:00").arg(code), QString("2024-03-09 08:1%1:00").arg(code)})
            text += QString("%1\t3\t%2\tStaff\t1\t1\t%3\r\n").arg(++line).arg(code).arg(when).toUtf8();
    return text;
}

// One station: a program process with its own settings database, running one work. An import
// reads a copy of the export file of its own, since an import deletes the file it read.
class Station : public tessaly::testing::Station_Process {
public:
    Station(const QString& mainText, const QStringList& work, QTemporaryDir& folder)
        : Station_Process(mainText, withFile(work, folder))
    {
    }

private:
    static QStringList withFile(QStringList work, QTemporaryDir& folder)
    {
        if (work.value(0) != "import") return work;
        static int copies = 0;
        const QString file = folder.path() + QString("/export-%1.txt").arg(++copies);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(exportFile());
        work << file;
        return work;
    }
};

struct Pair {
    const char* name;
    QStringList first, second;
};

const QStringList kAllStaff{"stats", "2024-03-01", "2024-03-10", "1,2,3,4,5,6"};

const Pair kPairs[] = {
    {"two statistics runs over overlapping staff", {"stats", "2024-03-01", "2024-03-10", "1,2,3,4"},
     {"stats", "2024-03-01", "2024-03-10", "3,4,5,6"}},
    {"two statistics runs over disjoint staff", {"stats", "2024-03-01", "2024-03-10", "1,2,3"},
     {"stats", "2024-03-04", "2024-03-09", "4,5,6"}},
    {"two collections of the same punches", {"import"}, {"import"}},
    {"a collection beside a statistics run", {"import"}, kAllStaff},
};

class StationsTest : public ::testing::TestWithParam<db::Engine> {
protected:
    std::unique_ptr<TestDatabase> company()
    {
        auto db = TestDatabase::create(GetParam());
        Fill_Company(db->conn());
        return db;
    }
    // The rows after the two works ran one after the other.
    QStringList serially(const QStringList& first, const QStringList& second)
    {
        auto db = company();
        for (const QStringList& work : {first, second}) {
            Station s(db->connectionText(), work, folder);
            const QString result = s.result();
            EXPECT_EQ(result, "done") << work.join(' ').toStdString();
        }
        return Stored_Rows(db->conn());
    }
    QTemporaryDir folder;
};

INSTANTIATE_TEST_SUITE_P(Engines, StationsTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

} // namespace

TEST_P(StationsTest, TwoStationsAtOnceEndWithTheRowsOfOneAfterTheOther)
{
    for (const Pair& pair : kPairs) {
        SCOPED_TRACE(pair.name);
        const QStringList oneThenTwo = serially(pair.first, pair.second);
        const QStringList twoThenOne = serially(pair.second, pair.first);
        // A statistics run stores leave rows (the sick days), a collection adds punches.
        const bool stats = pair.first.value(0) == "stats" || pair.second.value(0) == "stats";
        EXPECT_EQ(!oneThenTwo.filter(QRegularExpression("^TA_QJ_End: ")).isEmpty(), stats);

        auto db = company();
        const QStringList before = Stored_Rows(db->conn());
        db::Connection holder;
        holder.open(db->connectionText());
        holder.beginLockedTransaction(db::WriteLock::Everything);
        Station one(db->connectionText(), pair.first, folder);
        Station two(db->connectionText(), pair.second, folder);
        // Both show the wait while this station writes; neither has stored anything.
        ASSERT_TRUE(one.saw("waiting")) << one.said().toStdString() << " " << one.result().toStdString();
        ASSERT_TRUE(two.saw("waiting")) << two.said().toStdString() << " " << two.result().toStdString();
        EXPECT_EQ(Stored_Rows(db->conn()), before);
        holder.commit();
        EXPECT_EQ(one.result(), "done") << one.said().toStdString();
        EXPECT_EQ(two.result(), "done") << two.said().toStdString();

        const QStringList after = Stored_Rows(db->conn());
        EXPECT_NE(after, before);
        EXPECT_TRUE(after == oneThenTwo || after == twoThenOne)
            << "stored:\n" << after.join('\n').toStdString() << "\none then two:\n" << oneThenTwo.join('\n').toStdString();
    }
}
