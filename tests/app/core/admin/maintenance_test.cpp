// Maintenance of the main database on real files and on both engines: backup, restore and
// compaction of the SQLite main file, the initialisation, and the clearing of old records.

#include "app/core/admin/maintenance.h"
#include "app/core/admin/sys_clear_record.h"
#include "admin_test_support.h"
#include "tests/support/message_shot.h"
#include "tests/support/wait_watch.h"

#include <QDateEdit>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <sys/stat.h>

using namespace tessaly;
using namespace tessaly::admin;

namespace {

// Text that does not fit the pattern gives an invalid QDateTime, so the literals must be written
// in full, with leading zeros.
QDateTime at(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), "yyyy-MM-dd HH:mm:ss"); }

// The mask drops the file type and leaves the permission bits: 0100600 becomes 0600. A file that
// cannot be examined gives 0, which fails a comparison with 0600.
unsigned modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

// Tells whether a file was rewritten or replaced: writing into it keeps its inode number, renaming
// another file over it brings a new one. Gives 0 if the file cannot be examined.
ino_t inodeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_ino;
}

// What the sqlite3 shell says of a file.
QString shell(const QString& file, const QString& sql)
{
    // A separate process reads what is really in the file, independent of this program's
    // connections and their caches. The arguments go as a list, so names with spaces and brackets
    // need no quoting. Two statements give two lines, as in "ok\nSales,East"; if the program
    // cannot be started the result is empty.
    QProcess p;
    p.start("sqlite3", {file, sql});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

TEST(MaintenanceNames, BackupAndTemporaryNamesFromTheClock)
{
    // The backup name has no leading zeros and uses underscores in place of colons, so 09:07:04
    // becomes 9_7_4. The temporary name for compaction does pad, 14:05:09 giving 14_05_09.mdb.
    EXPECT_EQ(Backup_Default_Name(at("2024-03-05 09:07:04")), "Main_Data(2024-3-5 9_7_4)");
    EXPECT_EQ(Backup_Default_Name(at("2024-12-25 23:59:00")), "Main_Data(2024-12-25 23_59_0)");
    EXPECT_EQ(Compact_Temp_Name(QTime(14, 5, 9)), "14_05_09.mdb");
    EXPECT_EQ(Compact_Temp_Name(QTime(0, 0, 0)), "00_00_00.mdb");
    // The count guards the list against a table being added or dropped unnoticed. AC_Group stays
    // out because initialisation must keep the access control data.
    EXPECT_EQ(Init_Tables().size(), qsizetype(34));
    EXPECT_FALSE(Init_Tables().contains("AC_Group"));
}

// Runs on the engine given as parameter and starts from two departments, so "Sales,East" is what
// an undamaged, unchanged database reads as throughout these tests.
class MaintenanceTest : public tessaly::testing::AdminTest {
protected:
    void SetUp() override
    {
        // The base has to come first: dept() writes to the database it sets up.
        AdminTest::SetUp();
        dept("Sales", 1);
        dept("East", 1, 1);
    }
    void TearDown() override
    {
        // Hooks may throw or hold references to a test's locals, so none may stay set for the next
        // test.
        setMaintenanceStepHookForTests({});
        AdminTest::TearDown();
    }

public:
    // A file path only with SQLite. Tests that run on both engines check the engine before they
    // use it.
    QString mainFile() const { return db->location(); }
    QString mainFolder() const { return QFileInfo(db->location()).absolutePath(); }
    QString settingsFile() const { return folder.path("Connect_Data.mdb"); }
    // The files in the main file's folder, hidden ones included.
    QString folderFiles() const
    {
        // Hidden files are listed and the names sorted so that one string comparison proves that
        // no journal, temporary file or half-written copy was left behind.
        return QDir(mainFolder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name).join(",");
    }
    // Takes the connection as a parameter so that the same question can be put to this station, to
    // the fixture's own connection and to another station, and the answers compared.
    QString depts(db::Connection& on)
    {
        const db::Recordset rs = on.query("SELECT Dept_Name FROM HR_Dept ORDER BY ID");
        QStringList out;
        for (int r = 0; r < rs.recordCount(); ++r) out << rs.row(r).at(0).toString();
        return out.join(",");
    }
    QString mainDepts() { return depts(*core::state().Cn_Main); }
    // A backup of the database as it is now.
    QString backupNow(const QString& name)
    {
        const QString path = scratch.filePath(name);
        // Copies directly, without dialogs or messages, so tests that need a backup as input start
        // with an unused prompt script.
        Copy_Open_Database(c(), path);
        return path;
    }

    // Kept apart from the main file's folder, so that files made by a test do not show up in
    // folderFiles(). It is deleted with its contents when the fixture goes.
    QTemporaryDir scratch;
};

INSTANTIATE_TEST_SUITE_P(Engines, MaintenanceTest, ::testing::ValuesIn(tessaly::testing::bothEngines()),
                         tessaly::testing::engineName);

// The file operations exist for a local SQLite main database only.
class FileTest : public MaintenanceTest {};
INSTANTIATE_TEST_SUITE_P(Sqlite, FileTest, ::testing::Values(db::Engine::Sqlite), tessaly::testing::engineName);

TEST_P(FileTest, BackupWritesACompleteCopyUnderTheDefaultNameWhileTheDatabaseStaysOpen)
{
    // The suggested name comes from the clock, so the clock is fixed before the backup asks for a
    // file.
    core::setNowForTests([] { return at("2024-03-05 09:07:04"); });
    const QString chosen = scratch.filePath("Main_Data(2024-3-5 9_7_4)");
    prompts.answerFile(chosen);
    Backup_DB(nullptr);
    EXPECT_EQ(prompts.lastInitialPath, "Main_Data(2024-3-5 9_7_4)");
    EXPECT_EQ(prompts.shown.front().text, "*.mdb");
    // The extension is added to whatever name was chosen, which is why the dialog's answer above
    // has none.
    const QString target = chosen + ".mdb";
    EXPECT_EQ(lastMessage(), "Backup done! The file of backup is: " + target);
    EXPECT_EQ(prompts.last().icon, ui::Icon::Information);
    // The copy holds the same data as the database, so only its owner may read or write it.
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(shell(target, "PRAGMA integrity_check; SELECT group_concat(Dept_Name) FROM HR_Dept;"), "ok\nSales,East");
    // The finished file alone is in the folder: nothing the backup wrote on the way may remain.
    EXPECT_EQ(QDir(scratch.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).join(","),
              "Main_Data(2024-3-5 9_7_4).mdb");
    EXPECT_EQ(mainDepts(), "Sales,East"); // still open and in use

    // A name already ending in .mdb gets a second one.
    prompts.answerFile(scratch.filePath("copy.mdb"));
    Backup_DB(nullptr);
    EXPECT_TRUE(QFile::exists(scratch.filePath("copy.mdb.mdb")));
}

TEST_P(FileTest, BackupReplacesAnExistingFileOnlyAfterOk)
{
    const QString target = scratch.filePath("old.mdb");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("previous backup");
    }
    // The answer lacks the extension, so the question about replacing must be asked about the
    // final name, old.mdb, not the name as typed.
    prompts.answerFile(scratch.filePath("old"));
    prompts.answer(ui::Answer::Cancel);
    Backup_DB(nullptr);
    EXPECT_EQ(prompts.messages().at(0), "The file [ " + target + " ] already exists. Replace it?");
    // Declining the replacement is reported as a failed backup with the critical icon, unlike
    // cancelling the file dialog, which says nothing.
    EXPECT_EQ(lastMessage(), "Backup failed: backup failed, please do it again!");
    EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Reading the old bytes back shows that the target was not opened for writing before the
    // answer.
    EXPECT_EQ(f.readAll(), "previous backup");
    f.close();

    prompts.clear();
    prompts.answerFile(scratch.filePath("old"));
    prompts.answer(ui::Answer::Ok);
    Backup_DB(nullptr);
    EXPECT_EQ(lastMessage(), "Backup done! The file of backup is: " + target);
    EXPECT_EQ(shell(target, "PRAGMA integrity_check;"), "ok");
}

