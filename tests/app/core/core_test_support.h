#pragma once
// Fixtures of the core tests: a program folder with its settings database, scripted prompts,
// and a recorded end of the program instead of the real one.

#include "app/core/startup.h"
#include "app/core/state.h"
#include "app/core/windows.h"
#include "platform/db/connection.h"
#include "platform/ui/scripted_prompts.h"
#include "tests/support/db/test_database.h"

#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tessaly::testing {

// A program folder as an installation leaves it: "Connect_Data.mdb", optionally
// "Main_Data.mdb" and "Language.dat".
class ProgramFolder {
public:
    ProgramFolder() { db::createSqliteFile(dir_.filePath("Connect_Data.mdb"), db::settingsTables()); }
    QString appDir() const { return dir_.path() + "/"; }
    QString program() const { return dir_.filePath("tessaly"); }
    QString path(const QString& name) const { return dir_.filePath(name); }
    void makeMainFile() { db::createSqliteFile(dir_.filePath("Main_Data.mdb"), db::mainTables()); }
    void write(const QString& name, const QByteArray& bytes, QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner)
    {
        QFile f(dir_.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        f.setPermissions(perms);
    }
    // A statement on the settings database.
    db::Recordset settings(const QString& sql, const QVariantList& params = {})
    {
        db::Connection c;
        c.open("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + db::quoteConnectionValue(dir_.filePath("Connect_Data.mdb")));
        db::Recordset rs;
        if (sql.startsWith("SELECT", Qt::CaseInsensitive))
            rs = c.query(sql, params);
        else
            c.execute(sql, params);
        c.close();
        return rs;
    }
    // A Connect_Tabel row that names the given test database.
    void pointAt(TestDatabase& main)
    {
        if (main.engine() == db::Engine::Sqlite) {
            const QString file = main.location();
            const qsizetype slash = file.lastIndexOf('/');
            settings("INSERT INTO Connect_Tabel (DB_Name, DB_Type, Acc_Path, Acc_Name) VALUES ('Main_Data', 'access', ?, ?)",
                     {file.left(slash + 1), file.mid(slash + 1)});
        } else {
            const PgServer pg = PgServer::fromEnvironment();
            settings("INSERT INTO Connect_Tabel (DB_Name, DB_Type, SQL_Login, SQL_User, SQL_Password, SQL_Name, SQL_Server) "
                     "VALUES ('Main_Data', 'sql', '1', ?, ?, ?, ?)",
                     {pg.user, pg.password, main.location(), pg.host + "," + QString::number(pg.port)});
        }
    }

private:
    QTemporaryDir dir_;
};

// Scripted prompts, a recorded end of the program, a recorded database settings window, and
// a fresh process-wide state for every test.
class CoreFixture {
public:
    CoreFixture() : use_(prompts)
    {
        core::Reset_State();
        core::setEndProgramAction([this] { ++ended; });
        core::setDbManageFactory([this] {
            ++dbManageShown;
            auto d = std::make_unique<QDialog>();
            d->setObjectName("Sys_DB_Manage");
            return d;
        });
    }
    ~CoreFixture()
    {
        core::setEndProgramAction({});
        core::setDbManageFactory({});
        core::setMainWindowFactory({});
        core::Reset_State();
    }
    // Opens Cn_Main on a test database, as start-up would.
    static void openMain(TestDatabase& db)
    {
        core::state().Conn_Main = db.connectionText();
        core::state().Cn_Main = std::make_unique<db::Connection>();
        core::state().Cn_Main->open(db.connectionText());
    }

    ui::ScriptedPrompts prompts;
    int ended = 0;
    int dbManageShown = 0;

private:
    ui::ScopedPrompts use_;
};

inline std::vector<db::Engine> bothEngines() { return {db::Engine::Sqlite, db::Engine::Postgres}; }

} // namespace tessaly::testing
