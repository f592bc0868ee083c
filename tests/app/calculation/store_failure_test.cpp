// A statistics run whose main database cannot take its results: a server connection that breaks
// while the run calculates (the session terminated, the server restarted) fails the run with the
// loss in the operator's language, stores nothing, and the next run of the same window connects
// again and stores the results; a database the program may not write fails the run at once,
// before anything is read or calculated.

#include "statistics_fixture.h"
#include "tests/support/db/file_modes.h"
#include "tests/support/db/private_server.h"

#include <QFile>
#include <QTimer>
#include <sys/stat.h>

using namespace tessaly;
using namespace tessaly::testing;

namespace {

// The restarts need a server of the test's own: the shared one serves the other tests meanwhile.
class StatisticsLossTest : public On_Private_Server<StatisticsTest> {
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
