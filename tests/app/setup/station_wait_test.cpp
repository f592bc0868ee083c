// The schedule writes beside another station's: generation, a day chosen in the month view and
// a holiday's registration each wait while another station writes schedules, show the wait, and
// then read what it stored, so a month's row or a holiday's date is never stored twice.

#include "app/setup/ta_gongzhong.h"
#include "app/setup/ta_paiban.h"
#include "app/setup/ta_paiban_add.h"
#include "app/setup/ta_paiban_up.h"
#include "setup_test_support.h"
#include "tests/support/wait_watch.h"

#include "tessaly/grid/flex_grid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

using namespace tessaly;
using namespace std::chrono_literals;
using tessaly::testing::SetupTest;

namespace {

class StationWaitTest : public SetupTest {
protected:
    void SetUp() override
    {
        SetupTest::SetUp();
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
    std::unique_ptr<setup::Ta_PaiBan> host(const QDate& from, const QDate& to)
    {
        auto w = std::make_unique<setup::Ta_PaiBan>();
        w->DTPicker1->setDate(from);
        w->DTPicker2->setDate(to);
        for (int r = 1; r < w->Grid1->rows(); ++r) w->Grid1->setText(r, 2, w->Grid1->text(r, 3) == "Ann" ? "1" : "0");
        return w;
    }
    qint64 ann = 0, bob = 0, late = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, StationWaitTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

} // namespace

TEST_P(StationWaitTest, AScheduleWriteWaitsForAnotherStationsAndStoresAfterIt)
{
    struct Case {
        const char* name;
        const char* otherStores; // what the other station's write of the same work stores
        std::function<void()> work;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"generation", "INSERT INTO TA_PaiBan (User_ID, PB_Nian, PB_Yue, PB_1) VALUES (%1, 2024, 7, -5)",
         [&] {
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
        prompts.clear();
        db::Connection other;
        other.open(db->connectionText());
        other.beginLockedTransaction(db::WriteLock::Schedules);
        other.execute(QString(k.otherStores).arg(ann));
        tessaly::testing::Wait_Watch watch([&] { other.commit(); });
        k.work();
        EXPECT_EQ(watch.text, "Waiting for another station...");
        EXPECT_FALSE(other.inTransaction());
        EXPECT_TRUE(prompts.messages().isEmpty() || prompts.last().icon != ui::Icon::Critical) << prompts.messages().join("|").toStdString();
        k.check();
    }
}
