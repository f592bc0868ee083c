// A statistics run whose main database cannot take its results: a server connection that breaks
// while the run calculates (the session terminated, the server restarted) fails the run with the
// loss in the operator's language, stores nothing, and the next run of the same window connects
// again and stores the results; a database the program may not write fails the run at once,
// before anything is read or calculated. Another station's change while the run reads or
// calculates: the run computes from one state of its inputs, and a punch it read that another
// station changed meanwhile fails it with a text of its own, nothing stored.

#include "statistics_fixture.h"
#include "tests/support/db/file_modes.h"
#include "tests/support/db/private_server.h"
#include "tests/support/message_shot.h"

#include <QFile>
#include <QTimer>
#include <future>
#include <sys/stat.h>
#include <thread>

using namespace tessaly;
using namespace tessaly::testing;

namespace {

class StatisticsRaceTest : public StatisticsTest {
protected:
    // Calls `cut` once the run is inside its transaction: at the first time it lets events
    // through while it calculates.
    void whileCalculating(std::function<void()> cut)
    {
        auto* timer = new QTimer;
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, [=, this] {
            if (!core::state().Cn_Main->inTransaction()) return;
            timer->stop();
            timer->deleteLater();
            cut();
            cutDone = true;
        });
        timer->start();
    }
    bool cutDone = false;
};

// The restarts need a server of the test's own: the shared one serves the other tests meanwhile.
class StatisticsLossTest : public On_Private_Server<StatisticsRaceTest> {};

INSTANTIATE_TEST_SUITE_P(Engines, StatisticsLossTest, ::testing::Values(db::Engine::Postgres), engineName);

TEST_P(StatisticsLossTest, ARunWhoseConnectionBreaksStoresNothingAndTheNextRunStoresItAll)
{
    run("2024-03-04", "2024-03-08");
    const QStringList results = stored();
    struct Case {
        const char* name;
        int language;
        std::function<void()> cut;
        const char* said;
    };
    qint64 pid = 0;
    const Case cases[] = {
        {"the session terminated", 0, [&] { terminateSession(c(), pid, *core::state().Cn_Main); },
         "与数据库服务器 \"%1\" (数据库 \"%2\") 的连接已中断,正在进行的工作未保存,请重试!"},
        {"the server restarted", 1, [this] { server().restart(); },
         "The connection to the database server \"%1\" (database \"%2\") was lost. The work under way was not stored: "
         "please try again."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        core::state().Language_No = k.language;
        c().execute("DELETE FROM TA_Day_End");
        c().execute("DELETE FROM TA_QJ_End");
        c().execute("UPDATE TA_Record_Info SET R_State = 99");
        const QStringList before = stored();
        pid = sessionProcess(*core::state().Cn_Main);
        cutDone = false;
        whileCalculating(k.cut);
        prompts.clear();
        calculation::TA_End w;
        const Run_Copy failed = run(w, "2024-03-04", "2024-03-08", {"10", "9", "11"});
        ASSERT_TRUE(cutDone);
        EXPECT_FALSE(failed.shown);
        const PgServer s = server().settings();
        EXPECT_EQ(prompts.messages(),
                  QStringList{QString::fromUtf8(k.said).arg(QString("%1:%2").arg(s.host).arg(s.port), db->location())});
        EXPECT_EQ(stored(), before);
        // The same window's next run, in the same program.
        prompts.clear();
        EXPECT_TRUE(run(w, "2024-03-04", "2024-03-08", {"10", "9", "11"}).shown);
        EXPECT_EQ(prompts.messages(), QStringList{});
        EXPECT_EQ(stored(), results);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, StatisticsTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres), engineName);

// A main database the program may not write: SQLite opens a file it may only read read-only, a
// server may hold its database read-only. The locked transaction that starts the run sees it and
// refuses before anything is read.
TEST_P(StatisticsTest, ARunOnADatabaseThatMayNotBeWrittenFailsBeforeItReadsAnything)
{
    auto& s = core::state();
    QString said;
    if (GetParam() == db::Engine::Sqlite) {
        s.Cn_Main->close();
        ASSERT_EQ(::chmod(QFile::encodeName(db->location()).constData(), 0444), 0);
        // As root the file's mode alone would not stop the program's writes.
        const File_Modes_Apply asAnyUser;
        s.Cn_Main->open(db->connectionText());
        said = QString("The database file \"%1\" cannot be written (attempt to write a readonly database). Please make sure "
                       "this program may write the file and its folder, then try again.")
                   .arg(db->location());
    } else {
        s.Language_No = 0;
        c().execute(QString("ALTER DATABASE %1 SET default_transaction_read_only = on").arg(db->location()));
        s.Cn_Main->reopen();
        said = QString::fromUtf8("数据库 \"%1\" 只允许读取,不能写入(default_transaction_read_only = on)。请联系服务器管理员后再试!")
                   .arg(db->location());
    }
    const QStringList before = stored();
    calculation::TA_End w;
    const std::uint64_t sent = s.Cn_Main->statementsSent();
    const Run_Copy out = run(w, "2024-03-04", "2024-03-08", {"10", "9", "11"});
    EXPECT_FALSE(out.shown);
    EXPECT_EQ(prompts.messages(), QStringList{said});
    EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
    // Nothing was read, so nothing was calculated.
    EXPECT_EQ(s.Cn_Main->statementsSent(), sent);
    EXPECT_EQ(stored(), before);
}

} // namespace

