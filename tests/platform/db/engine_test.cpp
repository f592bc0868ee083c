// Behaviour of both database engines that the windows rely on, each test run on SQLite and on
// the local PostgreSQL server.

#include "tests/support/db/test_database.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessaly::db;
using tessaly::testing::TestDatabase;

namespace {

// Runs the parameterised tests once per engine, each against a database that SetUp makes anew
// through TestDatabase, so key numbers and row counts start from nothing and no test leans on
// another. A test reaches that database through c(), writes rows with execute() and reads them
// back through a Recordset. The early tests compare the table definitions with what the server
// reports, and the later ones pin down limits, comparisons, transactions and statement reuse. The
// SqliteOpen and PostgresOpen tests at the end stand outside the fixture, because they are about
// opening a connection and mostly about how that fails.
class EngineTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override { db = TestDatabase::create(GetParam()); }
    Connection& c() { return db->conn(); }
    std::unique_ptr<TestDatabase> db;
};

INSTANTIATE_TEST_SUITE_P(Engines, EngineTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         tessaly::testing::engineName);

TEST_P(EngineTest, MainTablesMatchTheDefinition)
{
    // The schema check looks at just the tables it is handed, so a table dropped from the list
    // would go unnoticed without this count. Adding or removing a main table means changing the
    // number too.
    EXPECT_EQ(mainTables().size(), 37u);
    const QStringList problems = checkSchema(c(), mainTables());
    EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
}

TEST_P(EngineTest, SettingsTablesMatchTheDefinition)
{
    // The fixture's own database is built without a table list, so the settings tables need a
    // second one.
    auto settings = TestDatabase::create(GetParam(), settingsTables());
    const QStringList problems = checkSchema(settings->conn(), settingsTables());
    EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
    // The scratch daily table is column for column the main one.
    const Table* scratch = findTable(settingsTables(), "TA_Day_End");
    const Table* main = findTable(mainTables(), "TA_Day_End");
    // Stops here if either lookup came back null, since the lines below dereference both pointers.
    ASSERT_TRUE(scratch && main);
    // Must be an assertion that ends the test: the loop indexes both column lists with the same k.
    ASSERT_EQ(scratch->columns.size(), main->columns.size());
    for (size_t k = 0; k < main->columns.size(); ++k) {
        EXPECT_EQ(scratch->columns[k].name, main->columns[k].name);
        EXPECT_EQ(scratch->columns[k].type, main->columns[k].type);
        EXPECT_EQ(scratch->columns[k].width, main->columns[k].width);
    }
}

TEST_P(EngineTest, SchemaCheckReportsADifference)
{
    // The definition is altered and not the database, on a copy, so mainTables() stays as it was
    // for other tests.
    std::vector<Table> wrong = {*findTable(mainTables(), "HR_Dept")};
    wrong[0].columns[1].type = ColumnType::Int;
    wrong[0].columns.push_back({"Extra_Col", ColumnType::Int, 0});
    const QString problems = checkSchema(c(), wrong).join("\n");
    EXPECT_TRUE(problems.contains("Dept_Name has type")) << problems.toStdString();
    EXPECT_TRUE(problems.contains("Extra_Col is missing")) << problems.toStdString();
    // The untouched column must not be mentioned, which shows that the check reports differences
    // and not the whole table.
    EXPECT_FALSE(problems.contains("One_No")) << problems.toStdString();
}

TEST_P(EngineTest, IntegerColumnsLeftOutReadZero)
{
    // Gives a value to the text columns alone, so what the integer columns read afterwards comes
    // from their defaults.
    for (const Table& t : mainTables()) {
        QStringList textCols;
        QVariantList values;
        for (const Column& col : t.columns)
            if (col.type == ColumnType::NVarChar) {
                textCols << col.name;
                values << QStringLiteral("x");
            }
        // SQL has no form for an empty column list, so a table without text columns takes its row
        // through DEFAULT VALUES.
        if (textCols.isEmpty())
            c().execute(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(t.name));
        else
            c().execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(t.name, textCols.join(", "), QStringList(textCols.size(), "?").join(", ")),
                        values);
        Recordset rs = c().query(QStringLiteral("SELECT * FROM %1").arg(t.name));
        ASSERT_EQ(rs.recordCount(), 1) << t.name.toStdString();
        for (const Column& col : t.columns) {
            if (col.type == ColumnType::Int || col.type == ColumnType::SmallInt || col.type == ColumnType::TinyInt) {
                // The null test is needed beside the zero test: number() also gives 0 for a field
                // that was left out, as FP_Data_10 shows in NullTextAndBinaryValues.
                EXPECT_FALSE(rs.isNull(col.name)) << t.name.toStdString() << "." << col.name.toStdString();
                EXPECT_EQ(rs.number(col.name), 0) << t.name.toStdString() << "." << col.name.toStdString();
            }
        }
    }
}

