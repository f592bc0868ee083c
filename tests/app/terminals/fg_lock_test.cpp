// The door-access windows against the simulated terminals: the lock block of a model-0 terminal
// over a pty with its hold time, the pass time of a model-1 terminal over TCP, each load and
// save checked against what the terminal holds, and the settings connection test before them.

#include "app/terminals/fg_lock.h"
#include "settings_test_support.h"
#include "window_shots.h"

#include <QCheckBox>
#include <QLabel>
#include <QTimeEdit>

using namespace tessaly;
using namespace tessaly::terminals;
using tessaly::testing::SettingsTest;

namespace {

// Runs both lock windows against a simulated terminal. A test stores raw lock bytes with seedLock
// and opens a window, whose constructor does the load, then compares the widgets, the prompts and
// the commands received. Saves go through Command1_Click and are checked against the bytes the
// terminal then holds. Queued faults make a chosen command fail; prompts and transcript are
// cleared between steps so that a check sees its own traffic alone.
constexpr int kLockRead = 0xE2, kLockWrite = 0xE3, kInfo = 0xB0;

class FgLockTest : public SettingsTest {
protected:
    // Writes into the simulated terminal's model directly, so the command lists checked later hold
    // just the window's own requests. The hold time goes to info[5], the value the model-0 window
    // shows in Label2_1; leaving hold out stores 0 there.
    void seedLock(int machine, sim::Bytes bytes, uint32_t hold = 0)
    {
        terminals.with(static_cast<uint8_t>(machine), [&](sim::tq710b::Model& m) {
            m.passTime = bytes;
            m.info[5] = hold;
        });
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, FgLockTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

TEST_P(FgLockTest, TheLockButtonOpensTheWindowOfTheModel)
{
    // One terminal per outcome: model 0, model 1, and a model 2 on connection kind 1, which is
    // refused with a message.
    serialMach(1, 6, 0);
    tcpMach(2, 1);
    mach(3, 2, 1);
    core::state().Language_No = 0;
    const std::pair<int, QString> cases[] = {
        {1, "Fg_Lock"}, {2, "Fg_Lock_2"}, {3, QString::fromUtf8("该考勤机的通讯方式不能进行开锁设置!")}};
    for (const auto& [machine, shown] : cases) {
        prompts.clear();
        registerAt(machine).Toolbar1_ButtonClick(12);
        // An opened window is recorded in prompts under its name, so one comparison covers both
        // the windows and the refusal text.
        EXPECT_EQ(prompts.last().text, shown) << machine;
    }
}

TEST_P(FgLockTest, ModelZeroShowsTheZonesAndHoldTimeAndSavesOnlyItsBytes)
{
    const qint32 id = serialMach(1, 6, 0);
    // Zone k, counted from 0, starts at byte 4 + 8k with a valid flag, start hour, start minute,
    // end hour and end minute; the three bytes after them are not the window's. Nine zones fill
    // bytes 4 to 75.
    sim::Bytes block(76, 0);
    block[0] = 2;                                   // use lock: a flag of 2
    block[1] = 0x11, block[2] = 0x22, block[3] = 0x33; // not the window's
    block[4] = 1, block[5] = 8, block[6] = 0, block[7] = 17, block[8] = 30, block[9] = 0x44;
    block[12] = 2, block[13] = 25, block[14] = 10, block[15] = 24, block[16] = 0; // hours 25 and 24
    block[68] = 1, block[69] = 6, block[70] = 59, block[71] = 7, block[72] = 60;  // zone 9, minute 60
    block[75] = 0x55;
    seedLock(1, block, 6);
    Fg_Lock w(*main, id, &registerAt(1));
    EXPECT_TRUE(prompts.messages().isEmpty());
    // The reads sit between two 0x81 commands, the keypad lock and unlock, and the lock block is
    // read before the hold time.
    EXPECT_EQ(commands(), (std::vector<int>{0x81, kLockRead, kInfo, 0x81}));
    EXPECT_EQ(w.windowTitle(), "Lock Control Info");
    EXPECT_EQ(w.Label2->text(), "1");
    EXPECT_EQ(w.Label2_1->text(), "6");
    // A flag of 2 loads as unchecked, here and in zone 2, so a save turns it into 0.
    EXPECT_FALSE(w.chkMark->isChecked());
    EXPECT_TRUE(w.chkValid[0]->isChecked());
    EXPECT_FALSE(w.chkValid[1]->isChecked());
    EXPECT_EQ(w.DTPicker2[0]->time(), QTime(8, 0));
    EXPECT_EQ(w.DTPicker3[0]->time(), QTime(17, 30));
    EXPECT_EQ(w.DTPicker2[1]->time(), QTime(0, 0));
    EXPECT_EQ(w.DTPicker3[1]->time(), QTime(0, 0));
    EXPECT_EQ(w.DTPicker2[8]->time(), QTime(6, 59));
    // An invalid time falls back to 00:00 as a whole: 07:60 is not cut down to 07:59 and does not
    // keep its hour.
    EXPECT_EQ(w.DTPicker3[8]->time(), QTime(0, 0));
    EXPECT_TRUE(keypadEnabled(1));

    // A refused write keeps the window and its edits for another try.
    w.DTPicker2[2]->setTime(QTime(9, 5));
    w.chkValid[2]->setChecked(true);
    // The fault is spent by the first write: the second Command1_Click below succeeds without the
    // faults being cleared.
    simulator.addFault({sim::FaultKind::Refuse, 1, 0, static_cast<std::uint8_t>(kLockWrite)});
    w.Command1_Click();
    EXPECT_EQ(prompts.messages(), QStringList{"Set Unsuccessfully!"});
    EXPECT_NE(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.DTPicker2[2]->time(), QTime(9, 5));

    prompts.clear();
    simulator.clearTranscript();
    w.Command1_Click();
    EXPECT_EQ(prompts.messages(), QStringList{"Set Successfully!"});
    EXPECT_EQ(w.result(), QDialog::Accepted);
    const sim::Bytes b = passTime(1);
    // Starting from the loaded block makes the comparison cover bytes the window does not own: a
    // save that lost 0x11, 0x22, 0x33, 0x44 or 0x55 would fail here.
    sim::Bytes expected = block;
    expected[0] = 0;
    expected[12] = 0, expected[13] = 0, expected[14] = 0, expected[15] = 0; // hour 25 and 24 shown and saved as 00:00
    // Zone index 2 starts at 4 + 8 * 2 = 20: flag 1, then 09:05. Its end was left at 00:00.
    expected[20] = 1, expected[21] = 9, expected[22] = 5;
    expected[71] = 0, expected[72] = 0;
    EXPECT_EQ(b, expected);
    // The hold time is shown only.
    for (const auto& r : simulator.requests()) EXPECT_NE(r.command, 0xB1);
    EXPECT_TRUE(keypadEnabled(1));
}

TEST_P(FgLockTest, ModelOneOffersZoneOneAndShowsItAgainAfterASave)
{
    const qint32 id = tcpMach(2, 1);
    // Model 1 holds four bytes for the zone and no flag: 07:15 to 19:00.
    seedLock(2, {7, 15, 19, 0});
    {
        Fg_Lock_2 w(*main, id, &registerAt(2));
        EXPECT_TRUE(prompts.messages().isEmpty());
        EXPECT_EQ(w.DTPicker2[0]->time(), QTime(7, 15));
        EXPECT_EQ(w.DTPicker3[0]->time(), QTime(19, 0));
        // The window has eight rows, but just index 0 can be edited; the others stay disabled at
        // 00:00.
        for (int k = 1; k < 8; ++k) {
            EXPECT_FALSE(w.DTPicker2[static_cast<size_t>(k)]->isEnabled());
            EXPECT_EQ(w.DTPicker3[static_cast<size_t>(k)]->time(), QTime(0, 0));
        }
        EXPECT_TRUE(w.DTPicker2[0]->isEnabled());
        w.DTPicker2[0]->setTime(QTime(6, 45));
        w.DTPicker3[0]->setTime(QTime(22, 10));
        simulator.clearTranscript();
        w.Command1_Click();
        EXPECT_EQ(prompts.messages(), QStringList{"Set Successfully!"});
        EXPECT_EQ(w.result(), QDialog::Accepted);
        EXPECT_EQ(passTime(2), (sim::Bytes{6, 45, 22, 10}));
        EXPECT_TRUE(keypadEnabled(2));
    }
    prompts.clear();
    // A new window reads the terminal again, so these times come from the stored bytes and not
    // from the first window's widgets.
    Fg_Lock_2 again(*main, id, &registerAt(2));
    EXPECT_EQ(again.DTPicker2[0]->time(), QTime(6, 45));
    EXPECT_EQ(again.DTPicker3[0]->time(), QTime(22, 10));
    EXPECT_EQ(again.DTPicker2[1]->time(), QTime(0, 0));
}

TEST_P(FgLockTest, BadStoredTimesAndFailuresOfModelOne)
{
    const qint32 id = tcpMach(2, 1);
    struct Case {
        sim::Bytes stored;
        QTime start, end;
    };
    // Start and end are judged separately: 23:60 becomes 00:00 while 12:59 beside it is kept.
    const Case cases[] = {{{25, 0, 24, 0}, QTime(0, 0), QTime(0, 0)}, {{23, 60, 12, 59}, QTime(0, 0), QTime(12, 59)}};
    for (const Case& k : cases) {
        seedLock(2, k.stored);
        Fg_Lock_2 w(*main, id, &registerAt(2));
        EXPECT_EQ(w.DTPicker2[0]->time(), k.start);
        EXPECT_EQ(w.DTPicker3[0]->time(), k.end);
    }
    // A refused read opens the window as built, and it saves nothing.
    simulator.addFault({sim::FaultKind::Refuse, 1, 0, static_cast<std::uint8_t>(kLockRead)});
    {
        Fg_Lock_2 unread(*main, id, &registerAt(2));
        EXPECT_EQ(prompts.messages(), QStringList{"Read parameter unsuccessfully!"});
        EXPECT_EQ(unread.DTPicker2[0]->time(), QTime(0, 0));
        EXPECT_TRUE(keypadEnabled(2));
        prompts.clear();
        simulator.clearTranscript();
        unread.Command1_Click();
        EXPECT_EQ(prompts.messages(), QStringList{Unread_Save_Refusal()});
        // The save is turned down before even the keypad lock is sent, so the 00:00 defaults
        // cannot overwrite the stored times.
        EXPECT_TRUE(simulator.requests().empty());
    }
    // A refused write keeps the edits.
    prompts.clear();
    Fg_Lock_2 w(*main, id, &registerAt(2));
    w.DTPicker2[0]->setTime(QTime(5, 0));
    simulator.addFault({sim::FaultKind::Refuse, 1, 0, static_cast<std::uint8_t>(kLockWrite)});
    w.Command1_Click();
    EXPECT_EQ(prompts.messages(), QStringList{"Set Unsuccessfully!"});
    EXPECT_EQ(w.DTPicker2[0]->time(), QTime(5, 0));
    EXPECT_NE(w.result(), QDialog::Accepted);
    // The link refused at the save: the connection failure.
    prompts.clear();
    // 0x81 is the first command of a save. Refusing it gives the connection text "Failed!", not
    // the "Set Unsuccessfully!" of a refused write.
    simulator.addFault({sim::FaultKind::Refuse, 1, 0, 0x81});
    w.Command1_Click();
    EXPECT_EQ(prompts.messages(), QStringList{"Failed!"});
    EXPECT_TRUE(keypadEnabled(2));
}

TEST_P(FgLockTest, AFailedHoldTimeReadIsAFailedRead)
{
    const qint32 id = serialMach(1, 6, 0);
    sim::Bytes block(76, 0);
    block[4] = 1, block[5] = 8;
    seedLock(1, block, 6);
    // The lock block has already been read when this refusal comes. The window must still drop it:
    // zone 1 stays unchecked although byte 4 is 1.
    simulator.addFault({sim::FaultKind::Refuse, 1, 0, static_cast<std::uint8_t>(kInfo)});
    Fg_Lock w(*main, id, &registerAt(1));
    EXPECT_EQ(prompts.messages(), QStringList{"Read parameter unsuccessfully!"});
    EXPECT_FALSE(w.chkValid[0]->isChecked());
    EXPECT_EQ(w.Label2_1->text(), "");
    EXPECT_TRUE(keypadEnabled(1));
}

TEST_P(FgLockTest, LooksRightInBothLanguages)
{
    for (int language : {1, 0}) {
        core::state().Language_No = language;
        const QString suffix = language == 0 ? "_zh" : "_en";
        // The same two numbers are added again in the second language, so the first pass's rows
        // have to go.
        c().execute("DELETE FROM Mach_Info");
        const qint32 model0 = serialMach(255, 6, 0);
        const qint32 model1 = tcpMach(254, 1);
        // 200 wide characters and the numbers 255 and 254 stretch the layout for the pictures.
        c().execute("UPDATE Mach_Info SET Mach_Remark = ?", {QString(200, QChar(language == 0 ? 0x5927 : 'W'))});
        seedLock(255, sim::Bytes(76, 1), 255);
        {
            Fg_Lock w(*main, model0, &registerAt(255));
            tessaly::testing::Window_Shot(w, "Fg_Lock" + suffix);
        }
        Fg_Lock_2 w(*main, model1, &registerAt(254));
        tessaly::testing::Window_Shot(w, "Fg_Lock_2" + suffix);
        EXPECT_EQ(w.Label2->text(), "254");
    }
}

} // namespace
