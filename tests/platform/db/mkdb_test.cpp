// The build writes the installation's database files; a second run leaves existing data alone.

#include "tests/support/db/test_database.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessaly::db;

namespace {

// Runs the database-making program as a separate process on a temporary directory, checks the two
// files through connections of their own, and stores one row in each. A second run on the same
// directory must then succeed and leave both rows in place.
int runMkdb(const QString& dir)
{
    // Blocks until the program ends; a failed start or a crash gives a negative value, so
    // comparing with 0 catches those too.
    return QProcess::execute(QStringLiteral(TESSALY_MKDB), {dir});
}

QString jet(const QString& path) { return "PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";"; }

TEST(Mkdb, WritesBothFilesEmptyAndKeepsThemOnRerun)
{
    QTemporaryDir dir;
    ASSERT_EQ(runMkdb(dir.path()), 0);
    const QString settings = dir.filePath("Connect_Data.mdb");
    const QString main = dir.filePath("Main_Data.mdb");
    // The masked bits must all be clear: neither the group nor others may read the files.
    for (const QString& f : {settings, main})
        EXPECT_EQ(QFileInfo(f).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

    {
        // Scoped so that this connection is gone before the program runs again.
        Connection c;
        c.open(jet(settings));
        EXPECT_TRUE(checkSchema(c, settingsTables()).isEmpty());
        EXPECT_EQ(c.query("SELECT * FROM Connect_Tabel").recordCount(), 0);
        c.execute("INSERT INTO Connect_Tabel (DB_Name, DB_Type) VALUES (?, ?)", {QString("Main_Data"), QString("access")});
    }
    {
        Connection c;
        c.open(jet(main));
        EXPECT_TRUE(checkSchema(c, mainTables()).isEmpty());
        for (const Table& t : mainTables())
            EXPECT_EQ(c.query("SELECT * FROM " + t.name).recordCount(), 0) << t.name.toStdString();
        c.execute("INSERT INTO HR_Dept (Dept_Name) VALUES (?)", {QString("kept")});
    }

    ASSERT_EQ(runMkdb(dir.path()), 0);
    Connection s;
    s.open(jet(settings));
    // Exactly 1: a recreated file would give 0, a row added by the second run 2.
    EXPECT_EQ(s.query("SELECT * FROM Connect_Tabel").recordCount(), 1);
    Connection m;
    m.open(jet(main));
    EXPECT_EQ(m.query("SELECT Dept_Name FROM HR_Dept").text("Dept_Name"), "kept");
}

} // namespace
