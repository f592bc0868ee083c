// The collection's own table of terminals read but not stored cannot be made: the collection
// names the cause (a database the program may not write, a full disk) instead of the missing
// table, asks the terminal for nothing it would mark read, and once the cause is gone the next
// collection makes the table and stores every punch.

#include "app/terminals/fg_record.h"
#include "app/terminals/pending_collection.h"
#include "terminals_test_support.h"
#include "tests/app/core/input_events.h"
#include "tessaly/components/records.h"
#include "tests/support/db/file_modes.h"

#include <QFile>
#include <sys/stat.h>

using namespace tessaly;
using namespace tessaly::terminals;
using tessaly::testing::TerminalsTest;

namespace {

class PendingTableTest : public TerminalsTest {
public:
    void SetUp() override
    {
        TerminalsTest::SetUp();
        c().execute("INSERT INTO HR_Personnel (Per_Name, Per_Code, Dept_Name) VALUES ('Ann', 101, 'Works')");
        tcpMach(1);
        terminals.with(1, [](sim::tq710b::Model& m) {
            for (int h : {7, 12, 17}) m.generalLogs.push_back(tessaly::testing::Punch_Log(101, 1, 1, components::LogDate{2024, 5, 17, h, 0}));
            m.generalRead = 0;
        });
    }
    void TearDown() override
    {
        if (GetParam() == db::Engine::Sqlite) ::chmod(QFile::encodeName(db->location()).constData(), 0600);
        TerminalsTest::TearDown();
    }
    void reopenProgram(bool asAnyUser)
    {
        auto& cn = *core::state().Cn_Main;
        cn.close();
        if (!asAnyUser) return cn.open(db->connectionText());
        const tessaly::testing::File_Modes_Apply modes;
        cn.open(db->connectionText());
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, PendingTableTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

struct Cause {
    const char* name;
    bool sqliteOnly;
    std::function<void(PendingTableTest&)> arrange, heal;
    QString said; // %1: the file or database as the texts name it
};

TEST_P(PendingTableTest, ATableThatCannotBeMadeIsReportedByItsCause)
{
    const bool file = GetParam() == db::Engine::Sqlite;
    const std::vector<Cause> causes = {
        // SQLite opens a file it may not write read-only; as root the mode holds only without
        // the capabilities that pass over it. A server may hold the database read-only.
        {"a database that may not be written", false,
         [file](PendingTableTest& t) {
             if (file) {
                 ASSERT_EQ(::chmod(QFile::encodeName(t.db->location()).constData(), 0444), 0);
                 t.reopenProgram(true);
             } else {
                 t.c().execute(QString("ALTER DATABASE %1 SET default_transaction_read_only = on").arg(t.db->location()));
                 t.reopenProgram(false);
             }
         },
         [file](PendingTableTest& t) {
             if (file)
                 ::chmod(QFile::encodeName(t.db->location()).constData(), 0600);
             else
                 t.c().execute(QString("ALTER DATABASE %1 RESET default_transaction_read_only").arg(t.db->location()));
             t.reopenProgram(false);
         },
         // The run's first locked transaction (the check of the ticked terminals) finds it out.
         file ? "%1 cannot be written (attempt to write a readonly database). Please make sure this program may write the "
                "file and its folder, then try again."
              : "%1 accepts no writes (default_transaction_read_only = on). Please ask the server's administrator, then "
                "try again."},
        // The engine's limit of pages stands for a full disk: it fails the write the same way.
        {"a full disk", true,
         [](PendingTableTest& t) {
             auto& cn = *core::state().Cn_Main;
             cn.query(QString("PRAGMA max_page_count = %1").arg(cn.query("PRAGMA page_count").row(0).at(0).toLongLong()));
         },
         [](PendingTableTest& t) { t.reopenProgram(false); },
         "%1 cannot grow: its disk is full (database or disk is full). Please free space on that disk, then try again."},
    };
    const QString name = file ? QString("The database file \"%1\"").arg(db->location())
                              : QString("The database \"%1\"").arg(db->location());
    for (const Cause& k : causes) {
        if (k.sqliteOnly && !file) continue;
        SCOPED_TRACE(k.name);
        k.arrange(*this);
        auto w = std::make_unique<Fg_Record>(*main);
        w->show();
        prompts.clear();
        tessaly::testing::clickButton(*w->Toolbar1, 12);
        tessaly::testing::clickButton(*w->Toolbar1, 2);
        EXPECT_EQ(prompts.messages(), QStringList({k.said.arg(name), "terminal [ 1 ] is/are failed!", "Upload done!"}));
        // The terminal was asked for nothing it marks read.
        terminals.with(1, [](sim::tq710b::Model& m) { EXPECT_EQ(m.generalRead, 0u); });

        k.heal(*this);
        prompts.clear();
        tessaly::testing::clickButton(*w->Toolbar1, 12);
        tessaly::testing::clickButton(*w->Toolbar1, 2);
        EXPECT_EQ(prompts.messages(), QStringList{"Upload done!"});
        EXPECT_EQ(number("SELECT COUNT(*) AS N FROM TA_Record_Info"), 3);
        EXPECT_TRUE(db::tableExists(c(), "TA_Record_Pending"));
        c().execute("DELETE FROM TA_Record_Info");
        c().execute("DROP TABLE TA_Record_Pending");
        // Its pages leave the file, so that the next table needs new ones.
        if (file) c().execute("VACUUM");
        terminals.with(1, [](sim::tq710b::Model& m) { m.generalRead = 0; });
    }
}

} // namespace
