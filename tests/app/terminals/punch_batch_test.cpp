// Punches stored in batches: the stored rows, their order and what each punch reports are those
// of storing one punch at a time, whatever the batch size; a refused row rolls the terminal's
// punches back and hands over only the punches before it; a batch costs a few statements; the
// collection window lists and stores a read of more than one batch as it did.

#include "app/terminals/fg_record.h"
#include "app/terminals/pending_collection.h"
#include "app/terminals/punch_store.h"
#include "tessaly/components/records.h"
#include "tessaly/grid/flex_grid.h"
#include "terminals_test_support.h"
#include "window_shots.h"

#include <QTableView>
#include <QTest>
#include "tests/support/db/fault_trigger.h"

using namespace tessaly;
using namespace tessaly::terminals;
using tessaly::testing::TerminalsTest;

namespace {

class PunchBatchTest : public TerminalsTest {
public:
    void SetUp() override
    {
        TerminalsTest::SetUp();
        c().execute("INSERT INTO TA_TimeTable (BD_Name, BD_KuaTian, SB_Begin, SB_Time, ChiDao_K, ZaoTui_K, XB_Time, XB_End) "
                    "VALUES ('Day', 1000000, '07:00:00', '08:00:00', '09:00:00', '16:00:00', '17:00:00', '18:00:00')");
        c().execute("INSERT INTO TA_Shift (BC_Name, BD_1) VALUES ('Day shift', 1)");
        c().execute("INSERT INTO HR_Personnel (Per_Name, Per_Code, Dept_Name, Be_Power) VALUES ('Old Ann', 101, 'Gone', 1)");
        c().execute("INSERT INTO HR_Personnel (Per_Name, Per_Code, Dept_Name, Be_Power) VALUES ('Ann', 101, 'Works', 0)");
        c().execute("INSERT INTO HR_Personnel (Per_Name, Per_Code, Dept_Name, Be_Power) VALUES ('Bob', 102, 'Yard', 0)");
        ann = number("SELECT ID AS N FROM HR_Personnel WHERE Per_Name = 'Ann'");
        c().execute("INSERT INTO TA_PaiBan (User_ID, PB_Nian, PB_Yue, PB_17) VALUES (?, 2024, 5, 1)", {ann});
    }
    // Two punches typed in by hand before the collection.
    void storeByHand()
    {
        c().execute("DELETE FROM TA_Record_Info");
        c().execute("INSERT INTO TA_Record_Info (Mach_Name, Per_ID, Per_Code, Date_Time, R_Qian) VALUES (0, ?, 101, "
                    "'2024-05-17 17:05:00', 1)",
                    {ann});
        c().execute("INSERT INTO TA_Record_Info (Mach_Name, Per_ID, Per_Code, Date_Time, R_Qian) VALUES (0, 0, 102, "
                    "'2024-05-17 08:00:00', 1)");
    }
    // Every stored punch in insertion order, without the key the engine hands out.
    QStringList table()
    {
        const db::Recordset rs = c().query("SELECT Mach_Name, Per_ID, Per_Code, Per_Finger, Date_Time, R_State, In_Out, R_Qian, "
                                           "R_Qian_Type, Qian_Op, TA_OR_AT, FP_Mode FROM TA_Record_Info ORDER BY ID");
        QStringList out;
        for (int r = 0; r < rs.recordCount(); ++r) {
            QStringList f;
            for (const QVariant& v : rs.row(r)) f << v.toString();
            out << f.join('|');
        }
        return out;
    }
    // Stores the punches in one transaction, `limit` to a batch; returns what was handed over,
    // one line per punch.
    QStringList store(const std::vector<Punch>& punches, int limit)
    {
        QStringList handed;
        Punch_Store s(c());
        db::Transaction t(c());
        Punch_Batch batch(s, [&](const Punch& p, const Stored_Punch& r) {
            handed << QString("%1|%2|%3|%4|%5|%6|%7")
                          .arg(p.Per_Code)
                          .arg(p.Date_Time, r.Per_Name, r.Dept_Name)
                          .arg(r.Per_ID)
                          .arg(r.R_State)
                          .arg(r.inserted ? "new" : "stored");
        }, limit);
        for (const Punch& p : punches) batch.Add(p);
        batch.Flush();
        t.commit();
        return handed;
    }
    qint32 ann = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, PunchBatchTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

Punch punch(int mach, int code, const char* time, int inOut = 1, int fp = 0)
{
    return {mach, code, inOut, fp, QString("2024-05-17 ") + time};
}

// Repeats inside a batch, across batches and against the table, unknown staff and a staff
// number with a deleted and a live employee.
const std::vector<Punch> kRead = {
    punch(1, 101, "07:55:00", 1, 10), // 0 new, class 1
    punch(1, 555, "12:00:00", 2, 11), // 1 new, nobody's
    punch(1, 101, "07:55:00", 2),     // 2 repeats 0
    punch(1, 101, "17:05:00", 2),     // 3 typed in by hand
    punch(1, 102, "08:00:00"),        // 4 typed in by hand
    punch(1, 102, "08:01:00"),        // 5 new
    punch(1, 555, "12:00:00"),        // 6 repeats 1
    punch(1, 101, "17:06:00", 2),     // 7 new, class 2
    punch(1, 102, "08:01:00"),        // 8 repeats 5
    punch(2, 101, "07:55:00"),        // 9 repeats 0 from another terminal
    punch(2, 103, "09:00:00"),        // 10 new
};
const bool kNew[] = {true, true, false, false, false, true, false, true, false, false, true};

TEST_P(PunchBatchTest, EveryBatchSizeStoresAndReportsWhatOnePunchAtATimeDoes)
{
    storeByHand();
    const QStringList byHand = table();
    const QStringList oneByOne = store(kRead, 1);
    const QStringList stored = table();
    ASSERT_EQ(oneByOne.size(), static_cast<int>(kRead.size()));
    QStringList expectedNew;
    for (std::size_t k = 0; k < kRead.size(); ++k) {
        EXPECT_EQ(oneByOne[static_cast<int>(k)].endsWith("|new"), kNew[k]) << oneByOne[static_cast<int>(k)].toStdString();
        if (kNew[k]) expectedNew << QString("%1|%2|%3").arg(kRead[k].Mach_Name).arg(kRead[k].Per_Code).arg(kRead[k].Date_Time);
    }
    // The classes and names come with every punch, stored or not.
    EXPECT_EQ(oneByOne[2], QString("101|2024-05-17 07:55:00|Ann|Works|%1|1|stored").arg(ann));
    EXPECT_EQ(oneByOne[3], QString("101|2024-05-17 17:05:00|Ann|Works|%1|2|stored").arg(ann));
    EXPECT_EQ(oneByOne[1], "555|2024-05-17 12:00:00|||-1|0|new");
    QStringList added;
    for (const QString& row : stored.mid(byHand.size())) {
        const QStringList f = row.split('|');
        added << f[0] + "|" + f[2] + "|" + f[4];
    }
    EXPECT_EQ(added, expectedNew);

    for (int limit : {2, 3, 4, 1000}) {
        SCOPED_TRACE(limit);
        storeByHand();
        EXPECT_EQ(store(kRead, limit), oneByOne);
        EXPECT_EQ(table(), stored);
    }
}

TEST_P(PunchBatchTest, ARefusedRowRollsTheTerminalBackAndHandsOverOnlyThePunchesBeforeIt)
{
    // Punch 7 is refused: the middle of the third batch of three, the last of the second of
    // four, inside the only batch of a thousand.
    tessaly::testing::refuseWrites(c(), "TA_Record_Info", "INSERT", "NEW.Per_Code = 101 AND NEW.Date_Time = '2024-05-17 17:06:00'");
    QStringList before;
    for (int limit : {1, 3, 4, 1000}) {
        SCOPED_TRACE(limit);
        storeByHand();
        const QStringList byHand = table();
        QStringList handed;
        QString error;
        {
            Punch_Store s(c());
            db::Transaction t(c());
            Punch_Batch batch(s, [&](const Punch& p, const Stored_Punch& r) {
                handed << p.Date_Time + (r.inserted ? " new" : " stored");
            }, limit);
            try {
                for (const Punch& p : kRead) batch.Add(p);
                batch.Flush();
                t.commit();
            } catch (const db::DbError& e) {
                error = e.description();
            }
        }
        EXPECT_TRUE(error.contains("refused by the test")) << error.toStdString();
        ASSERT_EQ(handed.size(), 7);
        if (limit == 1) before = handed;
        EXPECT_EQ(handed, before);
        EXPECT_EQ(table(), byHand);
    }
}

TEST_P(PunchBatchTest, ABatchIsOneLookUpAndOneInsert)
{
    storeByHand();
    Punch_Store s(c());
    db::Transaction t(c());
    Punch_Batch batch(s, {});
    for (const Punch& p : kRead) batch.Add(p);
    const std::uint64_t before = c().statementsSent();
    batch.Flush();
    // A savepoint, the look-up, the insert and the savepoint's release.
    EXPECT_LE(c().statementsSent() - before, 4u);
    t.commit();
    EXPECT_EQ(number("SELECT COUNT(*) AS N FROM TA_Record_Info"), 2 + 5);
}

sim::Bytes glog(int enroll, int inOut, int d, int h, int mi)
{
    return tessaly::testing::Punch_Log(enroll, 1, inOut, components::LogDate{2024, 5, d, h, mi});
}

// A read of more than one batch: Ann's punches, one a minute from May 1st on, with a repeat
// inside the first batch, one across the batch boundary and one typed in by hand.
struct Read {
    int enroll, inOut, day, hour, minute;
};
std::vector<Read> longRead()
{
    std::vector<Read> out;
    for (int k = 0; k < Punch_Batch::Default_Limit() + 200; ++k) out.push_back({101, k % 2 ? 2 : 1, 1 + k / 600, 7 + k % 600 / 60, k % 60});
    out[10] = out[9];
    out[Punch_Batch::Default_Limit() + 20] = out[30];
    out[500] = {101, 2, 17, 17, 5};
    return out;
}

TEST_P(PunchBatchTest, TheWindowListsAndStoresAReadOfSeveralBatchesAsItWasRead)
{
    storeByHand();
    tcpMach(1);
    const std::vector<Read> read = longRead();
    terminals.with(1, [&](sim::tq710b::Model& m) {
        for (const Read& r : read) m.generalLogs.push_back(glog(r.enroll, r.inOut, r.day, r.hour, r.minute));
    });
    Fg_Record w(*main);
    w.Tick_All(true);
    w.Toolbar1_ButtonClick(2);
    EXPECT_EQ(prompts.messages(), QStringList{"Upload done!"});
    ASSERT_EQ(w.Grid1->rows(), static_cast<int>(read.size()) + 1);
    for (int k = 0; k < static_cast<int>(read.size()); ++k) {
        const Read& r = read[static_cast<std::size_t>(k)];
        const QString time = QString::asprintf("2024-05-%02d %02d:%02d:00", r.day, r.hour, r.minute);
        const QString state = r.day == 17 ? "Out" : ""; // only the punch typed in by hand has a schedule
        const QStringList row = {"Ann", "101", "Works", "1", time, r.inOut == 1 ? "In" : "Out", state};
        for (int col = 1; col <= 7; ++col)
            ASSERT_EQ(w.Grid1->text(k + 1, col), row[col - 1]) << "row " << k + 1 << " column " << col;
    }
    // Each punch once, in the order read.
    const QStringList rows = table();
    ASSERT_EQ(rows.size(), 2 + static_cast<int>(read.size()) - 3);
    EXPECT_TRUE(rows[2 + 9].contains("|2024-05-01 07:09:00|"));
    EXPECT_TRUE(rows[2 + 10].contains("|2024-05-01 07:11:00|"));
    EXPECT_EQ(number("SELECT COUNT(*) AS N FROM TA_Record_Pending"), 0);
}

TEST_P(PunchBatchTest, AReadRefusedInItsSecondBatchListsThePunchesBeforeItAndStoresNone)
{
    storeByHand();
    const QStringList byHand = table();
    tcpMach(1);
    const std::vector<Read> read = longRead();
    terminals.with(1, [&](sim::tq710b::Model& m) {
        for (const Read& r : read) m.generalLogs.push_back(glog(r.enroll, r.inOut, r.day, r.hour, r.minute));
    });
    const Read& refused = read[Punch_Batch::Default_Limit() + 50];
    tessaly::testing::refuseWrites(c(), "TA_Record_Info", "INSERT",
                                   QString::asprintf("NEW.Date_Time = '2024-05-%02d %02d:%02d:00'", refused.day, refused.hour,
                                                     refused.minute));
    Fg_Record w(*main);
    w.Tick_All(true);
    w.Toolbar1_ButtonClick(2);
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.front().icon, ui::Icon::Critical);
    EXPECT_TRUE(prompts.messages().front().contains("refused by the test")) << prompts.messages().front().toStdString();
    EXPECT_EQ(w.Grid1->rows(), Punch_Batch::Default_Limit() + 50 + 1);
    EXPECT_EQ(w.Grid2->text(1, 1), "1");
    EXPECT_EQ(table(), byHand);
    EXPECT_EQ(number("SELECT COUNT(*) AS N FROM TA_Record_Pending WHERE Mach_Name = 1"), 1);
}

// Pictures of the window after a read of several batches, in both languages: the list scrolled
// to its last punch, the strip with the terminal unticked.
TEST_P(PunchBatchTest, PicturesOfACollectionOfSeveralBatches)
{
    if (GetParam() != db::Engine::Sqlite || qEnvironmentVariableIsEmpty("TESSALY_SHOT_DIR")) GTEST_SKIP();
    tcpMach(1);
    c().execute("UPDATE Mach_Info SET Mach_Remark = 'Main gate, north building'");
    for (int language : {0, 1}) {
        core::state().Language_No = language;
        storeByHand();
        terminals.with(1, [&](sim::tq710b::Model& m) {
            m.generalLogs.clear();
            m.generalRead = 0;
            for (const Read& r : longRead()) m.generalLogs.push_back(glog(r.enroll, r.inOut, r.day, r.hour, r.minute));
        });
        Fg_Record w(*main);
        w.show();
        w.Tick_All(true);
        w.Toolbar1_ButtonClick(2);
        ASSERT_EQ(w.Grid1->rows(), static_cast<int>(longRead().size()) + 1);
        QTest::keyClick(w.Grid1->view(), Qt::Key_End, Qt::ControlModifier);
        tessaly::testing::Window_Shot(w, QString("collect-batches-") + (language == 0 ? "cn" : "en"));
    }
}

} // namespace
