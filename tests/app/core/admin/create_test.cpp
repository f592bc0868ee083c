// The server form of the main database, created on the real local server over its socket as the
// operating-system user, always under the name "Main_Data". These tests run one at a time and
// drop "Main_Data" before and after each. The last test logs in over TCP with a password holding
// ';' and '=', given for a while to the operating-system user's own role.

#include "app/core/admin/sys_db_manage.h"
#include "app/core/pause_pump.h"
#include "app/core/sys_login.h"
#include "admin_test_support.h"

#include <QLineEdit>
#include <QRadioButton>
#include <unistd.h>

using namespace tessaly;
using tessaly::admin::Sys_DB_Manage;

namespace {

const QString kDone = "Database foundation done, name is [ Main_Data ] .";

// A connection to the server as the operating-system user, over the local socket.
std::unique_ptr<db::Connection> local(const QString& database)
{
    auto c = std::make_unique<db::Connection>();
    c->open(core::Sql_Connection_Text(false, "", "", database, "(local)"));
    return c;
}

class CreateTest : public tessaly::testing::SettingsTest {
protected:
    void SetUp() override { dropMain(); }
    void TearDown() override
    {
        core::Reset_State();
        dropMain();
    }

    static void dropMain() { tessaly::testing::dropLocalMainData(); }
    static bool mainExists()
    {
        return !local("postgres")->query("SELECT 1 FROM pg_database WHERE datname = 'Main_Data'").isEmpty();
    }
};

TEST_F(CreateTest, CreatesMainDataInTheCCollationWithTheWholeSchemaThenStartUpSeedsIt)
{
    folder.settings("INSERT INTO Connect_Tabel (DB_Name, DB_Type, Acc_Path, Acc_Name) VALUES ('Main_Data', 'access', "
                    "'/a/', 'b.mdb')");
    Sys_DB_Manage w;
    w.Text3->setText("Ignored_Name"); // the name is always Main_Data
    prompts.answer(ui::Answer::Cancel);
    w.Command5_Click();
    EXPECT_EQ(lastMessage(), "Are you sure to establish SQL2000 database in the PC?");
    EXPECT_FALSE(mainExists());

    w.Command5_Click();
    EXPECT_EQ(lastMessage(), kDone);
    EXPECT_EQ(prompts.last().icon, ui::Icon::Information);
    const db::Recordset info =
        local("postgres")->query("SELECT datcollate, datctype FROM pg_database WHERE datname = 'Main_Data'");
    ASSERT_FALSE(info.isEmpty());
    EXPECT_EQ(info.text("datcollate"), "C");
    EXPECT_EQ(info.text("datctype"), "C");
    auto main = local("Main_Data");
    EXPECT_EQ(db::checkSchema(*main, db::mainTables()), QStringList());
    EXPECT_TRUE(local("postgres")->query("SELECT 1 FROM pg_database WHERE datname = 'Ignored_Name'").isEmpty());
    // Nothing is written to the settings.
    EXPECT_EQ(folder.settings("SELECT DB_Type FROM Connect_Tabel").text("DB_Type"), "access");

    // Start-up on the new database writes the default rows.
    core::state().Cn_Main = local("Main_Data");
    EXPECT_TRUE(core::Init_Data());
    EXPECT_EQ(main->query("SELECT COUNT(*) AS N FROM Sys_Operator WHERE Op_Name = 'Admin'").number("N"), 1);
    EXPECT_EQ(main->query("SELECT COUNT(*) AS N FROM TA_Sys_Sum").number("N"), 9);
    // Date texts compare in byte order.
    EXPECT_EQ(main->query("SELECT CASE WHEN '2024-01-02 00:00:00' > '2024-01-02' THEN 1 ELSE 0 END AS B").number("B"), 1);
}

TEST_F(CreateTest, ASecondCreationIsRefusedAndTheOldDatabaseKeepsItsRows)
{
    Sys_DB_Manage w;
    w.Command5_Click();
    ASSERT_EQ(lastMessage(), kDone);
    local("Main_Data")->execute("INSERT INTO Sys_Info (Unit_Name) VALUES ('Kept')");
    w.Command5_Click();
    EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
    EXPECT_EQ(prompts.last().title, "Err:Crera database");
    EXPECT_TRUE(lastMessage().contains("already exists")) << lastMessage().toStdString();
    ASSERT_TRUE(mainExists());
    EXPECT_EQ(local("Main_Data")->query("SELECT Unit_Name FROM Sys_Info").text("Unit_Name"), "Kept");
    EXPECT_EQ(w.result(), 0); // the window stays open
}

TEST_F(CreateTest, AFailureAtALateStatementLeavesNoMainData)
{
    // The last table twice: the schema fails at its very end.
    std::vector<db::Table> tables = db::mainTables();
    tables.push_back(tables.back());
    Sys_DB_Manage w;
    w.Command5_Click(tables);
    EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
    EXPECT_EQ(prompts.last().title, "Err:Crera database");
    EXPECT_FALSE(lastMessage().isEmpty());
    EXPECT_FALSE(mainExists());
}

TEST_F(CreateTest, APasswordHoldingSemicolonAndEqualsOpensTheDatabaseAtTheNextStart)
{
    // A database of the operating-system user's own, reached over TCP with name and password.
    auto admin = local("postgres");
    const QString user = admin->query("SELECT current_user AS U").text("U");
    const QString name = QString("tessaly_t_pw_%1").arg(getpid());
    const QString password = QString("p;w=%1\"x").arg(getpid());
    tessaly::testing::dropServerDatabase(*admin, name);
    admin->execute(QString("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'").arg(name));
    {
        auto c = local(name);
        db::createTables(*c, db::mainTables());
    }
    QString literal = password;
    literal.replace("'", "''");
    admin->execute(QString("ALTER ROLE CURRENT_USER PASSWORD '%1'").arg(literal));
    struct Cleanup {
        db::Connection& admin;
        QString name;
        ~Cleanup()
        {
            try {
                core::Reset_State();
                admin.execute("ALTER ROLE CURRENT_USER PASSWORD NULL");
                tessaly::testing::dropServerDatabase(admin, name);
            } catch (...) {
            }
        }
    } cleanup{*admin, name};

    folder.settings("INSERT INTO Connect_Tabel (DB_Name, DB_Type, Acc_Path, Acc_Name, SQL_Login) VALUES "
                    "('Main_Data', 'access', ?, 'Main_Data.mdb', '1')",
                    {folder.appDir()});
    core::setPausePumpForTests([](int) {});
    {
        Sys_DB_Manage w;
        w.Option1_Click(1);
        w.Option2_Click(1);
        const auto pg = tessaly::testing::PgServer::fromEnvironment();
        w.Text2->setText(pg.host + "," + QString::number(pg.port));
        w.Text3->setText(name);
        w.Text4->setText(user);
        w.Text5->setText(password);
        w.Command1_Click();
    }
    core::setPausePumpForTests({});
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(folder.settings("SELECT SQL_Password FROM Connect_Tabel").text("SQL_Password"), password);

    core::Reset_State();
    core::setMainWindowFactory([] { return new QWidget; });
    EXPECT_EQ(core::Main_From(folder.program()), core::Start_Outcome::Login_Shown) << prompts.messages().join("\n").toStdString();
    ASSERT_TRUE(core::state().Cn_Main && core::state().Cn_Main->isOpen());
    EXPECT_EQ(core::state().Cn_Main->query("SELECT current_database() AS D").text("D"), name);
    delete core::loginWindow();
}

} // namespace
