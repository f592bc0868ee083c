// The set-up writes beside another station's: generation, a day chosen in the month view and
// a holiday's registration each wait while another station writes schedules, show the wait, and
// then read what it stored, so a month's row or a holiday's date is never stored twice. Every
// write that depends on what it read (holidays, live shifts, names, the leave types' limit,
// registrations of a leave type) reads it after the wait: what the other station stored
// meanwhile counts, and the window says so with its own message.

#include "app/setup/ta_gongzhong.h"
#include "app/setup/ta_paiban.h"
#include "app/setup/ta_paiban_add.h"
#include "app/setup/ta_paiban_up.h"
#include "app/setup/ta_shift_set.h"
#include "app/setup/ta_sys_set.h"
#include "setup_test_support.h"
#include "tests/support/wait_watch.h"

#include "tessaly/grid/flex_grid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>

using namespace tessaly;
using namespace std::chrono_literals;
using tessaly::testing::SetupTest;

namespace {

// Fixture for both tests: one department, staff Ann and Bob and the shift Late, with their keys
// kept in the fields for SQL and expected day codes. It is instantiated for SQLite and Postgres,
// so each test runs once on either engine.
class StationWaitTest : public SetupTest {
protected:
    void SetUp() override
    {
        SetupTest::SetUp();
        // The limits are set through a free function and so outlive the fixture; TearDown puts the
        // default-constructed ones back, or later tests would run with these.
        db::setWaitLimits({10000ms, 5000ms, 10ms});
        dept("Sales", 1);
        ann = staff("Ann", 1, "Sales");
        bob = staff("Bob", 2, "Sales");
        late = shift("Late", 0);
    }
    void TearDown() override
    {
        db::setWaitLimits({});
        SetupTest::TearDown();
    }
    // Builds the schedule window that the generation and month-view windows take by reference. The
    // caller has to keep the returned pointer alive longer than those windows, which is why it is
    // declared before them.
    std::unique_ptr<setup::Ta_PaiBan> host(const QDate& from, const QDate& to)
    {
        auto w = std::make_unique<setup::Ta_PaiBan>();
        w->DTPicker1->setDate(from);
        w->DTPicker2->setDate(to);
        // Starts at row 1, leaving row 0 alone. Column 3 holds the name and column 2 gets the
        // mark: "1" for Ann, "0" for Bob, so work that follows the marks concerns Ann alone.
        for (int r = 1; r < w->Grid1->rows(); ++r) w->Grid1->setText(r, 2, w->Grid1->text(r, 3) == "Ann" ? "1" : "0");
        return w;
    }
    qint64 ann = 0, bob = 0, late = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, StationWaitTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

} // namespace

// A second connection holds the schedule lock with an uncommitted row while the window does its
// own write. The commit comes only during the wait, so the window can find that row only by
// reading after it.
TEST_P(StationWaitTest, AScheduleWriteWaitsForAnotherStationsAndStoresAfterIt)
{
    struct Case {
        const char* name;
        // %1 takes Ann's key. In the holiday case it merely becomes part of the name, so the same
        // arg() call serves all three statements.
        const char* otherStores; // what the other station's write of the same work stores
        std::function<void()> work;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"generation", "INSERT INTO TA_PaiBan (User_ID, PB_Nian, PB_Yue, PB_1) VALUES (%1, 2024, 7, -5)",
         [&] {
             // The other station stores -5 for 1 July. Generating Rest for 1 to 3 July has to
             // reuse that row and overwrite the day, giving "-1 -1 -1"; a window that had settled
             // on inserting before the wait would leave two July rows.
             auto h = host(QDate(2024, 7, 1), QDate(2024, 7, 3));
             setup::TA_PaiBan_Add w(*h);
             w.Combo1->setCurrentIndex(1);
             w.Pick(1, "---Rest---");
             w.Toolbar1_ButtonClick(1);
         },
         [&] {
             EXPECT_EQ(column("SELECT COUNT(*) FROM TA_PaiBan WHERE User_ID = ? AND PB_Yue = 7", {ann}), "1");
             EXPECT_EQ(codes(ann, 2024, 7, 1, 3), "-1 -1 -1");
         }},
        {"a day chosen in the month view", "INSERT INTO TA_PaiBan (User_ID, PB_Nian, PB_Yue, PB_2) VALUES (%1, 2024, 5, -5)",
         [&] {
             // The other station fills day 2 and this window day 1 of the same month. The result
             // is one row with Late's key followed by -5, so the update must touch its own day and
             // keep the other.
             auto h = host(QDate(2024, 5, 1), QDate(2024, 5, 3));
             setup::TA_PaiBan_Up w(*h);
             w.Choose(2, 5, "Late"); // Ann, the 1st
         },
         [&] {
             EXPECT_EQ(column("SELECT COUNT(*) FROM TA_PaiBan WHERE User_ID = ? AND PB_Yue = 5", {ann}), "1");
             EXPECT_EQ(codes(ann, 2024, 5, 1, 2), QString("%1 -5").arg(late));
         }},
        {"a holiday's registration", "INSERT INTO TA_Pub_JieRi (Pub_JieRi_Name, Pub_JieRi_Date) VALUES ('Other %1', '2024-10-01')",
         [&] {
             // Both stations register 1 October under different names. The later write takes the
             // date over, so reading that date back gives National Day and not the other station's
             // name.
             setup::TA_GongZhong w;
             w.Toolbar1_ButtonClick(2);
             w.Text1->setText("National Day");
             w.DTPicker1->setDate(QDate(2024, 10, 1));
             w.Combo1->setCurrentIndex(0);
             w.Toolbar1_ButtonClick(6);
         },
         [&] {
             EXPECT_EQ(column("SELECT Pub_JieRi_Name FROM TA_Pub_JieRi WHERE Pub_JieRi_Date = '2024-10-01'"), "National Day");
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The recorded prompts are shared by the cases, so they are emptied to keep the check
        // below from seeing an earlier case's message.
        prompts.clear();
        db::Connection other;
        other.open(db->connectionText());
        // The lock and the insert come before the window's work, so the work is certain to meet a
        // held lock.
        other.beginLockedTransaction(db::WriteLock::Schedules);
        other.execute(QString(k.otherStores).arg(ann));
        // The work runs on this same thread and cannot return to commit for the other station, so
        // the commit is handed to the watch beforehand and happens from inside the wait.
        tessaly::testing::Wait_Watch watch([&] { other.commit(); });
        k.work();
        EXPECT_EQ(watch.text, "Waiting for another station...");
        // A closed transaction shows that the watch's callback really ran.
        EXPECT_FALSE(other.inTransaction());
        // Having no message at all is accepted too; testing for that first keeps last() from being
        // called on an empty list.
        EXPECT_TRUE(prompts.messages().isEmpty() || prompts.last().icon != ui::Icon::Critical) << prompts.messages().join("|").toStdString();
        k.check();
    }
}

// The cases run in order on one database and lean on each other: the second expects the first
// one's July days unchanged, and the leave type cases count on types stored before them.
TEST_P(StationWaitTest, AWriteReadsWhatAnotherStationStoredWhileItWaited)
{
    const qint64 night = period("Night", "22:00", "06:00");
    const qint64 early = shift("Early", night);
    // Twelve types leave room for two. The case adding Home makes thirteen, Annual from the other
    // station makes fourteen, and Away must then be refused.
    for (int k = 1; k <= 12; ++k) c().execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES (?)", {QString("Type %1").arg(k)});
    auto generate = [&](const QString& pick) {
        auto h = host(QDate(2024, 7, 1), QDate(2024, 7, 3));
        setup::TA_PaiBan_Add w(*h);
        w.Combo1->setCurrentIndex(1);
        w.Pick(1, pick);
        w.Toolbar1_ButtonClick(1);
    };
    auto addLeaveType = [&](const QString& name) {
        setup::TA_Sys_Set w;
        // The name is queued before the click, because the click handler asks for it and must find
        // the answer ready.
        prompts.answerInput(name);
        w.Command1_Click();
    };
    auto count = [&](const QString& sql) { return column(sql, {ann}); };
    struct Case {
        const char* name;
        // The lock differs by case, since the work must wait for whichever one guards the data it
        // depends on: schedules, set-up or registrations.
        db::WriteLock otherLock;
        QStringList otherStores; // %1: Ann's key
        std::function<void()> work;
        QString told; // the window's last message
        ui::Icon icon;
        // Called after the work, so it reads the database as both stations left it.
        std::function<QString()> stored;
        QString expected;
    };
    const QString changed = db::changedRowText();
    // In the first case 2 July becomes a holiday during the wait, so Rest gives "-1 -2 -1" only if
    // holidays are read afterwards. In the second, Early is deleted meanwhile, and the refused
    // generation must leave those three codes as they are.
    const Case cases[] = {
        {"generation behind a holiday registration", db::WriteLock::Schedules,
         {"INSERT INTO TA_Pub_JieRi (Pub_JieRi_Name, Pub_JieRi_Date) VALUES ('Founders', '2024-07-02')",
          "UPDATE TA_PaiBan SET PB_2 = -2 WHERE PB_Nian = 2024 AND PB_Yue = 7"},
         [&] { generate("---Rest---"); }, "Operation done!", ui::Icon::Information,
         [&] { return codes(ann, 2024, 7, 1, 3); }, "-1 -2 -1"},
        {"generation of a shift another station deleted", db::WriteLock::Setup,
         {QString("UPDATE TA_Shift SET Be_Del = 1 WHERE ID = %1").arg(early)}, [&] { generate("Early"); }, changed,
         ui::Icon::Critical, [&] { return codes(ann, 2024, 7, 1, 3); }, "-1 -2 -1"},
        {"a month-view day of a shift another station deleted", db::WriteLock::Setup,
         {QString("UPDATE TA_Shift SET Be_Del = 1 WHERE ID = %1").arg(late)},
         [&] {
             // Late is still there when the window opens, as its deletion is not yet committed.
             // The refusal must come before anything is stored, so June has no row at all, not
             // even an empty one.
             auto h = host(QDate(2024, 6, 1), QDate(2024, 6, 3));
             setup::TA_PaiBan_Up w(*h);
             w.Choose(2, 5, "Late"); // Ann, the 1st
         },
         changed, ui::Icon::Critical, [&] { return count("SELECT COUNT(*) FROM TA_PaiBan WHERE User_ID = ? AND PB_Yue = 6"); },
         "0"},
        {"a leave type of the same name added by another station", db::WriteLock::Setup,
         {"INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('Home')"},
         [&] { addLeaveType("Home"); }, "Failed: Please don't use the existent name!", ui::Icon::Warning,
         [&] { return column("SELECT COUNT(*) FROM TA_QJ_Type WHERE QJ_Name = 'Home'"); }, "1"},
        {"a fourteenth leave type added by another station", db::WriteLock::Setup,
         {"INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('Annual')"}, [&] { addLeaveType("Away"); },
         "Failed: No more than 14 leave types!", ui::Icon::Warning,
         [&] { return column("SELECT COUNT(*) FROM TA_QJ_Type") + " " + column("SELECT COUNT(*) FROM TA_QJ_Type WHERE QJ_Name = 'Away'"); },
         "14 0"},
        {"a leave type's deletion after another station registered leave of it", db::WriteLock::Registrations,
         {"INSERT INTO TA_Qing_DengJi (User_ID, Type_Main, Type_Zi, Type_JS, Date_B) VALUES (%1, 1, 'Home', 0, '2024-07-01')"},
         [&] {
             setup::TA_Sys_Set w;
             // Home exists because an earlier case stored it; this case cannot be moved ahead of
             // that one.
             w.List2->setCurrentItem(w.List2->findItems("Home", Qt::MatchExactly).value(0));
             prompts.answer(ui::Answer::Ok);     // delete it?
             // Cancelling the second question has to keep both the type and Ann's registration,
             // hence "1 1".
             prompts.answer(ui::Answer::Cancel); // it is used now: delete anyway?
             w.Command2_Click();
         },
         "Are you sure to delete the using one?", ui::Icon::None,
         [&] {
             return column("SELECT COUNT(*) FROM TA_QJ_Type WHERE QJ_Name = 'Home'") + " " +
                    count("SELECT COUNT(*) FROM TA_Qing_DengJi WHERE Type_Zi = 'Home' AND User_ID = ?");
         },
         "1 1"},
        {"a period of the same name added by another station", db::WriteLock::Setup,
         {"INSERT INTO TA_TimeTable (BD_Name, SB_Time, XB_Time) VALUES ('Dawn', '05:00:00', '13:00:00')"},
         [&] {
             setup::TA_Shift_Set w;
             w.Toolbar1_ButtonClick(2);
             // The leading space and small letter differ from the stored Dawn on purpose: the name
             // check must ignore both, and the count below compares names the same way.
             w.Text2->setText(" dawn");
             w.Text5->setText("1");
             w.Text6->setText("480");
             w.Text1->setText("30");
             w.Toolbar1_ButtonClick(6);
         },
         "This one is existent, pls name again!", ui::Icon::Warning,
         [&] { return column("SELECT COUNT(*) FROM TA_TimeTable WHERE LOWER(TRIM(BD_Name)) = 'dawn'"); }, "1"},
        {"a shift of the same name added by another station", db::WriteLock::Setup,
         {QString("INSERT INTO TA_Shift (BC_Name, BD_1) VALUES ('Swing', %1)").arg(night)},
         [&] {
             setup::TA_Shift_Set w;
             // The shift controls used here belong to the second tab, so it is chosen before its
             // toolbar is used.
             w.SSTab1->setCurrentIndex(1);
             w.Toolbar2_ButtonClick(2);
             w.Text11->setText("Swing");
             w.Combo1->setCurrentIndex(w.Combo1->findText("Night"));
             w.Toolbar2_ButtonClick(6);
         },
         "This one is existent, pls name again!", ui::Icon::Warning,
         [&] { return column("SELECT COUNT(*) FROM TA_Shift WHERE BC_Name = 'Swing'"); }, "1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        prompts.clear();
        db::Connection other;
        other.open(db->connectionText());
        other.beginLockedTransaction(k.otherLock);
        // Statements without %1 are run as they stand, because QString::arg warns when there is no
        // marker to replace.
        for (const QString& sql : k.otherStores) other.execute(sql.contains("%1") ? sql.arg(ann) : sql);
        tessaly::testing::Wait_Watch watch([&] { other.commit(); });
        k.work();
        EXPECT_EQ(watch.text, "Waiting for another station...");
        EXPECT_FALSE(other.inTransaction());
        // EXPECT does not stop the test, so if the wait was never seen the lock is released here;
        // otherwise it would still be held while the stored result is read.
        if (other.inTransaction()) other.commit();
        EXPECT_EQ(prompts.last().text, k.told);
        EXPECT_EQ(prompts.last().icon, k.icon);
        EXPECT_EQ(k.stored(), k.expected);
    }
}
