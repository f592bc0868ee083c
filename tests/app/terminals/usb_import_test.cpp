// USB-disk import: the three export layouts, the terminal's own log files (plain and scrambled,
// attendance and management) read through TQ710S, files that are neither, a bad date, a database
// failure and a file that cannot be deleted.

#include "app/core/window_helpers.h"
#include "app/terminals/fg_record.h"
#include "tessaly/grid/flex_grid.h"
#include "tessaly/tq710s/CTQ710SCtrl.h"
#include "terminals_test_support.h"

#include <QFile>
#include <QFrame>
#include <fstream>

using namespace tessaly;
using namespace tessaly::terminals;
using tessaly::testing::TerminalsTest;

namespace {

// Drives the import from a file on disk, through the record window, to the rows of TA_Record_Info,
// on both database engines. A test writes a file, queues its path as the answer to the file
// dialog, presses the import button, and then compares the stored rows, the messages and whether
// the file still exists. A completed import deletes its file; a refused or interrupted one must
// leave it for another try. An unreadable line keeps the rows before it, while a database failure
// removes the whole file's rows.
const std::string kAttendanceHeader = "SNo\tNo\tMchn\tEnNo\tMode\tIOMd\tDateTime";
const std::string kManagementHeader = "SNo\tNo\tSEnNo\tGEnNo\tManip\tFpNo\tDateTime";

// Inverting a byte and then applying XOR 0x37 equals one XOR with 0xC8, so the same function also
// restores the text. For example 'S', 0x53, becomes 0xAC and then 0x9B. Header and line ends are
// changed too, so nothing in the file is readable as it stands. The inner cast cuts the inverted
// int back to one byte.
std::string scrambled(const std::string& plain)
{
    std::string out = plain;
    for (auto& ch : out) ch = static_cast<char>(static_cast<uint8_t>(~static_cast<uint8_t>(ch)) ^ 0x37);
    return out;
}

class UsbImportTest : public TerminalsTest {
public:
    void SetUp() override
    {
        // The base set-up comes first because the lines below use main and the database
        // connection.
        TerminalsTest::SetUp();
        tq710s = std::make_shared<tq710s::CTQ710SCtrl>(std::filesystem::path(folder.path().toStdString()) / "locks710s");
        main->TQ710S1 = tq710s;
        // Ann is the one person on file, so records for 101 are stored with Per_ID 1, while
        // unknown numbers such as 202 and 777 get -1.
        c().execute("INSERT INTO HR_Personnel (Per_Name, Per_Code, Dept_Name) VALUES ('Ann', 101, 'Works')");
    }
    QString file(const QString& name, const std::string& text)
    {
        const QString path = folder.path() + "/" + name;
        // Binary mode keeps CR LF and scrambled bytes as given. The temporary stream closes at the
        // end of the statement, so the file is complete before the window reads it.
        std::ofstream(path.toStdString(), std::ios::binary) << text;
        return path;
    }
    // Imports the file through the window's button; returns the window for its list.
    std::unique_ptr<Fg_Record> import(const QString& path)
    {
        auto w = std::make_unique<Fg_Record>(*main);
        // The answer has to be queued before the click, because the click itself asks for the
        // file.
        prompts.answerFile(path);
        w->Toolbar1_ButtonClick(4);
        return w;
    }
    // Gives one line per record with the fields joined by a bar, in ID order, so that a single
    // comparison covers values, row count and order. ID itself is left out, since its values
    // depend on what earlier cases inserted.
    QString stored()
    {
        const db::Recordset rs = c().query(
            "SELECT Mach_Name, Per_Code, Per_ID, In_Out, FP_Mode, Per_Finger, Date_Time FROM TA_Record_Info ORDER BY ID");
        QStringList out;
        for (int r = 0; r < rs.recordCount(); ++r) {
            QStringList f;
            for (const QVariant& v : rs.row(r)) f << v.toString();
            out << f.join("|");
        }
        return out.join("\n");
    }
    // Shares ownership with main, so the component lives at least as long as the fixture. The name
    // equals that of the namespace, which works because a name before :: is never looked up as a
    // variable.
    std::shared_ptr<tq710s::CTQ710SCtrl> tq710s;
};

INSTANTIATE_TEST_SUITE_P(Engines, UsbImportTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

TEST_P(UsbImportTest, EachExportLayoutIsReadAndTheFileDeleted)
{
    struct Case {
        const char* header;
        std::string line;
        const char* stored; // Mach_Name|Per_Code|Per_ID|In_Out|FP_Mode|Per_Finger|Date_Time
        const char* inOutText;
    };
    // Verify codes 1, 2 and 3 are stored as 0, 10 and 11 in both FP_Mode and Per_Finger. The
    // second and third headers put in/out before verify: 2 then 3 becomes In_Out 2 and mode 11.
    // The grid text does not follow from In_Out alone, as In_Out 1 shows as "In" in the first case
    // and "Auto" in the second.
    const Case cases[] = {
        {"No\tMchn\tEnNo\tName\t\tMode\tIOMd\tDateTime\t", "1\t5\t101\tAnn\t2\t1\t2024/05/17 07:55:30", "5|101|1|1|10|10|2024-05-17 07:55:30",
         "In"},
        {"No\tTMNo\tEnNo\tName\t\tGMNo\tMode\tDateTime\t", "1\t6\t101\tAnn\t1\t2\t2024-05-17 08:10:00", "6|101|1|1|10|10|2024-05-17 08:10:00",
         "Auto"},
        {"No\tTMNo\tEnNo\tName\t\tI/O \tMode\tDateTime\t", "  1\t7\t777\tBob\t2\t3\t2024-05-17 09:00:01  ",
         "7|777|-1|2|11|11|2024-05-17 09:00:01", "Auto"},
        {"No\tMchn\tEnNo\t\tName\t\tMode\tIOMd\tDateTime\t", "1\t8\t101\tAnn\t1\t3\t2024-05-17 18:00:00", "8|101|1|3|0|0|2024-05-17 18:00:00",
         "Out"},
    };
    for (const Case& k : cases) {
        c().execute("DELETE FROM TA_Record_Info");
        prompts.clear();
        const QString path = file("export.txt", std::string(k.header) + "\r\n" + k.line + "\r\n");
        auto w = import(path);
        EXPECT_TRUE(prompts.messages().isEmpty()) << k.header << prompts.messages().join(";").toStdString();
        EXPECT_EQ(stored(), k.stored) << k.header;
        // One heading row plus one record. It is an ASSERT because the next check reads row 1.
        ASSERT_EQ(w->Grid1->rows(), 2);
        EXPECT_EQ(w->Grid1->text(1, 6), k.inOutText) << k.header;
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_FALSE(w->Pic_1->isVisible());
    }
}

TEST_P(UsbImportTest, TheTerminalsOwnLogFilesGoThroughTheComponent)
{
    const std::string attendance = kAttendanceHeader + "\r\n" + "1\t1\t101\t2\t1\t2024\t5\t17\t7\t55\t30\r\n" +
                                   "2\t1\t202\t1\t2\t2024\t5\t17\t17\t5\t0\r\n";
    // The plain and the scrambled file must give identical rows. Here the date comes as six
    // separate numbers without leading zeros, so 17, 5, 0 has to be stored as 17:05:00.
    for (const std::string& text : {attendance, scrambled(attendance)}) {
        c().execute("DELETE FROM TA_Record_Info");
        const QString path = file("GLOG_001.TXT", text);
        import(path);
        EXPECT_EQ(stored(), "1|101|1|1|10|10|2024-05-17 07:55:30\n1|202|-1|2|0|0|2024-05-17 17:05:00");
        EXPECT_FALSE(QFile::exists(path));
    }
    // A management file: every record under the manager's number, terminal 1, the backup number
    // as the verify code.
    c().execute("DELETE FROM TA_Record_Info");
    // The fields after the serial number are manager 101, staff 31, manipulation 4 and backup
    // number 10. The row therefore carries 101 and mode 10, In_Out is 0, and the 31 is not stored
    // in it.
    const QString path = file("SLOG_001.TXT", kManagementHeader + "\r\n1\t101\t31\t4\t10\t2024\t5\t18\t7\t8\t9\r\n");
    auto w = import(path);
    EXPECT_EQ(stored(), "1|101|1|0|10|10|2024-05-18 07:08:09");
    EXPECT_EQ(w->Grid1->text(1, 4), "1");
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(prompts.messages().isEmpty());
}

TEST_P(UsbImportTest, AFileThatIsNeitherIsKeptWithAMessage)
{
    // The letters n and o in a name: no export header, and no log file either.
    const QString path = file("notes.txt", "Staff list\r\nJohnson 12\r\n");
    import(path);
    EXPECT_EQ(prompts.messages(), QStringList{"The file selected is invalid"});
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(stored(), "");
    EXPECT_FALSE(Fg_Record::Check_File(path));
    EXPECT_FALSE(Fg_Record::Check_File(folder.path() + "/missing.txt"));

    // A cancelled dialog passes silently; an empty name asks for a file.
    prompts.clear();
    Fg_Record w(*main);
    // No answer is queued here, which counts as cancelling. The messages are compared only after
    // the second click, so the single expected text also proves that this click showed none.
    w.Toolbar1_ButtonClick(4);
    prompts.answerFile(QString());
    w.Toolbar1_ButtonClick(4);
    EXPECT_EQ(prompts.messages(), QStringList{"Please select File!"});
}

TEST_P(UsbImportTest, ALineThatCannotBeStoredEndsTheImportAndKeepsTheFile)
{
    const std::string header = "No\tMchn\tEnNo\tName\t\tMode\tIOMd\tDateTime\t";
    struct Case {
        const char* name;
        std::string badLine;
        bool last = false; // the file ends inside the bad line
    };
    const Case cases[] = {{"bad date", "2\t5\t102\tX\t1\t1\t2024-02-30 08:00:00"},
                          {"terminal beyond smallint", "2\t40000\t102\tX\t1\t1\t2024-05-17 08:00:00"},
                          {"in/out beyond tinyint", "2\t5\t102\tX\t1\t300\t2024-05-17 08:00:00"},
                          {"cut-off last line", "2\t5\t102\tX\t1\t1\t2009-03-07 07:5", true},
                          {"one-digit date fields", "2\t5\t102\tX\t1\t1\t2024-5-17 8:00:00"},
                          {"staff number with the letter O", "2\t5\t1O5\tX\t1\t1\t2024-05-17 08:00:00"},
                          {"staff number of letters", "2\t5\tabc\tX\t1\t1\t2024-05-17 08:00:00"},
                          {"staff number beyond 32 bits", "2\t5\t99999999999\tX\t1\t1\t2024-05-17 08:00:00"}};
    for (const Case& k : cases) {
        c().execute("DELETE FROM TA_Record_Info");
        prompts.clear();
        // A good line follows the bad one unless the file is to end inside it. Its number 103 must
        // not turn up in the table, which proves that the import stops rather than skips.
        const QString path = file("export.txt", header + "\r\n1\t5\t101\tAnn\t1\t1\t2024-05-17 07:55:00\r\n" + k.badLine +
                                                    (k.last ? "" : "\r\n3\t5\t103\tZ\t1\t1\t2024-05-17 09:00:00\r\n"));
        import(path);
        ASSERT_EQ(prompts.messages().size(), 1) << k.name;
        EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
        // Only the start is compared, as the message may go on after the quoted line.
        EXPECT_TRUE(prompts.messages()[0].startsWith(QString::fromStdString("Invalid data in line 3, import stopped: " + k.badLine)))
            << prompts.messages()[0].toStdString();
        // The record before the bad line stays stored, unlike after a database failure.
        EXPECT_EQ(stored(), "5|101|1|1|0|0|2024-05-17 07:55:00") << k.name;
        EXPECT_TRUE(QFile::exists(path)) << k.name;
    }
}

TEST_P(UsbImportTest, ADatabaseFailureRollsTheFileBackAndKeepsIt)
{
    // The line for 109 is well formed, so it passes the reader and fails only on insert. In
    // SQLite, ABORT undoes just the failing statement and leaves the transaction open, so the row
    // for 101 disappears only if the import rolls back itself.
    c().execute(GetParam() == db::Engine::Sqlite
                    ? "CREATE TRIGGER no_nine BEFORE INSERT ON TA_Record_Info WHEN NEW.Per_Code = 109 "
                      "BEGIN SELECT RAISE(ABORT, 'refused'); END"
                    : "ALTER TABLE TA_Record_Info ADD CONSTRAINT no_nine CHECK (Per_Code <> 109)");
    const QString path = file("export.txt", "No\tMchn\tEnNo\tName\t\tMode\tIOMd\tDateTime\t\r\n"
                                            "1\t5\t101\tAnn\t1\t1\t2024-05-17 07:55:00\r\n"
                                            "2\t5\t109\tX\t1\t1\t2024-05-17 08:00:00\r\n");
    auto w = import(path);
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.last().icon, ui::Icon::Critical);
    EXPECT_EQ(stored(), "");
    EXPECT_TRUE(QFile::exists(path));
    // After the failure the window must be ready for another try, with its toolbar enabled and
    // Txt_File_No at 0.
    EXPECT_TRUE(w->Toolbar1->isEnabled());
    EXPECT_EQ(core::state().Txt_File_No, 0);
}

TEST_P(UsbImportTest, AFileThatCannotBeDeletedIsNamedInTheMessage)
{
    // A folder of its own, so the immutable flag does not touch the fixture's folder. The file
    // must be written before the flag is set, because nothing can be created in the folder
    // afterwards.
    QTemporaryDir locked;
    const QString path = locked.path() + "/export.txt";
    std::ofstream(path.toStdString(), std::ios::binary)
        << "No\tMchn\tEnNo\tName\t\tMode\tIOMd\tDateTime\t\r\n1\t5\t101\tAnn\t1\t1\t2024-05-17 07:55:00\r\n";
    // As root a read-only folder does not stop a delete; an immutable one does.
    if (std::system(("chattr +i '" + locked.path().toStdString() + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "the folder cannot be made immutable here";
    core::state().Language_No = 0;
    import(path);
    // The flag is cleared before the checks and before the QTemporaryDir goes out of scope, since
    // its destructor could not remove an immutable folder.
    std::system(("chattr -i '" + locked.path().toStdString() + "'").c_str());
    EXPECT_EQ(prompts.messages(),
              QStringList{QString::fromUtf8("数据采集完成,但删除文件 ") + path + QString::fromUtf8(" 失败,请手工删除.")});
    // The failed delete does not undo the import: the record stays stored.
    EXPECT_EQ(stored(), "5|101|1|1|0|0|2024-05-17 07:55:00");
}

} // namespace
