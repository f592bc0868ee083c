// The registrations beside another station's: overtime, leave and manual punches wait while
// another station writes, show the wait, and then read what it stored, so an employee-day's
// overtime or a manual punch is stored once, nothing another station stored is lost, and a
// leave type or overtime period it deleted meanwhile is refused with the changed-row text.

#include "app/records/ta_jiaban.h"
#include "app/records/ta_qianka.h"
#include "app/records/ta_qing_dengji.h"
#include "records_test_support.h"
#include "tests/support/wait_watch.h"

#include <QComboBox>
#include <QDateEdit>
#include <QTimeEdit>

using namespace tessaly;
using namespace tessaly::records;
using namespace std::chrono_literals;
using tessaly::testing::RecordsTest;

namespace {

// Two connections to one database play two stations here. In each case the second connection
// begins a transaction under a write lock and stores its rows uncommitted, then a window on the
// fixture's connection registers and has to wait. The watch holds the callback that commits the
// second connection, so the registration can go on and meet the new rows. The cases share one
// database and run in order, and some expected rows depend on what an earlier case left. The
// fixture adds the two overtime periods and the leave type the windows pick by name.
class RecordsWaitTest : public RecordsTest {
protected:
    void SetUp() override
    {
        RecordsTest::SetUp();
        // The limits are set through a free function and not on a fixture member, so TearDown has
        // to put them back.
        db::setWaitLimits({10000ms, 5000ms, 10ms});
        for (const char* name : {"Evening", "Weekend"})
            c().execute("INSERT INTO TA_TimeTable (BD_Name, Be_JiaBan, Be_Del) VALUES (?, 1, 0)", {QString(name)});
        // The window picks a period by its name but the stored rows carry its key, so both keys
        // are read back for the expected rows.
        evening = c().query("SELECT BD_ID FROM TA_TimeTable WHERE BD_Name = 'Evening'").number("BD_ID");
        weekend = c().query("SELECT BD_ID FROM TA_TimeTable WHERE BD_Name = 'Weekend'").number("BD_ID");
        c().execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('Annual')");
    }
    void TearDown() override
    {
        db::setWaitLimits({});
        RecordsTest::TearDown();
    }
    qint64 evening = 0, weekend = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, RecordsWaitTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

} // namespace

TEST_P(RecordsWaitTest, ARegistrationReadsWhatAnotherStationStoredWhileItWaited)
{
    // The window is created inside the work, after the other connection has written. A period
    // deleted there must still be in the combo: findText gives -1 for a missing name, and index -1
    // would leave nothing chosen.
    auto overtime = [&](const char* period) {
        TA_JiaBan w;
        w.Combo1->setCurrentIndex(w.Combo1->findText(period));
        w.DTPicker2->setDate(QDate(2024, 1, 6));
        tick(w, {"Ann", "Bob"});
        w.Toolbar1_ButtonClick(2);
    };
    // Leave adds rows where overtime replaces them. Ann ends with three rows, the other station's
    // 5 January and her own 5 and 6 January, while the overtime case ends with one row for each
    // employee and day.
    auto leave = [&](const char* type) {
        TA_Qing_DengJi w;
        w.Combo2->setCurrentIndex(w.Combo2->findText(type));
        w.DTPicker2->setDate(QDate(2024, 1, 6));
        tick(w, {"Ann", "Bob"});
        w.Toolbar1_ButtonClick(2);
    };
    // Limits the leave query to the two ticked employees.
    const QString ab = QString("%1,%2").arg(ann).arg(bob);
    struct Case {
        const char* name;
        db::WriteLock otherLock;
        QStringList otherStores;
        std::function<void()> work;
        int language;
        QString told; // the window's last message
        ui::Icon icon;
        QString query; // its rows afterwards
        QStringList stored;
    };
    // Order matters. The first case turns the Evening rows into Weekend ones, so the second can
    // expect a count of 0 for Evening. The fifth clears the leave rows of the fourth before it
    // deletes the type both use. The changed-row text is fetched while this array is built, before
    // the loop sets a language, so the Chinese case spells its text out.
    const Case cases[] = {
        {"overtime over the days another station registers",
         db::WriteLock::Registrations,
         {QString("INSERT INTO TA_JiaBan (User_ID, Time_ID, Date_Time) VALUES (%1, %2, '2024-01-05'), (%1, %2, '2024-01-06'), "
                  "(%3, %2, '2024-01-06')")
              .arg(ann)
              .arg(evening)
              .arg(bob)},
         [&] { overtime("Weekend"); },
         1,
         "Operation done!",
         ui::Icon::Information,
         "SELECT User_ID, Date_Time, Time_ID FROM TA_JiaBan ORDER BY User_ID, Date_Time, ID",
         {QString("%1|2024-01-05|%2").arg(ann).arg(weekend), QString("%1|2024-01-06|%2").arg(ann).arg(weekend),
          QString("%1|2024-01-05|%2").arg(bob).arg(weekend), QString("%1|2024-01-06|%2").arg(bob).arg(weekend)}},
        {"overtime of a period another station deleted",
         db::WriteLock::Setup,
         {QString("UPDATE TA_TimeTable SET Be_Del = 1 WHERE BD_ID = %1").arg(evening)},
         [&] { overtime("Evening"); },
         1,
         db::changedRowText(),
         ui::Icon::Critical,
         "SELECT COUNT(*) FROM TA_JiaBan WHERE Time_ID = " + QString::number(evening),
         {"0"}},
        {"a manual punch another station stores at the same second",
         db::WriteLock::Punches,
         {QString("INSERT INTO TA_Record_Info (Mach_Name, Per_ID, Per_Code, Date_Time, R_State, In_Out, R_Qian, R_Qian_Type) "
                  "VALUES (0, %1, 1234, '2024-01-05 08:00:00', 1, 1, 1, 1)")
              .arg(ann)},
         [&] {
             // Date and time stay as the window opens with them. Ann's punch equals the one
             // already stored, so she keeps one row and Bob gains his.
             TA_QianKa w;
             tick(w, {"Ann", "Bob"});
             w.Toolbar1_ButtonClick(2);
         },
         1,
         "OK!",
         ui::Icon::Information,
         "SELECT Per_ID, Date_Time FROM TA_Record_Info WHERE R_Qian = 1 ORDER BY Per_ID",
         {QString("%1|2024-01-05 08:00:00").arg(ann), QString("%1|2024-01-05 08:00:00").arg(bob)}},
        {"leave beside another station's leave",
         db::WriteLock::Registrations,
         {QString("INSERT INTO TA_Qing_DengJi (User_ID, Type_Main, Type_Zi, Type_JS, Date_B) VALUES (%1, 1, 'Annual', 0, "
                  "'2024-01-05')")
              .arg(ann)},
         [&] { leave("Annual"); },
         1,
         "Operation done!",
         ui::Icon::Information,
         "SELECT User_ID, Date_B FROM TA_Qing_DengJi WHERE User_ID IN (" + ab + ") ORDER BY User_ID, Date_B, ID",
         {QString("%1|2024-01-05").arg(ann), QString("%1|2024-01-05").arg(ann), QString("%1|2024-01-06").arg(ann),
          QString("%1|2024-01-05").arg(bob), QString("%1|2024-01-06").arg(bob)}},
        {"leave of a type another station deleted",
         db::WriteLock::Setup,
         {"DELETE FROM TA_Qing_DengJi", "DELETE FROM TA_QJ_Type WHERE QJ_Name = 'Annual'"},
         [&] { leave("Annual"); },
         1,
         db::changedRowText(),
         ui::Icon::Critical,
         "SELECT COUNT(*) FROM TA_Qing_DengJi",
         {"0"}},
        {"leave of a type another station deleted, in Chinese",
         db::WriteLock::Setup,
         {"DELETE FROM TA_QJ_Type WHERE QJ_Name = '年假'"},
         [&] { leave("年假"); },
         0,
         "其他工作站已修改或删除了这条记录,本次未保存。请重新打开后再试!",
         ui::Icon::Critical,
         "SELECT COUNT(*) FROM TA_Qing_DengJi",
         {"0"}},
    };
    c().execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES ('年假')");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Set before the work creates its window, and read again below to choose the expected wait
        // text.
        core::state().Language_No = k.language;
        prompts.clear();
        db::Connection other;
        other.open(db->connectionText());
        // The lock is taken before the window starts, so the registration is the one that waits.
        other.beginLockedTransaction(k.otherLock);
        for (const QString& sql : k.otherStores) other.execute(sql);
        tessaly::testing::Wait_Watch watch([&] { other.commit(); });
        k.work();
        EXPECT_EQ(watch.text, k.language == 0 ? "正在等待其他工作站..." : "Waiting for another station...");
        // Ends the other transaction if the watch has not committed it, so that it cannot hold its
        // lock into the next case.
        if (other.inTransaction()) other.commit();
        EXPECT_EQ(prompts.last().text, k.told);
        EXPECT_EQ(prompts.last().icon, k.icon);
        EXPECT_EQ(table(k.query), k.stored);

    }
}