TEST_P(FileTest, BackupRefusesADamagedDatabaseAndKeepsTheBackupItWouldReplace)
{
    // A sound backup made first; the bytes kept below are the measure for whether the refused
    // attempts touched it.
    const QString target = backupNow("good.mdb");
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();
    // The disk fails under the database in use: a page of the department table.
    tessaly::testing::damageSqlitePage(mainFile(), tessaly::testing::sqliteRootPage(mainFile(), "HR_Dept"));
    // Opened again so that pages cached before the damage are dropped and the backup meets the
    // damaged page on disk.
    core::state().Cn_Main->reopen();
    struct Case {
        int language;
        const char* failed;
        const char* advice;
    };
    // Both attempts aim at the same existing file and are answered with OK, so permission to
    // replace it has been given when the damage is found. The message must still name the main
    // file and advise restoring a backup.
    const Case cases[] = {{1, "Backup failed:", "Please restore a backup of it."}, {0, "备份失败:", "请恢复数据库备份!"}};
    for (const Case& k : cases) {
        core::state().Language_No = k.language;
        prompts.clear();
        prompts.answerFile(scratch.filePath("good"));
        prompts.answer(ui::Answer::Ok); // replace it
        Backup_DB(nullptr);
        const QString said = lastMessage();
        EXPECT_TRUE(said.startsWith(QString::fromUtf8(k.failed))) << said.toStdString();
        EXPECT_TRUE(said.contains(mainFile())) << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromUtf8(k.advice))) << said.toStdString();
        EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
        tessaly::testing::Message_Shot(said, prompts.last().icon, prompts.last().buttons,
                                       QString("backup-damaged-%1").arg(k.language));
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Byte for byte as before after two refused attempts, and with no partial copy beside it: the
    // new copy has to prove itself before it takes the old one's place.
    EXPECT_EQ(f.readAll(), good);
    EXPECT_EQ(QDir(scratch.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).join(","), "good.mdb");
}

TEST_P(FileTest, BackupRefusesTheFileInUseAsItsTarget)
{
    // Renamed over, the live file would lose what other stations write after the copy.
    const ino_t before = inodeOf(mainFile());
    const struct {
        int language;
        const char* said;
    } cases[] = {{1, "Backup failed:the chosen file \"%1\" is the database in use: please choose another name."},
                 {0, "备份失败:所选文件 \"%1\" 就是正在使用的数据库,请另选文件名。"}};
    for (const auto& k : cases) {
        core::state().Language_No = k.language;
        prompts.clear();
        // With the extension added this is the path of the live file itself.
        prompts.answerFile(mainFolder() + "/Main_Data");
        Backup_DB(nullptr);
        // The whole list is compared, so the refusal is the only message: the question about
        // replacing an existing file must not come first.
        EXPECT_EQ(prompts.messages(), QStringList{QString::fromUtf8(k.said).arg(mainFile())});
        EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
        tessaly::testing::Message_Shot(lastMessage(), prompts.last().icon, prompts.last().buttons,
                                       QString("backup-in-use-%1").arg(k.language));
    }
    // The same inode shows that nothing was renamed over the live file.
    EXPECT_EQ(inodeOf(mainFile()), before);
    EXPECT_EQ(folderFiles(), "Main_Data.mdb");
    EXPECT_EQ(depts(c()), "Sales,East");
}