TEST_P(EngineTest, TextWidthsAreEnforcedWithAReadableError)
{
    for (const Table& t : mainTables()) {
        for (const Column& col : t.columns) {
            if (col.type != ColumnType::NVarChar) continue;
            const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(t.name, col.name);
            // The width counts characters and not bytes. U+4E2D takes three bytes in UTF-8, so a
            // column of width 10 must accept 30 bytes of it.
            EXPECT_NO_THROW(c().execute(sql, {QString(col.width, QChar(0x4E2D))}))
                << t.name.toStdString() << "." << col.name.toStdString();
            try {
                // One character too many, in plain ASCII. For width 10 that is 11 bytes, fewer
                // than the 30 just accepted, so a limit in bytes could not pass both halves.
                c().execute(sql, {QString(col.width + 1, 'a')});
                ADD_FAILURE() << "accepted too long " << t.name.toStdString() << "." << col.name.toStdString();
            } catch (const DbError& e) {
                // The limit, without the table or column: the program names a field by its caption.
                EXPECT_EQ(e.description(), describeConstraint(widthConstraintName(t, col)));
                EXPECT_TRUE(e.description().contains(QString::number(col.width))) << e.description().toStdString();
                // Compared without case because PostgreSQL folds unquoted names to lower case in
                // its own messages.
                EXPECT_FALSE(e.description().contains(t.name, Qt::CaseInsensitive)) << e.description().toStdString();
            }
        }
    }
}

TEST_P(EngineTest, IntegerRangesOfSmallTypes)
{
    struct Case {
        const char* column;
        qint64 value;
        bool ok;
    };
    // The edges of an unsigned byte, a signed 16-bit and a signed 32-bit number. PostgreSQL has no
    // one-byte integer and SQLite does not limit integers by declared type, so the refusals cannot
    // be left to the column type on both engines.
    const Case cases[] = {
        {"R_State", 255, true},    {"R_State", 256, false},    {"R_State", -1, false},
        {"Mach_Name", 32767, true}, {"Mach_Name", 32768, false}, {"Mach_Name", -32768, true},
        {"Per_Code", 2147483647, true}, {"Per_Code", 2147483648LL, false},
    };
    for (const Case& k : cases) {
        const QString sql = QStringLiteral("INSERT INTO TA_Record_Info (%1) VALUES (?)").arg(k.column);
        if (k.ok)
            EXPECT_NO_THROW(c().execute(sql, {k.value})) << k.column << "=" << k.value;
        else
            try {
                // The value is bound as a 64-bit number, so 2147483648 reaches the engine whole
                // and is refused there, not wrapped to a negative on the way.
                c().execute(sql, {k.value});
                ADD_FAILURE() << "accepted " << k.column << "=" << k.value;
            } catch (const DbError& e) {
                // Said as a number out of range on both engines, whether a check or the type refused it.
                EXPECT_TRUE(e.description().startsWith("A number is outside the range its place allows ("))
                    << e.description().toStdString();
            }
    }
}

TEST_P(EngineTest, DeletedHighestKeyIsNotReused)
{
    for (int k = 0; k < 3; ++k) c().execute("INSERT INTO HR_Dept (Dept_Name) VALUES (?)", {QString("D%1").arg(k)});
    // The three inserts took keys 1 to 3, so this removes the highest. Picking the largest key
    // plus one would hand out 3 again, and a record still holding the old number would then point
    // at the new department.
    c().execute("DELETE FROM HR_Dept WHERE ID = ?", {3});
    c().execute("INSERT INTO HR_Dept (Dept_Name) VALUES (?)", {QString("again")});
    Recordset rs = c().query("SELECT ID FROM HR_Dept WHERE Dept_Name = ?", {QString("again")});
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.number("id"), 4);

    // The time-period table's key has its own name.
    c().execute("INSERT INTO TA_TimeTable (BD_Name) VALUES (?)", {QString("p")});
    // Emptying the table must not restart the numbering either: the first row had key 1, so the
    // next gets 2.
    c().execute("DELETE FROM TA_TimeTable");
    c().execute("INSERT INTO TA_TimeTable (BD_Name) VALUES (?)", {QString("q")});
    EXPECT_EQ(c().query("SELECT BD_ID FROM TA_TimeTable").number("BD_ID"), 2);
}