namespace {

INSTANTIATE_TEST_SUITE_P(Engines, StatisticsRaceTest, ::testing::Values(db::Engine::Postgres), engineName);

// Runs the window while another station commits `change` in the middle of the run's reads: a
// session of the test holds the table `paused` (read after some of the others) until the change
// is committed, so the run waits there for it.
Run_Copy runWhileAnotherStationChanges(const QString& paused, const QStringList& change, const std::function<Run_Copy()>& run)
{
    const QString text = core::state().Conn_Main;
    const qint64 runs = sessionProcess(*core::state().Cn_Main);
    std::promise<void> holding;
    std::string failed;
    std::thread other([&] {
        try {
            db::Connection holder, station;
            holder.open(text);
            station.open(text);
            holder.beginTransaction();
            holder.execute(QString("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(paused));
            holding.set_value();
            // The run has read the tables before that one and waits for it.
            for (int k = 0; k < 1000; ++k) {
                if (holder.query("SELECT COUNT(*) AS N FROM pg_locks WHERE pid = ? AND NOT granted", {runs}).number("N") > 0)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            station.beginTransaction();
            for (const QString& sql : change) station.execute(sql);
            station.commit();
            holder.rollback();
        } catch (const std::exception& e) {
            failed = e.what();
            try {
                holding.set_value();
            } catch (...) {
            }
        }
    });
    holding.get_future().wait();
    Run_Copy out = run();
    other.join();
    EXPECT_EQ(failed, "");
    return out;
}

} // namespace

// A holiday, the rules or the leave types, changed by another station between two of the run's
// reads, are seen whole or not at all: the run stores exactly what it stores without the change.
// SQLite's write lock keeps every other station's change out of the run anyway.
TEST_P(StatisticsRaceTest, AChangeCommittedBetweenTheRunsReadsIsNotSeenByHalves)
{
    const QStringList codes{"10", "9", "11"};
    ASSERT_TRUE(run("2024-03-04", "2024-03-08", codes).shown);
    const QStringList unchanged = stored();
    struct Case {
        const char* name;
        const char* paused; // read after the change's first table, before its second
        QStringList change, undo;
    };
    const Case cases[] = {
        {"the rules changed and a holiday registered", "TA_Sys_Sum",
         {"UPDATE TA_Sys SET TA_ChiDao_Num = 240", "INSERT INTO TA_Pub_JieRi (Pub_JieRi_Name, Pub_JieRi_Date) VALUES ('Founders', '2024-03-04')"},
         {"UPDATE TA_Sys SET TA_ChiDao_Num = 480", "DELETE FROM TA_Pub_JieRi WHERE Pub_JieRi_Name = 'Founders'"}},
        {"a leave type deleted with its registrations", "TA_PaiBan",
         {"DELETE FROM TA_Qing_DengJi WHERE Type_Zi = 'Annual'", "DELETE FROM TA_QJ_Type WHERE QJ_Name = 'Annual'"},
         {"INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('Annual')",
          QString("INSERT INTO TA_Qing_DengJi (User_ID, Type_Main, Type_Zi, Type_JS, Date_B, Time_B, Time_E, Type_Say, DJ_Date) "
                  "VALUES (%1, 1, 'Annual', 1, '2024-03-08', '09:00:00', '11:00:00', 'flu', '2024-03-01 09:00:00')")
              .arg(ann)}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        prompts.clear();
        const Run_Copy during = runWhileAnotherStationChanges(k.paused, k.change, [&] {
            return run("2024-03-04", "2024-03-08", codes);
        });
        EXPECT_TRUE(during.shown);
        EXPECT_EQ(prompts.messages(), QStringList{});
        EXPECT_EQ(stored(), unchanged);
        // The change stands, and the next run computes from it.
        ASSERT_TRUE(run("2024-03-04", "2024-03-08", codes).shown);
        EXPECT_NE(stored(), unchanged);
        for (const QString& sql : k.undo) c().execute(sql);
        ASSERT_TRUE(run("2024-03-04", "2024-03-08", codes).shown);
        ASSERT_EQ(stored(), unchanged);
    }
}

// A punch the run read is deleted or changed by another station while the run calculates: the
// server refuses the run's write of its state. The run says so in the operator's language and
// stores nothing; the next run stores everything.
TEST_P(StatisticsRaceTest, APunchAnotherStationChangesWhileTheRunCalculatesFailsItWithNothingStored)
{
    struct Case {
        int language;
        QString change;
        const char* said;
    };
    const Case cases[] = {
        {0, QString("DELETE FROM TA_Record_Info WHERE ID = (SELECT MIN(ID) FROM TA_Record_Info WHERE Per_ID = %1)").arg(ann),
         "数据库 \"%1\" 在本次工作读取之后被其他工作站修改(could not serialize access due to concurrent delete),本次未保存任何内容,"
         "请重试!"},
        {1, QString("UPDATE TA_Record_Info SET In_Out = In_Out WHERE ID = (SELECT MAX(ID) FROM TA_Record_Info WHERE Per_ID = %1)")
                .arg(bob),
         "The database \"%1\" was changed by another station after this work read it (could not serialize access due to "
         "concurrent update). Nothing was stored: please try again."},
    };
    const auto count = [&](const QString& sql) { return c().query(sql).number("N"); };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.language);
        core::state().Language_No = k.language;
        c().execute("DELETE FROM TA_Day_End");
        c().execute("DELETE FROM TA_QJ_End");
        c().execute("UPDATE TA_Record_Info SET R_State = 99");
        cutDone = false;
        whileCalculating([&] { c().execute(k.change); });
        prompts.clear();
        calculation::TA_End w;
        const Run_Copy failed = run(w, "2024-03-04", "2024-03-08", {"10", "9", "11"});
        ASSERT_TRUE(cutDone);
        EXPECT_FALSE(failed.shown);
        EXPECT_EQ(prompts.messages(), QStringList{QString::fromUtf8(k.said).arg(db->location())});
        EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
        Message_Shot(prompts.last().text, prompts.last().icon, prompts.last().buttons,
                     QString("statistics-changed-%1").arg(k.language));
        EXPECT_EQ(count("SELECT COUNT(*) AS N FROM TA_Day_End"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) AS N FROM TA_QJ_End"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) AS N FROM TA_Record_Info WHERE R_State <> 99"), 0);
        prompts.clear();
        EXPECT_TRUE(run(w, "2024-03-04", "2024-03-08", {"10", "9", "11"}).shown);
        EXPECT_EQ(prompts.messages(), QStringList{});
        EXPECT_GT(count("SELECT COUNT(*) AS N FROM TA_Day_End"), 0);
    }
}