TEST_P(FileTest, BackupCancelledSaysNothingAndAnEmptyNameIsRefused)
{
    // No answer is queued, which the scripted prompts treat as a cancelled dialog. The empty
    // string further down is different: the dialog was accepted, but without a name.
    Backup_DB(nullptr);
    EXPECT_TRUE(prompts.messages().isEmpty());
    prompts.answerFile(QString(""));
    Backup_DB(nullptr);
    EXPECT_EQ(lastMessage(), "Backup failed: please select path!");
    EXPECT_EQ(prompts.last().icon, ui::Icon::Warning);
}

TEST_P(FileTest, RestoreRefusesABadFileWithItsReasonOnceAndKeepsTheDatabaseInUse)
{
    const QString good = backupNow("good.mdb");
    QFile g(good);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    const QByteArray bytes = g.readAll();
    g.close();
    // Writes a candidate file into the scratch folder and returns its path, so that the case table
    // can create its files in place.
    auto write = [&](const QString& name, const QByteArray& content) {
        QFile f(scratch.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        return scratch.filePath(name);
    };
    QByteArray damaged = bytes;
    // Overwrites bytes 4096 to 12287 and leaves the start of the file alone. The SQLite header
    // survives, so the file is still taken for a database and has to be found out by a check of
    // its contents.
    for (int k = 4096; k < 3 * 4096 && k < damaged.size(); ++k) damaged[k] = char(0x55);
    const QString tableless = scratch.filePath("tableless.mdb");
    db::createSqliteFile(tableless, db::settingsTables());
    const QString otherColumns = write("columns.mdb", bytes);
    // Every table is still present after this, so only the comparison of columns can refuse the
    // file, and it counts exactly one table.
    shell(otherColumns, "ALTER TABLE HR_Dept ADD COLUMN Dept_Extra INTEGER;");
    // %1 the chosen file; the reason ends where the message ends. Only a damaged file's findings
    // in brackets are the engine's words.
    const struct {
        const char* name;
        QString file;
        const char* english;
        const char* chinese;
        // Set where the message quotes the engine's findings, which are English in either
        // language; those cases skip the check for Latin letters.
        bool engineWords;
    } cases[] = {
        {"truncated", write("truncated.mdb", bytes.left(bytes.size() / 2)), "the chosen file \"%1\" is damaged (",
         "所选文件 \"%1\" 已损坏(", true},
        {"damaged", write("damaged.mdb", damaged), "the chosen file \"%1\" is damaged (", "所选文件 \"%1\" 已损坏(", true},
        {"not a database", write("text.mdb", "Name,Code\nAlice,1\n"),
         "the chosen file \"%1\" is not a usable database file.", "所选文件 \"%1\" 不是可用的数据库文件。", false},
        {"empty", write("empty.mdb", ""),
         "the chosen file \"%1\" is not a database of this system (37 of this system's tables are missing).",
         "所选文件 \"%1\" 不是本系统的数据库(缺少本系统的 37 个数据表)。", false},
        // The settings file holds a table of the main file's name and columns.
        {"without the main tables", tableless,
         "the chosen file \"%1\" is not a database of this system (36 of this system's tables are missing).",
         "所选文件 \"%1\" 不是本系统的数据库(缺少本系统的 36 个数据表)。", false},
        {"a main table with other columns", otherColumns,
         "the chosen file \"%1\" is not a database of this system (1 of its tables has columns other than this system's).",
         "所选文件 \"%1\" 不是本系统的数据库(1 个数据表的列与本系统的不同)。", false},
    };
    for (const auto& k : cases) {
        // Every file is refused in both languages on the same live database, twelve refusals in a
        // row, so a refusal that changed anything would show in the next round as well.
        for (int language : {1, 0}) {
            SCOPED_TRACE(std::string(k.name) + (language ? " in English" : " in Chinese"));
            core::state().Language_No = language;
            prompts.clear();
            prompts.answerFile(k.file);
            Restore_DB(nullptr);
            const QString said = lastMessage();
            const QString prefix = QString::fromUtf8(language ? "Recover data filed:" : "恢复数据库失败:");
            const QString reason = QString::fromUtf8(language ? k.english : k.chinese).arg(k.file);
            EXPECT_TRUE(said.startsWith(prefix + reason)) << said.toStdString();
            // A damaged file's message goes on after the bracket with the engine's findings, so
            // only its closing ")." can be checked; every other message must equal prefix and
            // reason exactly.
            EXPECT_TRUE(said.endsWith(language ? ")." : ")。") || said == prefix + reason) << said.toStdString();
            // One reason, once: the file is named once, and nothing advises restoring a backup.
            EXPECT_EQ(said.count(k.file), 1) << said.toStdString();
            // Fragments that would appear if the text of an inner error were pasted into the outer
            // message, among them advice that makes no sense for a file the user has just chosen.
            for (const char* chained : {"usable database file:", "Please restore", "请恢复", ".restore-", "is damaged (file"})
                EXPECT_FALSE(said.contains(QString::fromUtf8(chained))) << said.toStdString();
            // The program's own reasons carry no Latin letters in Chinese but the file's name: no
            // English words, no table names.
            if (language == 0 && !k.engineWords) {
                // The path is taken out first, since its Latin letters are legitimate.
                const QString words = QString(said).remove(k.file);
                EXPECT_FALSE(words.contains(QRegularExpression("[A-Za-z]"))) << said.toStdString();
            }
            EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
            tessaly::testing::Message_Shot(said, prompts.last().icon, prompts.last().buttons,
                                           QString("restore-%1-%2").arg(QString(k.name).replace(' ', '-')).arg(language));
            EXPECT_EQ(ended, 0);
            // An assertion, because mainDepts() dereferences this connection. Being open also
            // shows that the refusal came without giving up the database in use.
            ASSERT_TRUE(core::state().Cn_Main && core::state().Cn_Main->isOpen());
            EXPECT_EQ(mainDepts(), "Sales,East");
            EXPECT_EQ(folderFiles(), "Main_Data.mdb");
        }
    }
}

TEST_P(FileTest, RestoreWritesTheGoodFileIntoTheLiveOneThatEveryConnectionKeeps)
{
    const QString backup = backupNow("before.mdb");
    // Added after the backup, so its disappearance is the proof that the restore took effect.
    dept("After", 2);
    // Another station's connection, open on the file before and after the restore.
    db::Connection other;
    // Stays open across the whole restore; it would keep reading a detached old file if the live
    // one were replaced and not written into.
    other.open(db->connectionText());
    EXPECT_EQ(depts(other), "Sales,East,After");
    const ino_t before = inodeOf(mainFile());
    prompts.answerFile(backup);
    Restore_DB(nullptr);
    EXPECT_EQ(lastMessage(), "Data recovered!");
    EXPECT_EQ(ended, 0);
    ASSERT_TRUE(core::state().Cn_Main->isOpen());
    EXPECT_EQ(mainDepts(), "Sales,East");
    // The inode is unchanged because the data goes into the existing file. Anyone changing this to
    // a rename would cut off every station that has the file open.
    EXPECT_EQ(inodeOf(mainFile()), before);
    EXPECT_EQ(folderFiles(), "Main_Data.mdb");
    EXPECT_EQ(modeOf(mainFile()), 0600u);
    EXPECT_TRUE(QFile::exists(backup)); // the chosen file is copied, not moved
    // The other station reads the restored data without opening again, and its writes land in
    // the file this station reads.
    EXPECT_EQ(depts(other), "Sales,East");
    // Reading alone would not prove that both stations share one file; a row written by one and
    // seen by the other does.
    other.execute("INSERT INTO HR_Dept (Dept_Name, One_No, Dept_Level, Be_Power) VALUES ('Later', 3, 1, 0)");
    EXPECT_EQ(mainDepts(), "Sales,East,Later");
    EXPECT_EQ(shell(mainFile(), "PRAGMA integrity_check; SELECT group_concat(Dept_Name) FROM HR_Dept;"), "ok\nSales,East,Later");
}

TEST_P(FileTest, ARestoreStoppedPartWayLeavesTheLiveFileWhole)
{
    const QString backup = backupNow("before.mdb");
    dept("After", 2);
    db::Connection other;
    other.open(db->connectionText());
    // The exception is thrown from inside the copying step, when the live file is already being
    // written, and stands for an error of the disk.
    setMaintenanceStepHookForTests([](const QString& step) {
        if (step == "restore-copying") throw core::AppError("the disk is full");
    });
    prompts.answerFile(backup);
    Restore_DB(nullptr);
    // A failure part way has its own fixed text, then the reason on a new line. It also ends the
    // program, whereas a file refused beforehand leaves ended at 0.
    EXPECT_EQ(lastMessage(), "Recover failed: recover failed, please set data again!\nthe disk is full");
    EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
    tessaly::testing::Message_Shot(lastMessage(), prompts.last().icon, prompts.last().buttons, "restore-stopped");
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(folderFiles(), "Main_Data.mdb");
    // The department added after the backup is still there, so the interrupted copy was undone as
    // a whole and the other station never sees a mixture.
    EXPECT_EQ(depts(other), "Sales,East,After");
    EXPECT_EQ(shell(mainFile(), "PRAGMA integrity_check;"), "ok");
}

TEST_P(FileTest, RestoreCancelledOrEmptyClosesNothing)
{
    // Cancelling and an empty name are both settled before the main connection is touched, which
    // is why it is still open at the end.
    Restore_DB(nullptr);
    EXPECT_TRUE(prompts.messages().isEmpty());
    prompts.answerFile(QString(""));
    Restore_DB(nullptr);
    EXPECT_EQ(lastMessage(), "Recover failed: please select path!");
    EXPECT_TRUE(core::state().Cn_Main->isOpen());
}

TEST_P(FileTest, CompactionCompactsTheMainFileInPlaceAndReplacesTheSettingsFile)
{
    // Two thousand rows of 40 digits are written and then deleted, which leaves free pages in the
    // file. The check that follows makes sure there is something to reclaim; without it the later
    // "0" would prove nothing.
    c().execute("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 2000) "
                "INSERT INTO Temp_1 (T_1) SELECT printf('%040d', k) FROM n");
    c().execute("DELETE FROM Temp_1");
    EXPECT_NE(shell(mainFile(), "PRAGMA freelist_count;"), "0");
    const ino_t mainBefore = inodeOf(mainFile()), settingsBefore = inodeOf(settingsFile());
    // A row that has to survive the copying of the settings file.
    folder.settings("INSERT INTO Collect_Time (Collect_No, Collect_Time) VALUES (11, '30')");
    Compact_DB(nullptr);
    EXPECT_EQ(lastMessage(), "Data maintenance done!");
    EXPECT_EQ(ended, 0);
    ASSERT_TRUE(core::state().Cn_Main->isOpen());
    EXPECT_EQ(mainDepts(), "Sales,East");
    EXPECT_EQ(shell(mainFile(), "PRAGMA freelist_count;"), "0");
    // Every connection on the main file stays valid: another station's (c()) writes and reads it.
    EXPECT_EQ(inodeOf(mainFile()), mainBefore);
    dept("Later", 3);
    EXPECT_EQ(mainDepts(), "Sales,East,Later");
    EXPECT_NE(inodeOf(settingsFile()), settingsBefore);
    EXPECT_EQ(modeOf(mainFile()), 0600u);
    // The replaced file is a new one and would have default permissions if they were not set for
    // it.
    EXPECT_EQ(modeOf(settingsFile()), 0600u);
    EXPECT_EQ(folderFiles(), "Main_Data.mdb");
    EXPECT_EQ(folder.settings("SELECT Collect_Time FROM Collect_Time").text("Collect_Time"), "30");
    EXPECT_EQ(shell(mainFile(), "PRAGMA integrity_check;"), "ok");
}

TEST_P(FileTest, ACompactionStoppedOrBlockedLeavesTheOriginalsWholeAndSaysWhy)
{
    // The temporary name comes from the clock, which is fixed at 10:00:00 below, so this is
    // exactly the name compaction will want to create.
    const QString leftOver = QFileInfo(settingsFile()).absolutePath() + "/10_00_00.mdb";
    struct Case {
        const char* name;
        std::function<void()> spoil;
        QString reason;
        // Expected contents of the settings folder afterwards. A copy made by the stopped run has
        // to be gone, but a file that was there before belongs to someone else and must be neither
        // overwritten nor deleted.
        const char* leftInSettingsFolder;
    };
    const Case cases[] = {
        {"stopped after the settings copy",
         [] {
             setMaintenanceStepHookForTests([](const QString& step) {
                 if (step == "compact-copied") throw core::AppError("stopped");
             });
         },
         "stopped", "Connect_Data.mdb"},
        {"a temporary file from before",
         [&] {
             QFile f(leftOver);
             // ASSERT_TRUE leaves only this lambda, not the test; it compiles here because the
             // lambda returns nothing.
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("left from before");
         },
         "Cannot create the compacted file \"" + leftOver + "\": File exists", "10_00_00.mdb,Connect_Data.mdb"},
    };
    core::setNowForTests([] { return at("2024-03-05 10:00:00"); });
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        prompts.clear();
        ended = 0;
        // A failed compaction ends the program, so each case gets a new main connection, as a new
        // start would.
        core::state().Cn_Main = std::make_unique<db::Connection>();
        core::state().Cn_Main->open(db->connectionText());
        k.spoil();
        // Taken after the spoiling step and right before the run, so any difference is the work of
        // the compaction.
        const ino_t mainBefore = inodeOf(mainFile()), settingsBefore = inodeOf(settingsFile());
        Compact_DB(nullptr);
        // Removed at once, so that the next case fails for its own reason and not at this hook.
        setMaintenanceStepHookForTests({});
        EXPECT_EQ(lastMessage(), "Compress and recover data failed, pls configure data again\n" + k.reason);
        EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
        EXPECT_EQ(ended, 1);
        // Both inodes are unchanged: the settings file must not be replaced when the run as a
        // whole fails.
        EXPECT_EQ(inodeOf(mainFile()), mainBefore);
        EXPECT_EQ(inodeOf(settingsFile()), settingsBefore);
        EXPECT_EQ(folderFiles(), "Main_Data.mdb");
        EXPECT_EQ(QDir(QFileInfo(settingsFile()).absolutePath())
                      .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)
                      .join(","),
                  k.leftInSettingsFolder);
        EXPECT_EQ(shell(mainFile(), "PRAGMA integrity_check; SELECT group_concat(Dept_Name) FROM HR_Dept;"), "ok\nSales,East");
        EXPECT_EQ(shell(settingsFile(), "PRAGMA integrity_check;"), "ok");
    }
}