TEST_P(EngineTest, NamesCompareWithoutCase)
{
    c().execute("INSERT INTO Sys_Operator (Op_Name, Op_Grade) VALUES (?, 0)", {QString("Admin")});
    c().execute("INSERT INTO HR_Personnel (Per_Name, Per_Code) VALUES (?, 7)", {QString("Zhang San")});
    // Equality and LIKE are tested separately, since ignoring case in one does not bring it to the
    // other: PostgreSQL's plain LIKE, for one, respects case.
    EXPECT_EQ(c().query("SELECT * FROM Sys_Operator WHERE Op_Name = ?", {QString("admin")}).recordCount(), 1);
    EXPECT_EQ(c().query("SELECT * FROM Sys_Operator WHERE Op_Name LIKE ?", {QString("ADM%")}).recordCount(), 1);
    // The pattern from likeContains() relies on the backslash as escape character, so the
    // statement has to declare it. The doubled backslash is C++ spelling for a single one in the
    // SQL.
    EXPECT_EQ(c().query("SELECT * FROM HR_Personnel WHERE Per_Name LIKE ? ESCAPE '\\'",
                        {likeContains("zhang")}).recordCount(),
              1);
}

TEST_P(EngineTest, LikeFindsWildcardsAndQuotesLiterally)
{
    // The names come in pairs that differ where a wildcard would match: "500 off" beside "50%
    // off", and "axb" beside "a_b".
    for (const char* n : {"50% off", "500 off", "O'Brien", "a_b", "axb", "back\\slash"})
        c().execute("INSERT INTO HR_Personnel (Per_Name) VALUES (?)", {QString::fromUtf8(n)});
    auto count = [&](const QString& find) {
        return c().query("SELECT ID FROM HR_Personnel WHERE Per_Name LIKE ? ESCAPE '\\'", {likeContains(find)})
            .recordCount();
    };
    // With % taken as a wildcard this would find "500 off" as well and give 2.
    EXPECT_EQ(count("0%"), 1);
    // Finds "O'Brien", so the quote is plain text and case is ignored here too.
    EXPECT_EQ(count("o'b"), 1);
    // An underscore read as "one character of whatever kind" would also match "axb".
    EXPECT_EQ(count("a_b"), 1);
    EXPECT_EQ(count("k\\s"), 1);
    // The text is bound as a value, so it is searched for as it stands and matches no name. Pasted
    // into the statement it could have matched all six.
    EXPECT_EQ(count("' OR 1=1 --"), 0);
}

TEST_P(EngineTest, DateTextsCompareInByteOrder)
{
    c().execute("INSERT INTO TA_Record_Info (Date_Time) VALUES (?)", {QString("2024-03-04 23:59:59")});
    c().execute("INSERT INTO TA_Record_Info (Date_Time) VALUES (?)", {QString("2024-03-05 00:00:00")});
    // A day is asked for as a half-open range of bare dates. "2024-03-04" is a prefix of
    // "2024-03-04 23:59:59" and so sorts before it, while "2024-03-05 00:00:00" sorts after
    // "2024-03-05" and drops out.
    Recordset rs = c().query("SELECT Date_Time FROM TA_Record_Info WHERE Date_Time >= ? AND Date_Time < ? ORDER BY ID",
                             {QString("2024-03-04"), QString("2024-03-05")});
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.text("Date_Time"), "2024-03-04 23:59:59");
    EXPECT_EQ(c().query("SELECT ID FROM TA_Record_Info ORDER BY Date_Time DESC").number("ID"), 2);
}

TEST_P(EngineTest, RecordsetFieldsByNameAndPosition)
{
    c().execute("INSERT INTO HR_Dept (Dept_Name, One_No, Dept_Level) VALUES (?, ?, ?)", {QString("A"), 1, 1});
    c().execute("INSERT INTO HR_Dept (Dept_Name, One_No, Dept_Level) VALUES (?, ?, ?)", {QString("B"), 2, 1});
    Recordset rs = c().query("SELECT Dept_Name, One_No FROM HR_Dept ORDER BY ID");
    EXPECT_EQ(rs.recordCount(), 2);
    EXPECT_EQ(rs.fieldCount(), 2);
    // A new recordset already stands on its first row, so callers read before they call
    // moveNext().
    EXPECT_FALSE(rs.eof());
    EXPECT_EQ(rs.text("DEPT_NAME"), "A");
    // Positions count from 0 in the order of the SELECT list, so 1 is One_No.
    EXPECT_EQ(rs.value(1).toInt(), 1);
    rs.moveNext();
    EXPECT_EQ(rs.text("dept_name"), "B");
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    EXPECT_THROW(rs.value(0), DbError);
    // Back on a valid row, so that the exception below comes from the unknown name and not from
    // standing past the end.
    rs.moveFirst();
    EXPECT_THROW(rs.value("No_Such"), DbError);

    Recordset none = c().query("SELECT * FROM HR_Dept WHERE ID = ?", {-5});
    EXPECT_TRUE(none.eof());
    EXPECT_EQ(none.recordCount(), 0);
    // An empty result still knows its columns.
    EXPECT_GT(none.fieldCount(), 0);
}

