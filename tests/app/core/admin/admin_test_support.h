#pragma once
// Fixtures of the administration tests: the personnel fixture's main database (either engine,
// seeded, "Admin" logged in) plus a program folder with its settings database, the maintenance
// state of an "access" main database, a recorded end of the program, a pause that never waits,
// and triggers that make the engine refuse one statement.

#include "app/core/pause_pump.h"
#include "app/core/startup.h"
#include "tests/app/core/core_test_support.h"
#include "tests/app/personnel/personnel_test_support.h"

#include <QFileInfo>

namespace tessaly::testing {

class AdminTest : public PersonnelTest {
protected:
    void SetUp() override
    {
        PersonnelTest::SetUp();
        core::setEndProgramAction([this] { ++ended; });
        core::setPausePumpForTests([this](int ms) { pauses.push_back(ms); });
        auto& s = core::state();
        s.App_Dir = folder.appDir();
        s.Conn_Set = core::Settings_Connection_Text(s.App_Dir, QStringLiteral("brisklane"));
        if (GetParam() == db::Engine::Sqlite) {
            const QFileInfo fi(db->location());
            s.DB_Kind = "access";
            s.Acc_Local = true;
            s.Acc_Dir = fi.absolutePath() + "/";
            s.Acc_File = fi.fileName();
        } else {
            s.DB_Kind = "sql";
            s.Acc_Local = false;
        }
    }
    void TearDown() override
    {
        core::setEndProgramAction({});
        core::setPausePumpForTests({});
        core::setNowForTests({});
        PersonnelTest::TearDown();
    }

    // A terminal row; answers its ID.
    qint64 mach(int number, int type = 0, int deleted = 0)
    {
        c().execute("INSERT INTO Mach_Info (Mach_Name, Mach_Type, Be_Power) VALUES (?, ?, ?)", {number, type, deleted});
        return c().query("SELECT MAX(ID) AS M FROM Mach_Info").number("M");
    }
    qint64 count(const QString& table, const QString& where = QString(), const QVariantList& params = {})
    {
        return c().query("SELECT COUNT(*) AS N FROM " + table + (where.isEmpty() ? QString() : " WHERE " + where), params)
            .number("N");
    }

    // Makes the engine refuse `event` ("INSERT", "UPDATE", "DELETE") on a table for the rows
    // matching `when` (a condition on NEW or OLD, or "1 = 1").
    void refuse(db::Connection& on, const QString& table, const QString& event, const QString& when)
    {
        static int n = 0;
        const QString name = QString("refuse_%1").arg(++n);
        if (on.engine() == db::Engine::Sqlite) {
            on.execute(QString("CREATE TRIGGER %1 BEFORE %2 ON %3 WHEN %4 BEGIN SELECT RAISE(ABORT, 'refused by the "
                               "test'); END")
                           .arg(name, event, table, when));
        } else {
            on.execute(QString("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION "
                               "'refused by the test'; END $$")
                           .arg(name));
            on.execute(QString("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW WHEN (%4) EXECUTE FUNCTION %1()")
                           .arg(name, event, table, when));
        }
    }
    void refuse(const QString& table, const QString& event, const QString& when) { refuse(c(), table, event, when); }

    // The texts of the message boxes shown, in order.
    QStringList messages() const { return prompts.messages(); }
    QString lastMessage() const { return prompts.messages().value(prompts.messages().size() - 1); }

    ProgramFolder folder;
    int ended = 0;
    std::vector<int> pauses;
};

// The settings window's tests: a program folder with its settings database and no main database.
class SettingsTest : public ::testing::Test, public CoreFixture {
protected:
    SettingsTest()
    {
        core::state().Language_No = 1;
        core::state().App_Dir = folder.appDir();
        core::state().Conn_Set = core::Settings_Connection_Text(folder.appDir(), "brisklane");
    }
    QString lastMessage() const { return prompts.messages().value(prompts.messages().size() - 1); }

public:
    ProgramFolder folder;
};

} // namespace tessaly::testing