// The program goes on with Cn_Main after a backup, compaction or restore, and a statistics run
// on it sets the engine's temporary storage inside its transaction (calculation/ta_end.cpp): the
// connection must not be left with a temporary database open, which the engine refuses to change.
TEST_P(FileTest, AfterEachTheMainConnectionTakesAStatisticsRunsSettings)
{
    // Taken with the two initial departments, so the expected list is the same after the restore
    // as after the other operations.
    const QString backup = backupNow("before.mdb");
    const struct {
        const char* name;
        std::function<void()> run;
        const char* said;
    } cases[] = {
        {"backup", [&] { prompts.answerFile(scratch.filePath("again")); Backup_DB(nullptr); },
         "Backup done! The file of backup is: "},
        {"compaction", [] { Compact_DB(nullptr); }, "Data maintenance done!"},
        {"restore", [&] { prompts.answerFile(backup); Restore_DB(nullptr); }, "Data recovered!"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        prompts.clear();
        k.run();
        EXPECT_TRUE(lastMessage().startsWith(k.said)) << lastMessage().toStdString();
        // Fetched after the run, because an operation may have put another connection object into
        // the shared state.
        db::Connection& cn = *core::state().Cn_Main;
        {
            db::Transaction tx(cn, db::WriteLock::Results);
            EXPECT_NO_THROW(cn.execute("PRAGMA temp_store = MEMORY"));
        }
        // Back to the default outside any transaction, so that the next operation starts from the
        // same setting.
        cn.execute("PRAGMA temp_store = DEFAULT");
        EXPECT_EQ(mainDepts(), "Sales,East");
    }
    EXPECT_EQ(ended, 0);
}

// Another station holds a write transaction (its journal beside the main file) while this one
// compacts or restores: the wait shows, and either the other station commits and the work goes
// on, or the shortened time-out ends it with that reason. The other station's journal is never
// touched, and its row is stored either way (a restore that goes on replaces it, as it came first).
TEST_P(FileTest, CompactionAndRestoreWaitForAnotherStationsWrite)
{
    using namespace std::chrono_literals;
    const QString backup = backupNow("before.mdb");
    // SQLite's rollback journal lies beside the database under the same name with "-journal"
    // added. Deleting it while a transaction is open would rob the other station of its way back.
    const QString journal = mainFile() + "-journal";
    struct Case {
        const char* name;
        bool restore;
        // Whether the other station commits during the wait. If not, it commits after the checks,
        // so its row is stored in the end in those cases too.
        bool commits;
        int language;
        const char* said;
        int ended;
        const char* depts;
    };
    // "Night" is added after the backup and "Other" is the waiting row. Compaction keeps both; a
    // restore that goes on brings back "Sales,East" only; one that is given up changes nothing, so
    // both are present again. Giving up ends the program after a compaction but not after a
    // restore, where ended stays 0.
    const Case cases[] = {
        {"compaction", false, true, 1, "Data maintenance done!", 0, "Sales,East,Night,Other"},
        {"restore", true, true, 1, "Data recovered!", 0, "Sales,East"},
        {"compaction given up", false, false, 1,
         "Compress and recover data failed, pls configure data again\nThe database is in use by another station: its "
         "work did not end within 1 s. Please try again later.",
         1, "Sales,East,Night,Other"},
        {"compaction given up in Chinese", false, false, 0,
         "压缩修复数据库失败,请重新进行数据库配置\n数据库正被其他工作站使用,已等待 1 秒仍未结束,请稍后再试!", 1,
         "Sales,East,Night,Other"},
        {"restore given up", true, false, 1,
         "Recover data filed:The database is in use by another station: its work did not end within 1 s. Please try "
         "again later.",
         0, "Sales,East,Night,Other"},
        {"restore given up in Chinese", true, false, 0,
         "恢复数据库失败:数据库正被其他工作站使用,已等待 1 秒仍未结束,请稍后再试!", 0, "Sales,East,Night,Other"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // All cases share one database, so it is first brought back to the same three departments.
        c().execute("DELETE FROM HR_Dept WHERE Dept_Name NOT IN ('Sales', 'East')");
        dept("Night", 3);
        prompts.clear();
        ended = 0;
        core::state().Language_No = k.language;
        if (!core::state().Cn_Main) { // the program ended after the case before
            core::state().Cn_Main = std::make_unique<db::Connection>();
            core::state().Cn_Main->open(db->connectionText());
        }
        // The first limit is the time-out under test: 1 s where the other station never commits,
        // which is the figure quoted in the message, and a generous 20 s where it does, so a slow
        // machine does not turn success into a time-out.
        db::setWaitLimits({k.commits ? 20000ms : 1000ms, 5000ms, 10ms});
        db::Connection other;
        other.open(db->connectionText());
        other.beginLockedTransaction(db::WriteLock::Setup);
        other.execute("INSERT INTO HR_Dept (Dept_Name, One_No, Dept_Level, Be_Power) VALUES ('Other', 4, 1, 0)");
        // Checks the precondition: the insert has really started a write on disk, so the operation
        // does run into a foreign journal.
        ASSERT_TRUE(QFile::exists(journal));
        bool journalKept = false;
        // The callback runs while the wait is on. It notes that the journal is still there and, in
        // the cases that commit, ends the transaction the operation is waiting for; without that
        // the wait could only run out.
        tessaly::testing::Wait_Watch watch(
            [&] {
                journalKept = QFile::exists(journal);
                if (k.commits) other.commit();
            },
            QString("maintenance-wait-%1").arg(k.language));
        if (k.restore) {
            prompts.answerFile(backup);
            Restore_DB(nullptr);
        } else {
            Compact_DB(nullptr);
        }
        // Restored before the checks, so that the short time-out does not govern the queries that
        // follow.
        db::setWaitLimits({});
        EXPECT_EQ(watch.text, k.language ? "Waiting for another station..." : "正在等待其他工作站...");
        EXPECT_TRUE(journalKept);
        EXPECT_EQ(lastMessage(), QString::fromUtf8(k.said));
        EXPECT_EQ(ended, k.ended);
        if (!k.commits) {
            // Still there after the operation gave up, so the other station can finish its work
            // with the commit below.
            EXPECT_TRUE(QFile::exists(journal));
            tessaly::testing::Message_Shot(lastMessage(), prompts.last().icon, prompts.last().buttons,
                                           QString("%1-busy-%2").arg(k.restore ? "restore" : "compact").arg(k.language));
            other.commit();
        }
        // Asked through two connections, because both stations must agree on what is stored.
        EXPECT_EQ(depts(c()), k.depts);
        EXPECT_EQ(depts(other), k.depts);
        EXPECT_EQ(shell(mainFile(), "PRAGMA integrity_check;"), "ok");
        EXPECT_EQ(folderFiles(), "Main_Data.mdb");
    }
}

TEST_P(MaintenanceTest, InitialisationEmptiesTheTablesButTheAccessControlOnesAndCompacts)
{
    mach(3);
    // The row that must survive; the inserts around it go into tables that have to be empty
    // afterwards.
    c().execute("INSERT INTO AC_Group (Mach_No, Group_No, Group_Say) VALUES (1, 1, 'doors')");
    c().execute("INSERT INTO TA_Record_Info (Per_Code, Date_Time) VALUES (7, '2024-01-01 08:00:00')");
    c().execute("INSERT INTO Sys_OP_Menu (OP_ID, Menu_Name, Be_Power) VALUES (1, 'A_1_1', 1)");
    folder.settings("INSERT INTO Connect_Tabel (DB_Name, DB_Type) VALUES ('Main_Data', 'access')");
    // Only SQLite has a file to examine; the 0 for the other engine is never compared.
    const ino_t mainBefore = GetParam() == db::Engine::Sqlite ? inodeOf(mainFile()) : 0;
    const ino_t settingsBefore = inodeOf(settingsFile());
    Init_DB(nullptr);
    EXPECT_EQ(lastMessage(), "Initialize data done! System will be closed, pls run system again");
    EXPECT_EQ(prompts.last().icon, ui::Icon::Information);
    EXPECT_EQ(ended, 1);
    c().reopen();
    // Goes through the same list that initialisation works from, so a table added there is checked
    // without a change here.
    for (const QString& t : Init_Tables()) EXPECT_EQ(count(t), 0) << t.toStdString();
    EXPECT_EQ(count("AC_Group"), 1);
    EXPECT_NE(inodeOf(settingsFile()), settingsBefore);
    // The connection setting outlives the initialisation; without it the next start would not know
    // which database to open.
    EXPECT_EQ(folder.settings("SELECT DB_Type FROM Connect_Tabel").text("DB_Type"), "access");
    if (GetParam() == db::Engine::Sqlite) {
        // Compacted in place: the file other stations have open keeps its place.
        EXPECT_EQ(inodeOf(mainFile()), mainBefore);
        EXPECT_EQ(shell(mainFile(), "PRAGMA freelist_count;"), "0");
        EXPECT_EQ(folderFiles(), "Main_Data.mdb");
    }
    // The next start seeds the operator "Admin" again.
    core::state().Cn_Main = std::make_unique<db::Connection>();
    core::state().Cn_Main->open(db->connectionText());
    // Sys_Operator has been emptied as well, so a start has to create an operator before anyone
    // can log in again. A new connection is used because the program has ended by now.
    EXPECT_TRUE(core::Init_Data());
    EXPECT_EQ(column("SELECT Op_Name FROM Sys_Operator"), "Admin");
}

TEST_P(MaintenanceTest, AFailingDeletionEmptiesNothing)
{
    c().execute("INSERT INTO Temp_1 (T_1) VALUES ('x')");
    // The condition holds for every row, so any deletion from Temp_1 fails. The tables cleared
    // before it must get their rows back.
    refuse("Temp_1", "DELETE", "1 = 1");
    const ino_t settingsBefore = inodeOf(settingsFile());
    // The reason follows the message on a line of its own, once.
    for (int language : {1, 0}) {
        core::state().Language_No = language;
        // The failed attempt ends the program, so each language starts with a new connection.
        core::state().Cn_Main = std::make_unique<db::Connection>();
        core::state().Cn_Main->open(db->connectionText());
        ended = 0;
        Init_DB(nullptr);
        EXPECT_EQ(lastMessage().section('\n', 0, 0), language ? "Initialize data failed" : "初始化数据库失败");
        EXPECT_EQ(lastMessage().count("refused by the test"), 1) << lastMessage().toStdString();
        tessaly::testing::Message_Shot(lastMessage(), prompts.last().icon, prompts.last().buttons,
                                       QString("init-failed-%1").arg(language));
        EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
        EXPECT_EQ(ended, 1);
    }
    c().reopen();
    EXPECT_EQ(depts(c()), "Sales,East");
    EXPECT_EQ(count("Sys_Operator"), 1);
    EXPECT_EQ(count("Temp_1"), 1);
    // An unchanged inode shows that the settings file is not compacted once the deletion has
    // failed.
    EXPECT_EQ(inodeOf(settingsFile()), settingsBefore);
}

TEST_P(MaintenanceTest, ClearingDeletesTheRangeUpToTheDayBeforeItsEnd)
{
    auto fill = [this] {
        // Removes what the case before left, so each case starts with the same four punches and
        // two rows in every other table.
        for (const char* t : {"TA_Record_Info", "TA_Day_End", "TA_JiaBan", "TA_Qing_DengJi", "TA_QJ_End"})
            c().execute(QString("DELETE FROM ") + t);
        // Each time lies on an edge: the day before the default first day of 2000-01-01, an old
        // record, the last second of January and the first second of February.
        for (const char* p : {"1999-12-31 10:00:00", "2023-12-31 23:59:59", "2024-01-31 23:59:59", "2024-02-01 00:00:00"})
            c().execute("INSERT INTO TA_Record_Info (Per_Code, Date_Time) VALUES (1, ?)", {QString(p)});
        for (const char* d : {"2024-01-31", "2024-02-01"}) {
            c().execute("INSERT INTO TA_Day_End (QJ_Date) VALUES (?)", {QString(d)});
            c().execute("INSERT INTO TA_JiaBan (Date_Time) VALUES (?)", {QString(d)});
            c().execute("INSERT INTO TA_Qing_DengJi (Date_B) VALUES (?)", {QString(d)});
            c().execute("INSERT INTO TA_QJ_End (QJ_Date) VALUES (?)", {QString(d)});
        }
    };
    struct Case {
        const char* name;
        const char* now;
        const char* initialEnd;
        const char* first; // nullptr: as the window opens
        const char* end;
        const char* message;
        const char* punchesLeft;
        int othersLeft; // rows left in each of the other four tables
    };
    // The end day itself is kept. With 2024-02-01 as the end, 2024-01-31 23:59:59 goes and
    // 2024-02-01 00:00:00 stays, as does 1999, which is before the first day. Equal days make an
    // empty range, which counts as done and deletes nothing. One month before 31 March is the last
    // day of February, the 29th in 2024 and the 28th in 2023; in 2023 no record falls into the
    // range.
    const Case cases[] = {
        {"exactly one month ago", "2024-03-01 10:00:00", "2024-02-01", nullptr, nullptr, "Clear obsolete data done",
         "1999-12-31 10:00:00,2024-02-01 00:00:00", 1},
        {"one day later", "2024-03-01 10:00:00", "2024-02-01", nullptr, "2024-02-02", "Can't clear data near one month",
         "1999-12-31 10:00:00,2023-12-31 23:59:59,2024-01-31 23:59:59,2024-02-01 00:00:00", 2},
        {"the same day", "2024-03-01 10:00:00", "2024-02-01", "2024-01-31", "2024-01-31", "Clear obsolete data done",
         "1999-12-31 10:00:00,2023-12-31 23:59:59,2024-01-31 23:59:59,2024-02-01 00:00:00", 2},
        {"first day after the end", "2024-03-01 10:00:00", "2024-02-01", "2024-02-01", "2024-01-31", "Wrong data",
         "1999-12-31 10:00:00,2023-12-31 23:59:59,2024-01-31 23:59:59,2024-02-01 00:00:00", 2},
        {"31 March in a leap year", "2024-03-31 08:00:00", "2024-02-29", nullptr, nullptr, "Clear obsolete data done",
         "1999-12-31 10:00:00", 0},
        {"31 March in another year", "2023-03-31 08:00:00", "2023-02-28", nullptr, nullptr, "Clear obsolete data done",
         "1999-12-31 10:00:00,2023-12-31 23:59:59,2024-01-31 23:59:59,2024-02-01 00:00:00", 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fill();
        prompts.clear();
        const QDateTime now = at(k.now);
        // Set before the window is built, since the end date it offers is one month before this
        // moment.
        core::setNowForTests([now] { return now; });
        Sys_Clear_Record w;
        EXPECT_EQ(w.DTPicker1->date(), QDate(2000, 1, 1));
        EXPECT_EQ(w.DTPicker2->date().toString("yyyy-MM-dd"), k.initialEnd);
        if (k.first) w.DTPicker1->setDate(QDate::fromString(k.first, "yyyy-MM-dd"));
        if (k.end) w.DTPicker2->setDate(QDate::fromString(k.end, "yyyy-MM-dd"));
        // No answer is queued, so the question before clearing is answered with the script's
        // default, which lets the clearing go on.
        w.Command1_Click();
        EXPECT_EQ(lastMessage(), k.message);
        EXPECT_EQ(column("SELECT Date_Time FROM TA_Record_Info ORDER BY Date_Time"), k.punchesLeft);
        for (const char* t : {"TA_Day_End", "TA_JiaBan", "TA_Qing_DengJi", "TA_QJ_End"})
            EXPECT_EQ(count(t), k.othersLeft) << t;
        // The window must be usable again whatever the outcome, refusals included.
        EXPECT_TRUE(w.isEnabled());
    }
}

TEST_P(MaintenanceTest, ClearingAsksFirstAndAFailureKeepsTheWindowOpen)
{
    core::setNowForTests([] { return at("2024-03-01 10:00:00"); });
    c().execute("INSERT INTO TA_Day_End (QJ_Date) VALUES ('2020-01-01')");
    c().execute("INSERT INTO TA_Record_Info (Per_Code, Date_Time) VALUES (1, '2020-01-01 08:00:00')");
    Sys_Clear_Record w;
    EXPECT_EQ(w.windowTitle(), "Clear Obsolete Data");
    prompts.answer(ui::Answer::Cancel);
    w.Command1_Click();
    // The question is still the last message, so after Cancel nothing more was said and nothing
    // was deleted.
    EXPECT_EQ(lastMessage(), "Are you sure to clear obsolete data?");
    EXPECT_EQ(prompts.last().icon, ui::Icon::None);
    EXPECT_EQ(count("TA_Day_End"), 1);

    // Lets the deletion fail at the punches after TA_Day_End has been cleared, which gives the
    // rollback something to bring back.
    refuse("TA_Record_Info", "DELETE", "1 = 1");
    w.Command1_Click();
    EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
    EXPECT_TRUE(lastMessage().contains("refused by the test")) << lastMessage().toStdString();
    EXPECT_TRUE(w.isEnabled());
    EXPECT_EQ(w.result(), 0);
    EXPECT_EQ(count("TA_Day_End"), 1); // all tables or none: the table cleared first is back
    EXPECT_EQ(count("TA_Record_Info"), 1);
}

TEST_P(MaintenanceTest, ClearingWaitsForAnotherStationsWriteAndClearsWhatItStored)
{
    using namespace std::chrono_literals;
    core::setNowForTests([] { return at("2024-03-01 10:00:00"); });
    // Long enough for the other station to commit from the watch below, so the wait ends by that
    // commit and not by the time-out.
    db::setWaitLimits({10000ms, 5000ms, 10ms});
    // Another station is collecting: its punches are not stored yet.
    db::Connection other;
    other.open(db->connectionText());
    other.beginLockedTransaction(db::WriteLock::Punches);
    // The punch is old enough to fall into the range, but it is not committed when clearing
    // starts.
    other.execute("INSERT INTO TA_Record_Info (Per_Code, Date_Time) VALUES (1, '2020-01-01 08:00:00')");
    tessaly::testing::Wait_Watch watch([&] { other.commit(); }, "clearing-wait-1");
    Sys_Clear_Record w;
    prompts.answer(ui::Answer::Ok);
    w.Command1_Click();
    db::setWaitLimits({});
    EXPECT_EQ(watch.text, "Waiting for another station...");
    EXPECT_EQ(lastMessage(), "Clear obsolete data done");
    // Zero means the deletion began only after the other station's commit: a deletion working on
    // the earlier state would have left this row.
    EXPECT_EQ(count("TA_Record_Info"), 0);
}

TEST_P(MaintenanceTest, InitialisationWaitsForEveryKindOfWrite)
{
    using namespace std::chrono_literals;
    db::setWaitLimits({10000ms, 5000ms, 10ms});
    // A statistics run of another station is storing its results.
    db::Connection other;
    other.open(db->connectionText());
    // A results write is used here, while the clearing test holds the lock for punches:
    // initialisation empties the tables of both, so it may not pass by either.
    other.beginLockedTransaction(db::WriteLock::Results);
    other.execute("INSERT INTO TA_Day_End (QJ_Date) VALUES ('2024-02-01')");
    tessaly::testing::Wait_Watch watch([&] { other.commit(); });
    Init_DB(nullptr);
    db::setWaitLimits({});
    EXPECT_EQ(watch.text, "Waiting for another station...");
    EXPECT_EQ(lastMessage(), "Initialize data done! System will be closed, pls run system again");
    c().reopen();
    // The row was committed during the wait, so an empty table shows that the deletion came after
    // it.
    EXPECT_EQ(count("TA_Day_End"), 0);
}

} // namespace