TEST_P(EngineTest, NullTextAndBinaryValues)
{
    QByteArray blob(2295, '\0');
    // The cast keeps the low byte, so k = 37 gives 259 and is stored as 3. Because 7 and 256 share
    // no factor, the first 256 bytes take on each byte value once, zero included, which would
    // expose text conversion or cutting at a zero byte.
    for (int k = 0; k < blob.size(); ++k) blob[k] = static_cast<char>(k * 7);
    c().execute("INSERT INTO HR_Personnel (Per_Name, FP_Data_1) VALUES (?, ?)", {QVariant(), blob});
    Recordset rs = c().query("SELECT Per_Name, FP_Data_1, FP_Data_10 FROM HR_Personnel");
    EXPECT_TRUE(rs.isNull("Per_Name"));
    // A null text reads as an empty string, so code that must tell the two apart has to ask
    // isNull().
    EXPECT_EQ(rs.text("Per_Name"), "");
    EXPECT_EQ(rs.value("FP_Data_1").toByteArray(), blob);
    EXPECT_EQ(rs.number("FP_Data_10"), 0);
}

TEST_P(EngineTest, TransactionRollsBackWhenNotCommitted)
{
    {
        // Leaving the block without commit() destroys the transaction, and that is what rolls it
        // back.
        Transaction t(c());
        c().execute("INSERT INTO HR_Dept (Dept_Name) VALUES (?)", {QString("gone")});
    }
    EXPECT_EQ(c().query("SELECT * FROM HR_Dept").recordCount(), 0);
    {
        Transaction t(c());
        c().execute("INSERT INTO HR_Dept (Dept_Name) VALUES (?)", {QString("kept")});
        t.commit();
    }
    EXPECT_EQ(c().query("SELECT * FROM HR_Dept").recordCount(), 1);
    // A failing statement inside leaves nothing half done.
    try {
        Transaction t(c());
        c().execute("UPDATE HR_Personnel SET Dept_Name = ?", {QString("x")});
        // 31 characters are more than Dept_Name holds, so this throws before commit() is reached.
        // Unwinding destroys t before the handler runs; had the insert gone through, the count
        // below would be 2.
        c().execute("INSERT INTO HR_Dept (Dept_Name) VALUES (?)", {QString(31, 'x')});
        t.commit();
    } catch (const DbError&) {
    }
    EXPECT_EQ(c().query("SELECT * FROM HR_Dept").recordCount(), 1);
    // The connection must be out of the transaction as well, or later statements would silently
    // join it.
    EXPECT_FALSE(c().inTransaction());
}

TEST_P(EngineTest, ReopenKeepsWorking)
{
    c().execute("INSERT INTO HR_Dept (Dept_Name) VALUES (?)", {QString("A")});
    // Takes no connection text, so the connection has to remember the one it was opened with.
    c().reopen();
    EXPECT_TRUE(c().isOpen());
    EXPECT_EQ(c().query("SELECT * FROM HR_Dept").recordCount(), 1);
    c().close();
    EXPECT_FALSE(c().isOpen());
    EXPECT_THROW(c().query("SELECT 1"), DbError);
}

