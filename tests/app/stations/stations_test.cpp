// Several stations on one main database, each a program process of its own with its own
// connection: two statistics runs at once (overlapping staff and not), two collections of the
// same punches, a collection beside a statistics run. This test holds the database-wide lock
// itself until both stations show that they wait, then lets them go at once; each pair must end
// with exactly the rows of running its two works one after the other, in one order or the other.

#include "company.h"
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

constexpr int kPatienceMs = 60000;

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

// One station: a program process with its own settings database, running one work.
class Station {
public:
    Station(const QString& mainText, const QStringList& work, QTemporaryDir& folder)
        : settings_(TestDatabase::create(db::Engine::Sqlite, db::settingsTables()))
    {
        QStringList args{mainText, settings_->connectionText()};
        args << work;
        if (work.value(0) == "import") {
            // Each station reads its own copy: an import deletes the file it read.
            static int copies = 0;
            const QString file = folder.path() + QString("/export-%1.txt").arg(++copies);
            QFile f(file);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(exportFile());
            args << file;
        }
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(QStringLiteral(TESSALY_STATION), args);
    }
    ~Station()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // Waits until the station printed `line`; false when it ended or the patience ran out first.
    bool saw(const QString& line)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            while (process_.canReadLine()) {
                const QString got = QString::fromUtf8(process_.readLine()).trimmed();
                lines_ << got;
                if (got == line) return true;
            }
            if (process_.state() == QProcess::NotRunning || t.elapsed() > kPatienceMs) return false;
            process_.waitForReadyRead(200);
        }
    }
    // The station's last line once it ended ("done" or "failed: ...").
    QString result()
    {
        process_.waitForFinished(kPatienceMs);
        while (process_.canReadLine()) lines_ << QString::fromUtf8(process_.readLine()).trimmed();
        const QString err = QString::fromUtf8(process_.readAllStandardError()).trimmed();
        if (lines_.isEmpty()) return "no output; " + err;
        return lines_.last();
    }
    QString said() const { return lines_.join(" / "); }

private:
    std::unique_ptr<TestDatabase> settings_;
    QProcess process_;
    QStringList lines_;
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
