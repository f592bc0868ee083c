// The bell windows against the simulated terminals: the settings connection test before them,
// BellBlock8 of a model-0 terminal over a pty, the weekly table of a model-1 terminal over TCP
// and a modem, each load and save checked against what the terminal holds, and the ring seconds.

#include "app/core/terminal_guard.h"
#include "app/terminals/fg_bell.h"
#include "settings_test_support.h"
#include "window_shots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimeEdit>
#include <thread>

using namespace tessaly;
using namespace tessaly::terminals;
using tessaly::testing::SettingsTest;

namespace {

constexpr int kInfoSet = 0xB1, kBellWrite = 0xC6;

class FgBellTest : public SettingsTest {
protected:
    void seedBells(int machine, const std::function<void(sim::Bytes&)>& edit, uint32_t ring = 5)
    {
        terminals.with(static_cast<uint8_t>(machine), [&](sim::tq710b::Model& m) {
            edit(m.bells);
            m.info[15] = ring;
        });
    }
    uint32_t ring(int machine)
    {
        uint32_t r = 0;
        terminals.with(static_cast<uint8_t>(machine), [&](sim::tq710b::Model& m) { r = m.info[15]; });
        return r;
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, FgBellTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

TEST_P(FgBellTest, TheSettingsTestRefusesOrOpensTheWindowOfTheModel)
{
    const qint32 model0 = serialMach(1, 6, 0);
    tcpMach(2, 1);
    tcpMach(3, 2);
    mach(4, 1, 1);
    const qint32 gone = tcpMach(5, 1);
    struct Case {
        int machine;
        std::function<void()> before;
        QString shown; // the window opened, or the message
    };
    const Case cases[] = {
        {1, {}, "Fg_Bell_2"},
        {2, {}, "Fg_Bell_3"},
        {3, {}, "Fg_Bell_3"},
        {4, {}, "Wrong communication mode!"},
        // Deleted after the register showed it: the register refuses the row before any test.
        {5, [&] { c().execute("UPDATE Mach_Info SET Be_Power = 1 WHERE ID = ?", {gone}); }, db::changedRowText()},
        {2, [&] { simulator.addFault({sim::FaultKind::Refuse, 1, 0, 0x81}); }, "Failed!"},
    };
    for (const Case& k : cases) {
        prompts.clear();
        Fg_Mach& w = registerAt(k.machine);
        if (k.before) k.before();
        w.Toolbar1_ButtonClick(11);
        EXPECT_EQ(prompts.last().text, k.shown) << k.machine;
    }
    EXPECT_TRUE(keypadEnabled(1));
    EXPECT_TRUE(keypadEnabled(2));

    // Another operation holds the terminals: refused before anything is sent.
    prompts.clear();
    simulator.clearTranscript();
    Fg_Mach& w = registerAt(1);
    {
        core::Terminal_Guard other;
        w.Toolbar1_ButtonClick(11);
    }
    EXPECT_EQ(prompts.messages(), QStringList{core::Terminal_Busy_Text()});
    EXPECT_TRUE(simulator.requests().empty());
    (void)model0;
}

TEST_P(FgBellTest, ModelZeroShowsAndSavesTheEightBellsOverAPty)
{
    const qint32 id = serialMach(1, 6, 0);
    c().execute("UPDATE Mach_Info SET Mach_Remark = 'Hall' WHERE ID = ?", {id});
    seedBells(1, [](sim::Bytes& b) {
        const int flags[8] = {1, 0, 2, 1, 0, 0, 0, 1};
        const int hours[8] = {8, 25, 12, 24, 0, 0, 0, 23};
        const int minutes[8] = {30, 15, 0, 61, 0, 0, 0, 59};
        for (int i = 0; i < 8; ++i) {
            b[static_cast<size_t>(i)] = static_cast<uint8_t>(flags[i]);
            b[static_cast<size_t>(8 + i)] = static_cast<uint8_t>(hours[i]);
            b[static_cast<size_t>(16 + i)] = static_cast<uint8_t>(minutes[i]);
        }
    }, 7);
    Fg_Bell_2 w(*main, id, &registerAt(1));
    EXPECT_TRUE(prompts.messages().isEmpty());
    EXPECT_EQ(commands(), (std::vector<int>{0x81, 0xB0, 0xC5, 0x81}));
    EXPECT_EQ(w.windowTitle(), "Set Alarm Clock Time");
    EXPECT_EQ(w.Label2->text(), "1");
    EXPECT_EQ(w.Label4->text(), "Hall");
    EXPECT_EQ(w.txtBellCount->text(), "7");
    EXPECT_TRUE(w.Check2[0]->isChecked());
    EXPECT_FALSE(w.Check2[2]->isChecked()); // a flag of 2
    EXPECT_EQ(w.DTPicker2[0]->time(), QTime(8, 30));
    EXPECT_EQ(w.DTPicker2[1]->time(), QTime(0, 15)); // hour 25 leaves the hour as built
    EXPECT_EQ(w.DTPicker2[3]->time(), QTime(0, 0));  // minute 61 the same
    EXPECT_EQ(w.DTPicker2[7]->time(), QTime(23, 59));
    EXPECT_TRUE(keypadEnabled(1));

    simulator.clearTranscript();
    w.Check2[1]->setChecked(true);
    w.DTPicker2[1]->setTime(QTime(17, 45));
    w.txtBellCount->setText(" 9 ");
    w.Command1_Click();
    EXPECT_EQ(prompts.messages(), QStringList{" Set successfully!"});
    EXPECT_EQ(sentWithoutKeypad(), (std::vector<int>{kInfoSet, kBellWrite}));
    const sim::Bytes b = bells(1);
    const std::vector<int> flags{1, 1, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(b[static_cast<size_t>(i)], flags[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(b[9], 17);
    EXPECT_EQ(b[17], 45);
    EXPECT_EQ(b[11], 0); // hour 24 was shown and saved as 0
    EXPECT_EQ(ring(1), 9u);
    EXPECT_TRUE(keypadEnabled(1));
    EXPECT_TRUE(w.isVisible() || !w.result()); // the window stays
}

TEST_P(FgBellTest, ModelOneWeekTableKeepsEachDayAndSendsAllSeven)
{
    const qint32 id = tcpMach(2, 1);
    seedBells(2, [](sim::Bytes& b) {
        b[0] = 75;
        b[2] = 0xAB; // not the window's
        b[4 + 0] = 1;     // Sunday on
        b[4 + 2] = 0xCD;  // Sunday's spare byte
        b[4 + 4] = 2;     // Sunday bell 1 flag 2
        b[4 + 28] = 24;   // hour 24
        b[4 + 29] = 25;   // bell 2 hour 25
        b[4 + 52] = 70;   // minute 70
        b[4 + 76] = 5;    // output 5
        b[4 + 100 + 4 + 1] = 1; // Monday bell 2 on
        b[4 + 100 + 28 + 1] = 6;
        b[4 + 100 + 52 + 1] = 5;
        b[4 + 600 + 1] = 99; // Saturday's day byte, never shown
    });
    Fg_Bell_3 w(*main, id, &registerAt(2));
    EXPECT_TRUE(prompts.messages().isEmpty());
    EXPECT_EQ(w.cmdWeekDay->count(), 7);
    EXPECT_EQ(w.cmdWeekDay->itemText(0), "Sunday");
    EXPECT_EQ(w.txtHoldTime->text(), "3");
    EXPECT_TRUE(w.chkMark->isChecked());
    EXPECT_TRUE(w.Check2[0]->isChecked());
    EXPECT_EQ(w.DTPicker2[0]->time(), QTime(0, 0));
    EXPECT_EQ(w.DTPicker2[1]->time(), QTime(0, 0));
    EXPECT_EQ(w.Combo2[0]->currentIndex(), 1);
    EXPECT_EQ(w.Combo2[0]->currentText(), "Sound");

    // Sunday's edits survive a trip to Monday and back.
    w.Check2[5]->setChecked(true);
    w.DTPicker2[5]->setTime(QTime(7, 30));
    w.Combo2[5]->setCurrentIndex(3);
    w.cmdWeekDay->setCurrentIndex(1);
    w.cmdWeekDay_Click();
    EXPECT_EQ(w.Shown_Day, 1);
    EXPECT_FALSE(w.chkMark->isChecked());
    EXPECT_EQ(w.DTPicker2[1]->time(), QTime(6, 5));
    w.cmdWeekDay->setCurrentIndex(0);
    w.cmdWeekDay_Click();
    EXPECT_EQ(w.DTPicker2[5]->time(), QTime(7, 30));
    EXPECT_EQ(w.Combo2[5]->currentIndex(), 3);
    w.cmdWeekDay->setCurrentIndex(1);
    w.cmdWeekDay_Click();
    w.DTPicker2[2]->setTime(QTime(12, 0));
    w.Check2[2]->setChecked(true);

    simulator.clearTranscript();
    w.Command1_Click();
    EXPECT_EQ(prompts.messages(), QStringList{"Monday Set successfully!"});
    EXPECT_EQ(sentWithoutKeypad(), (std::vector<int>{kInfoSet, kBellWrite}));
    const sim::Bytes b = bells(2);
    EXPECT_EQ(b[0], 3);
    EXPECT_EQ(b[2], 0xAB);
    EXPECT_EQ(b[4 + 1], 0);  // Sunday's own index
    EXPECT_EQ(b[4 + 2], 0xCD);
    EXPECT_EQ(b[4 + 4], 1);  // the flag of 2 was shown ticked
    EXPECT_EQ(b[4 + 9], 1);
    EXPECT_EQ(b[4 + 33], 7);
    EXPECT_EQ(b[4 + 57], 30);
    EXPECT_EQ(b[4 + 81], 3);
    EXPECT_EQ(b[4 + 28], 0);
    EXPECT_EQ(b[4 + 76], 1);
    EXPECT_EQ(b[104 + 1], 1); // Monday's own index
    EXPECT_EQ(b[104 + 4 + 2], 1);
    EXPECT_EQ(b[104 + 27 + 3], 12);
    EXPECT_EQ(b[604 + 1], 99);
    EXPECT_EQ(ring(2), 3u);
    EXPECT_TRUE(keypadEnabled(2));

    // A day switch with ring seconds no byte holds is refused; the shown day stays.
    prompts.clear();
    w.txtHoldTime->setText("300");
    w.cmdWeekDay->setCurrentIndex(2);
    w.cmdWeekDay_Click();
    EXPECT_EQ(prompts.messages(), QStringList{"Should be 0~15!"});
    EXPECT_EQ(w.Shown_Day, 1);
    EXPECT_EQ(w.cmdWeekDay->currentIndex(), 1);
}

// Ring seconds as typed, on both windows: text that is no whole number never opens a link; a
// number outside 0..15 is refused by the control before anything is sent.
TEST_P(FgBellTest, RingSecondsAreCheckedBeforeAnythingIsSent)
{
    const qint32 model0 = serialMach(1, 6, 0);
    const qint32 model1 = tcpMach(2, 1);
    struct Case {
        const char* text;
        const char* message;
        bool sent;
    };
    const Case cases[] = {
        {"abc", "Should be 0~15!", false}, {"5 s", "Should be 0~15!", false},  {"16", "Set unsuccessfully!", false},
        {"-1", "Set unsuccessfully!", false}, {"0", " Set successfully!", true}, {"15", " Set successfully!", true},
    };
    Fg_Bell_2 two(*main, model0, &registerAt(1));
    Fg_Bell_3 three(*main, model1, &registerAt(2));
    for (const Case& k : cases) {
        for (int machine : {1, 2}) {
            prompts.clear();
            simulator.clearTranscript();
            if (machine == 1) {
                two.txtBellCount->setText(k.text);
                two.Command1_Click();
            } else {
                three.txtHoldTime->setText(k.text);
                three.Command1_Click();
            }
            const QString expected = machine == 2 && k.sent ? "Sunday" + QString(k.message) : QString(k.message);
            EXPECT_EQ(prompts.messages(), QStringList{expected}) << k.text << " " << machine;
            const auto sent = sentWithoutKeypad();
            EXPECT_EQ(!sent.empty(), k.sent) << k.text << " " << machine;
            if (QString(k.message) == "Should be 0~15!") {
                EXPECT_TRUE(simulator.requests().empty()) << k.text;
            }
            if (k.sent) {
                EXPECT_EQ(ring(machine), QString(k.text).toUInt()) << k.text;
            }
            EXPECT_TRUE(keypadEnabled(machine));
        }
    }
}

TEST_P(FgBellTest, AModemTerminalIsReadAndWritten)
{
    const qint32 id = modemMach(3, 8, 1);
    seedBells(3, [](sim::Bytes& b) { b[4 + 28] = 9; }, 4);
    // The program's pauses really wait here: the modem only hangs up once it sees the line
    // dropped, and the save dials again right after the load closed the line.
    onPause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    Fg_Bell_3 w(*main, id, &registerAt(3));
    EXPECT_TRUE(prompts.messages().isEmpty());
    EXPECT_EQ(w.DTPicker2[0]->time(), QTime(9, 0));
    w.DTPicker2[0]->setTime(QTime(10, 15));
    w.Command1_Click();
    EXPECT_EQ(prompts.messages(), QStringList{"Sunday Set successfully!"});
    EXPECT_EQ(bells(3)[4 + 28], 10);
    EXPECT_EQ(bells(3)[4 + 52], 15);
    EXPECT_EQ(modem.dialledNumber(), "5551234");
}

TEST_P(FgBellTest, AFailedReadOpensTheWindowAsBuilt)
{
    const qint32 id = tcpMach(2, 1);
    seedBells(2, [](sim::Bytes& b) { b[4 + 28] = 9; });
    simulator.addFault({sim::FaultKind::Refuse, 1, 0, 0xC5});
    Fg_Bell_3 w(*main, id, &registerAt(2));
    EXPECT_EQ(prompts.messages(), QStringList{"Read parameter unsuccessfully!"});
    EXPECT_EQ(w.DTPicker2[0]->time(), QTime(0, 0));
    EXPECT_EQ(w.txtHoldTime->text(), "0");
    EXPECT_TRUE(keypadEnabled(2));
}

TEST_P(FgBellTest, LooksRightInBothLanguages)
{
    for (int language : {1, 0}) {
        core::state().Language_No = language;
        const QString suffix = language == 0 ? "_zh" : "_en";
        c().execute("DELETE FROM Mach_Info");
        const qint32 model0 = serialMach(255, 6, 0);
        const qint32 model1 = tcpMach(254, 1);
        c().execute("UPDATE Mach_Info SET Mach_Remark = ?", {QString(200, QChar(language == 0 ? 0x5927 : 'W'))});
        {
            Fg_Bell_2 w(*main, model0, &registerAt(255));
            w.txtBellCount->setText("15");
            tessaly::testing::Window_Shot(w, "Fg_Bell_2" + suffix);
        }
        Fg_Bell_3 w(*main, model1, &registerAt(254));
        w.cmdWeekDay->setCurrentIndex(3);
        for (QComboBox* c : w.Combo2) c->setCurrentIndex(1);
        tessaly::testing::Window_Shot(w, "Fg_Bell_3" + suffix);
        EXPECT_EQ(w.Label2->text(), "254");
        EXPECT_EQ(w.Label4->toolTip().size(), 200);
    }
}

} // namespace