// Statements with values are prepared once and kept: a failing run must not spoil the next, a
// table renamed away must fail the kept statement (tests and maintenance rely on that), and a
// reopen must start afresh.
TEST_P(EngineTest, KeptStatementsFollowTheDatabase)
{
    // Both texts are held in constants because reuse depends on running the same statement text
    // again.
    const QString insert = "INSERT INTO TA_QJ_Type (QJ_Name) VALUES (?)";
    const QString count = "SELECT COUNT(*) AS N FROM TA_QJ_Type WHERE QJ_Name = ?";
    c().execute(insert, {"Sick"});
    EXPECT_THROW(c().execute(insert, {QString(51, 'x')}), DbError);
    c().execute(insert, {"Sick"});
    // Two, not three: the refused run left no row, and the run after it did not inherit its values
    // or its error.
    EXPECT_EQ(c().query(count, {"Sick"}).number("N"), 2);

    c().execute("ALTER TABLE TA_QJ_Type RENAME TO TA_QJ_Type_Away");
    EXPECT_THROW(c().query(count, {"Sick"}), DbError);
    EXPECT_THROW(c().execute(insert, {"Sick"}), DbError);
    c().execute("ALTER TABLE TA_QJ_Type_Away RENAME TO TA_QJ_Type");
    // The same texts work again once the name is back, without a reopen in between.
    EXPECT_EQ(c().query(count, {"Sick"}).number("N"), 2);

    c().reopen();
    c().execute(insert, {"Sick"});
    EXPECT_EQ(c().query(count, {"Sick"}).number("N"), 3);
    // More texts than are kept: the oldest are prepared again when they come back.
    for (int k = 0; k < 100; ++k) c().query(QString("SELECT %1 AS K, COUNT(*) AS N FROM TA_QJ_Type WHERE QJ_Name = ?").arg(k), {"Sick"});
    EXPECT_EQ(c().query(count, {"Sick"}).number("N"), 3);
}

TEST(SqliteOpen, MissingFileFailsAndIsNotCreated)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Main_Data.mdb");
    Connection c;
    try {
        // The old Access-style text is still understood: its Data Source becomes the path of the
        // SQLite file.
        c.open("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";Jet OLEDB:Database Password=p;");
        FAIL() << "opened a missing file";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.description().contains("does not exist")) << e.description().toStdString();
    }
    // SQLite by default creates a missing file when it opens one. An empty database in place of a
    // mistyped path would hide the mistake.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(c.isOpen());
}

TEST(SqliteOpen, ForeignFileFails)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("odd.mdb");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A SQLite file starts with a fixed header, which these bytes lack, so the file is refused for
    // what it is.
    f.write(QByteArray(4096, 'z'));
    f.close();
    // Said once, in the operator's language, and not as damage: nothing was damaged.
    struct Case {
        int language;
        const char* text;
    };
    const Case cases[] = {{0, "文件 \"%1\" 不是可用的数据库文件。"}, {1, "\"%1\" is not a usable database file."}};
    for (const Case& k : cases) {
        // The callback holds a reference to the loop's k, so it must not be called once the loop
        // is over.
        setMessageLanguage([&] { return k.language; });
        Connection c;
        try {
            c.open("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";");
            ADD_FAILURE() << "opened";
        } catch (const DbError& e) {
            EXPECT_EQ(e.description(), QString::fromUtf8(k.text).arg(path));
            EXPECT_FALSE(e.damaged());
        }
    }
    // Removes the callback, which would otherwise outlive the case it refers to and set the
    // language for later tests.
    setMessageLanguage({});
}

TEST(SqliteOpen, CreatedFilesAreOwnerOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("x.mdb");
    createSqliteFile(path, settingsTables());
    // Masks out the owner's bits and compares the rest with no permissions at all.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    // An existing file is refused, not overwritten, so a second call cannot wipe a database.
    EXPECT_THROW(createSqliteFile(path, settingsTables()), DbError);
}

TEST(PostgresOpen, WrongPasswordAndUnreachableServerFailClearly)
{
    const auto server = tessaly::testing::PgServer::fromEnvironment();
    Connection c;
    auto wrong = server;
    wrong.password = "definitely-wrong";
    try {
        c.open(wrong.connectionText("postgres"));
        FAIL() << "wrong password accepted";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.description().contains("postgres")) << e.description().toStdString();
    }
    auto closed = server;
    closed.port = 1; // nothing listens there
    EXPECT_THROW(c.open(closed.connectionText("postgres")), DbError);
    // The same Connection failed twice, by password and by port, and must not count itself open
    // after either.
    EXPECT_FALSE(c.isOpen());
}

TEST(PostgresOpen, IntegratedSecurityLogsInAsTheSystemUser)
{
    // No tables are needed, just a database to log in to.
    auto t = TestDatabase::create(Engine::Postgres, {});
    Connection c;
    c.open("Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;Initial Catalog="
           + t->location() + ";Data Source=(local)");
    const QString user = c.query("SELECT current_user AS u").text("u");
    // Checked first because an empty name would also pass the comparison below.
    EXPECT_FALSE(user.isEmpty());
    EXPECT_NE(user, tessaly::testing::PgServer::fromEnvironment().user);
}

} // namespace
