// Collections that go wrong between the terminal and the database: a read refused because the
// store is empty is no failure, and punches that a terminal marked read but the database refused
// to store come back with the next collection, new or timed, on this station or another.

#include "app/core/mainwindow/window_registry.h"
#include "app/core/window_helpers.h"
#include "app/terminals/fg_record.h"
#include "app/terminals/pending_collection.h"
#include "app/terminals/register_windows.h"
#include "components/tq742e/CTQ742ECtrl.h"
#include "platform/db/schema.h"
#include "tessaly/components/records.h"
#include "tessaly/grid/flex_grid.h"
#include "terminals_test_support.h"
#include "tests/support/db/fault_trigger.h"
#include "tests/support/wait_watch.h"
#include "window_shots.h"

#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace tessaly;
using namespace tessaly::terminals;
using tessaly::testing::TerminalsTest;

namespace {

constexpr int kReadNew = 0xA1, kReadAll = 0xA4;

sim::Bytes glog(int enroll, int inOut, int h, int mi)
{
    return tessaly::testing::Punch_Log(enroll, 1, inOut, components::LogDate{2024, 5, 17, h, mi});
}

class CollectRecoveryTest : public TerminalsTest {
public:
    void SetUp() override
    {
        TerminalsTest::SetUp();
        c().execute("INSERT INTO HR_Personnel (Per_Name, Per_Code, Dept_Name) VALUES ('Ann', 101, 'Works')");
        c().execute("INSERT INTO HR_Personnel (Per_Name, Per_Code, Dept_Name) VALUES ('Bob', 102, 'Works')");
    }
    void TearDown() override
    {
        core::Set_Timer_Auto_Work({});
        for (const QString& name : core::Registered_Windows()) core::Unregister_Window(name);
        main->TQ742E1.reset();
        TerminalsTest::TearDown();
    }
    // Ann in, Bob in, Ann out: the database below refuses Bob's punch.
    void threePunches(int machine)
    {
        terminals.with(static_cast<uint8_t>(machine), [](sim::tq710b::Model& m) {
            m.generalLogs = {glog(101, 1, 7, 50), glog(102, 1, 8, 5), glog(101, 2, 17, 5)};
            m.generalRead = 0;
        });
    }
    void refuseBob() { tessaly::testing::refuseWrites(c(), "TA_Record_Info", "INSERT", "NEW.Per_Code = 102"); }
    void acceptBob()
    {
        c().execute(GetParam() == db::Engine::Sqlite ? "DROP TRIGGER refuse_ta_record_info_insert"
                                                     : "DROP TRIGGER refuse_ta_record_info_insert ON TA_Record_Info");
    }
    void useModelZeroControl()
    {
        ownLinks.net.setTimeoutCap(400);
        components::CTQ742ECtrl::Options o;
        o.lockDirectory = std::filesystem::path(folder.path().toStdString()) / "locks742";
        o.links = &ownLinks;
        o.clock = &clock;
        main->TQ742E1 = std::make_shared<components::CTQ742ECtrl>(o);
    }
    // A click on a toolbar button, as the operator makes it.
    static void click(Fg_Record& w, int index)
    {
        QWidget* button = w.Toolbar1->widgetForAction(w.Toolbar1->button(index));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // A new window whose terminals are all ticked and collected by the button (2 new punches, 3
    // all punches); the pause hook is dropped afterwards.
    std::unique_ptr<Fg_Record> collectAll(int button)
    {
        auto w = std::make_unique<Fg_Record>(*main);
        w->show();
        prompts.clear();
        click(*w, 12);
        click(*w, button);
        onPause = nullptr;
        return w;
    }
    static QString tick(Fg_Record& w, int machName)
    {
        for (int k = 1; k < w.Grid2->cols(); ++k)
            if (w.Grid2->text(3, k) == QString::number(machName)) return w.Grid2->text(1, k);
        return "no column";
    }
    int stored(int machine) { return number("SELECT COUNT(*) AS N FROM TA_Record_Info WHERE Mach_Name = ?", {machine}); }
    QString waiting()
    {
        QStringList out;
        for (const auto& e : Pending_Collections(c()).List()) out << QString("%1:%2").arg(e.Mach_Name).arg(e.Fail_Reason);
        return out.join(";");
    }
    // The times of the terminals' marks, as stored.
    QString marks()
    {
        QStringList out;
        const db::Recordset rs = c().query("SELECT Fail_Time FROM TA_Record_Pending ORDER BY ID");
        for (int r = 0; r < rs.recordCount(); ++r) out << rs.row(r).at(0).toString();
        return out.join(",");
    }
    std::vector<int> readsOf(int machine) const
    {
        std::vector<int> out;
        for (const auto& r : simulator.requests())
            if (r.machine == machine && (r.command == kReadNew || r.command == kReadAll)) out.push_back(r.command);
        return out;
    }
    legacylinks::LinkState ownLinks;
};

INSTANTIATE_TEST_SUITE_P(Engines, CollectRecoveryTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

// One row per kind of read refusal: only the empty store's code collects nothing without failing.
struct EmptyCase {
    const char* name;
    int model;
    int button; // 2 new punches, 3 all punches
    std::function<void(CollectRecoveryTest&)> arrange;
    bool ticked; // still ticked afterwards: failed
    bool waits;  // terminal 1 still waits for a whole read
};

TEST_P(CollectRecoveryTest, OnlyAnEmptyStoreIsReadAsNothingToCollect)
{
    const auto refuse = [](int command) {
        return [=](CollectRecoveryTest& t) {
            t.threePunches(1);
            t.simulator.addFault({sim::FaultKind::Refuse, 2, 0, static_cast<std::uint8_t>(command)});
        };
    };
    const std::vector<EmptyCase> cases = {
        {"all punches of an empty terminal", 1, 3, [](CollectRecoveryTest&) {}, false, false},
        {"all punches of an empty model-0 terminal", 0, 3, [](CollectRecoveryTest&) {}, false, false},
        // Another station collected them between the count and the read.
        {"new punches gone before the read", 1, 2,
         [](CollectRecoveryTest& t) {
             t.threePunches(1);
             t.onPause = [&t](int ms) {
                 if (ms == 500) t.terminals.with(1, [](sim::tq710b::Model& m) { m.generalRead = m.generalLogs.size(); });
             };
         },
         false, false},
        {"an empty terminal that waited for a whole read", 1, 2,
         [](CollectRecoveryTest& t) { Pending_Collections(t.c()).Mark(1, "2024-05-16 18:00:00"); }, false, false},
        {"all punches refused", 1, 3, refuse(kReadAll), true, false},
        // The read of new punches may have marked them: the terminal goes on waiting.
        {"new punches refused", 1, 2, refuse(kReadNew), true, true},
    };
    for (const EmptyCase& k : cases) {
        SCOPED_TRACE(k.name);
        Pending_Collections::Create_Table(c());
        c().execute("DELETE FROM TA_Record_Pending");
        c().execute("DELETE FROM Mach_Info");
        simulator.clearFaults();
        onPause = nullptr;
        if (k.model == 0) useModelZeroControl();
        tcpMach(1, k.model);
        terminals.with(1, [](sim::tq710b::Model& m) {
            m.generalLogs.clear();
            m.generalRead = 0;
        });
        k.arrange(*this);
        auto w = collectAll(k.button);
        EXPECT_EQ(tick(*w, 1), k.ticked ? "1" : "0");
        EXPECT_EQ(prompts.messages(), k.ticked ? QStringList({"terminal [ 1 ] is/are failed!", "Upload done!"})
                                               : QStringList({"Upload done!"}));
        EXPECT_EQ(number("SELECT COUNT(*) AS N FROM TA_Record_Pending"), k.waits ? 1 : 0);
        EXPECT_EQ(w->Lab_Pending->isVisible(), k.waits);
        EXPECT_TRUE(keypadEnabled(1));
    }
}

// A collection strikes off only the marks written before it read the terminal, and its own,
// whether its read found nothing or its punches were stored: another station's, written since on
// its own connection, stays, and a storing of that station's under way ends first.
TEST_P(CollectRecoveryTest, ACollectionStrikesOffOnlyTheMarksItSawBeforeItsReadAndItsOwn)
{
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        int button;         // 2 new punches, 3 all punches
        bool punches;       // the terminal counts three new punches
        bool stay;          // ... and they are still there when it is read, and are stored
        const char* before; // a mark written before the collection, or none
        const char* during; // the other station's mark, written as this one reads, or none
        bool storing;       // the other station is then storing, under the Punches lock
        const char* left;   // the marks left, by time
    };
    const Case cases[] = {
        {"a mark older than the collection", 2, false, false, "2024-05-17 08:59:00", nullptr, false, ""},
        {"another station's mark written during the read", 3, false, false, nullptr, "2024-05-17 09:00:00", false,
         "2024-05-17 09:00:00"},
        {"another station storing as the read ends", 3, false, false, nullptr, "2024-05-17 09:00:00", true,
         "2024-05-17 09:00:00"},
        {"another station's mark beside this collection's own", 2, true, false, nullptr, "2024-05-17 09:00:00", false,
         "2024-05-17 09:00:00"},
        // The clock of the station that wrote a mark says nothing about when it was written.
        {"another station's mark with an earlier time, beside a storing", 2, true, true, nullptr,
         "2024-05-17 08:00:00", false, "2024-05-17 08:00:00"},
        {"an older mark and another station's, beside a storing of all punches", 3, true, true,
         "2024-05-17 08:59:00", "2024-05-17 09:00:00", false, "2024-05-17 09:00:00"},
    };
    tcpMach(1);
    Pending_Collections::Create_Table(c());
    db::setWaitLimits({10000ms, 5000ms, 10ms});
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c().execute("DELETE FROM TA_Record_Pending");
        c().execute("DELETE FROM TA_Record_Info");
        terminals.with(1, [](sim::tq710b::Model& m) {
            m.generalLogs.clear();
            m.generalRead = 0;
        });
        if (k.punches) threePunches(1);
        if (k.before) Pending_Collections(c()).Mark(1, k.before);
        db::Connection other;
        other.open(db->connectionText());
        bool wrote = false;
        onPause = [&](int ms) {
            if (ms != 500 || wrote) return;
            wrote = true;
            if (!k.stay) terminals.with(1, [](sim::tq710b::Model& m) { m.generalRead = m.generalLogs.size(); });
            if (!k.during) return;
            db::Transaction marking(other, db::WriteLock::Punches);
            Pending_Collections(other).Mark(1, k.during);
            marking.commit();
            if (k.storing) other.beginLockedTransaction(db::WriteLock::Punches);
        };
        tessaly::testing::Wait_Watch watch([&] {
            if (other.inTransaction()) other.commit();
        });
        auto w = collectAll(k.button);
        EXPECT_TRUE(wrote);
        EXPECT_EQ(prompts.messages(), QStringList{"Upload done!"});
        EXPECT_EQ(tick(*w, 1), QString("0"));
        EXPECT_EQ(watch.text, QString(k.storing ? "Waiting for another station..." : ""));
        EXPECT_EQ(marks(), QString(k.left));
        EXPECT_EQ(stored(1), k.stay ? 3 : 0);
        EXPECT_EQ(w->Lab_Pending->isVisible(), *k.left != '\0');
    }
    db::setWaitLimits({});
}

TEST_P(CollectRecoveryTest, AFailedCollectionKeepsItsPunchesForTheNextUploadNewLog)
{
    tcpMach(1);
    threePunches(1);
    refuseBob();
    auto w = std::make_unique<Fg_Record>(*main);
    w->show();
    click(*w, 12);
    click(*w, 2);
    // The database refused Bob's punch: the terminal's punches went back, but the terminal has
    // marked all three read.
    ASSERT_EQ(prompts.messages().size(), 3);
    EXPECT_EQ(prompts.shown.front().icon, ui::Icon::Critical);
    EXPECT_TRUE(prompts.messages()[0].contains("refused by the test")) << prompts.messages()[0].toStdString();
    EXPECT_EQ(prompts.messages().mid(1), QStringList({"terminal [ 1 ] is/are failed!", "Upload done!"}));
    EXPECT_EQ(stored(1), 0);
    terminals.with(1, [](sim::tq710b::Model& m) { EXPECT_EQ(m.generalRead, 3u); });
    EXPECT_EQ(tick(*w, 1), "1");
    EXPECT_TRUE(waiting().startsWith("1:")) << waiting().toStdString();
    EXPECT_TRUE(waiting().contains("refused by the test")) << waiting().toStdString();
    // The window says which terminal and why.
    ASSERT_TRUE(w->Lab_Pending->isVisible());
    EXPECT_TRUE(w->Lab_Pending->text().startsWith("Terminal 1: punches read at 2024-05-17 09:00:00 were not stored ("))
        << w->Lab_Pending->text().toStdString();
    EXPECT_TRUE(w->Lab_Pending->text().contains("refused by the test"));
    EXPECT_GE(w->Grid1->geometry().top(), w->Lab_Pending->geometry().bottom());
    // The table is the program's own: the schema checks do not ask for it.
    EXPECT_TRUE(db::checkSchema(c(), db::mainTables()).isEmpty());

    // The next "Upload New Log", from another station on the same database, reads the terminal
    // whole and stores every punch.
    acceptBob();
    w.reset();
    auto& s = core::state();
    s.Cn_Main = std::make_unique<db::Connection>();
    s.Cn_Main->open(db->connectionText());
    const size_t before = simulator.requests().size();
    auto next = std::make_unique<Fg_Record>(*main);
    next->show();
    EXPECT_TRUE(next->Lab_Pending->isVisible());
    prompts.clear();
    click(*next, 12);
    click(*next, 2);
    EXPECT_EQ(prompts.messages(), QStringList{"Upload done!"});
    EXPECT_EQ(stored(1), 3);
    EXPECT_EQ(tick(*next, 1), "0");
    EXPECT_EQ(waiting(), "");
    EXPECT_FALSE(next->Lab_Pending->isVisible());
    EXPECT_EQ(next->Grid1->geometry().top(), 216);
    std::vector<int> reads;
    for (size_t k = before; k < simulator.requests().size(); ++k)
        if (simulator.requests()[k].command == kReadNew || simulator.requests()[k].command == kReadAll)
            reads.push_back(simulator.requests()[k].command);
    EXPECT_EQ(reads, std::vector<int>{kReadAll});
    // A later collection is a plain new one again.
    terminals.with(1, [](sim::tq710b::Model& m) { m.generalLogs.push_back(glog(102, 2, 18, 0)); });
    prompts.clear();
    click(*next, 12);
    click(*next, 2);
    EXPECT_EQ(prompts.messages(), QStringList{"Upload done!"});
    EXPECT_EQ(readsOf(1), (std::vector<int>{kReadNew, kReadAll, kReadNew}));
    EXPECT_EQ(stored(1), 4);
}

// Another station's collection stored the terminal's punches and struck the terminal off while
// this one read it; this one's storing then fails: the punches it read are no longer new on the
// terminal, so the terminal is written down again.
TEST_P(CollectRecoveryTest, AFailedStoringWritesTheTerminalDownAgainWhenAnotherStationStruckItOff)
{
    tcpMach(1);
    threePunches(1);
    refuseBob();
    onPause = [&](int ms) {
        if (ms == 500) c().execute("DELETE FROM TA_Record_Pending");
    };
    auto w = collectAll(2);
    EXPECT_EQ(stored(1), 0);
    EXPECT_EQ(tick(*w, 1), "1");
    EXPECT_TRUE(waiting().startsWith("1:")) << waiting().toStdString();
    EXPECT_TRUE(waiting().contains("refused by the test")) << waiting().toStdString();
}

TEST_P(CollectRecoveryTest, ATimedCollectionThatFailsShowsInTheNextWindowAndTheNextTickStoresEverything)
{
    Register_Terminal_Windows();
    tcpMach(1);
    tcpMach(2);
    threePunches(1);
    terminals.with(2, [](sim::tq710b::Model& m) { m.generalLogs = {glog(101, 1, 7, 40)}; });
    core::state().Collect_By_Interval = 1;
    core::state().Collect_Times[11] = "1";
    refuseBob();
    main->Timer_Auto_Timer();
    // The timer shows nothing; the run ended at terminal 1's failure.
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(stored(1), 0);
    EXPECT_EQ(stored(2), 0);
    terminals.with(1, [](sim::tq710b::Model& m) { EXPECT_EQ(m.generalRead, 3u); });
    EXPECT_TRUE(waiting().contains("refused by the test")) << waiting().toStdString();

    // The operator's next collection window says so.
    {
        Fg_Record w(*main);
        ASSERT_FALSE(w.Lab_Pending->text().isEmpty());
        EXPECT_FALSE(w.Lab_Pending->isHidden());
        EXPECT_TRUE(w.Lab_Pending->text().startsWith("Terminal 1: ")) << w.Lab_Pending->text().toStdString();
        EXPECT_TRUE(w.Lab_Pending->text().contains("refused by the test"));
    }

    // The next tick collects terminal 1 whole and terminal 2's new punch.
    acceptBob();
    main->Timer_Auto_Timer();
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(stored(1), 3);
    EXPECT_EQ(stored(2), 1);
    EXPECT_EQ(waiting(), "");
    EXPECT_EQ(readsOf(1), (std::vector<int>{kReadNew, kReadAll}));
    Fg_Record w(*main);
    EXPECT_TRUE(w.Lab_Pending->isHidden());
}

TEST_P(CollectRecoveryTest, ACollectionCutOffAfterItsReadIsTakenUpByTheNextOne)
{
    // A station was stopped between the terminal's mark and the commit: the terminal is written
    // down without a reason and its punches are no longer new.
    tcpMach(1);
    threePunches(1);
    terminals.with(1, [](sim::tq710b::Model& m) { m.generalRead = m.generalLogs.size(); });
    Pending_Collections::Create_Table(c());
    Pending_Collections(c()).Mark(1, "2024-05-17 08:59:00");
    core::state().Language_No = 0;
    auto w = std::make_unique<Fg_Record>(*main);
    w->show();
    EXPECT_EQ(w->Lab_Pending->text(),
              QString::fromUtf8("考勤机 1: 2024-05-17 08:59:00 读取的记录未能保存 (采集中断或仍在进行)。下次采集将重新读取其全部记录。"));
    click(*w, 12);
    click(*w, 2);
    EXPECT_EQ(prompts.messages(), QStringList{QString::fromUtf8("上传考勤机新记录完成!")});
    EXPECT_EQ(stored(1), 3);
    EXPECT_TRUE(w->Lab_Pending->isHidden());
}

TEST_P(CollectRecoveryTest, ManyWaitingTerminalsShowTheFirstAndNameTheRest)
{
    for (int n : {3, 5, 7}) tcpMach(n);
    Pending_Collections::Create_Table(c());
    Pending_Collections pending(c());
    for (int n : {7, 3, 5}) pending.Mark(n, "2024-05-17 08:00:00");
    pending.Failed(3, "2024-05-17 08:01:00", QString(400, QChar('x')), false);
    Fg_Record w(*main);
    const QStringList lines = w.Lab_Pending->text().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("Terminal 3: punches read at 2024-05-17 08:01:00 were not stored (xxx"));
    EXPECT_EQ(lines[1], "Terminals 5, 7 wait for the same.");
    // The reason is cut to its column; the tool tip lists every terminal.
    EXPECT_TRUE(w.Lab_Pending->text().contains(QString(252, QChar('x')) + "...)"));
    EXPECT_EQ(w.Lab_Pending->toolTip().split('\n').size(), 3);
    EXPECT_GE(w.Grid1->geometry().top(), w.Lab_Pending->geometry().bottom());
    tessaly::testing::Window_Shot(w, "collect-many-en");
    core::state().Language_No = 0;
    Fg_Record cn(*main);
    EXPECT_EQ(cn.Lab_Pending->text().split('\n').value(1), QString::fromUtf8("考勤机 5, 7 也在等待重新采集其全部记录。"));
    tessaly::testing::Window_Shot(cn, "collect-many-cn");
}

// Pictures of a failed collection in both languages: the window that ran it, and the next
// window after a failed timed collection.
TEST_P(CollectRecoveryTest, PicturesOfAFailedCollection)
{
    if (GetParam() != db::Engine::Sqlite || qEnvironmentVariableIsEmpty("TESSALY_SHOT_DIR")) GTEST_SKIP();
    Register_Terminal_Windows();
    core::state().Collect_By_Interval = 1;
    core::state().Collect_Times[11] = "1";
    tcpMach(1);
    tcpMach(2);
    c().execute("UPDATE Mach_Info SET Mach_Remark = 'Main gate, north building'");
    refuseBob();
    Pending_Collections::Create_Table(c());
    for (int language : {0, 1}) {
        core::state().Language_No = language;
        const QString suffix = language == 0 ? "cn" : "en";
        c().execute("DELETE FROM TA_Record_Pending");
        threePunches(1);
        Fg_Record w(*main);
        w.show();
        click(w, 12);
        click(w, 2);
        tessaly::testing::Window_Shot(w, "collect-failed-" + suffix);
        c().execute("DELETE FROM TA_Record_Pending");
        threePunches(1);
        main->Timer_Auto_Timer();
        Fg_Record next(*main);
        tessaly::testing::Window_Shot(next, "collect-timer-failed-" + suffix);
    }
}

} // namespace
