// The bell and lock windows write their blocks whole, so a window whose read failed must not
// save: a click on Save after a lost read sends nothing and the terminal keeps its settings; a
// window that read them saves as before.

#include "app/terminals/fg_bell.h"
#include "app/terminals/fg_lock.h"
#include "platform/ui/qt_prompts.h"
#include "settings_test_support.h"
#include "window_shots.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace tessaly;
using namespace tessaly::terminals;
using tessaly::testing::SettingsTest;

namespace {

constexpr std::uint8_t kBellRead = 0xC5, kLockRead = 0xE2;

class UnreadSaveTest : public SettingsTest {
protected:
    // The settings each window edits, as the terminal holds them.
    sim::Bytes held(int machine, bool bells)
    {
        sim::Bytes b;
        terminals.with(static_cast<uint8_t>(machine), [&](sim::tq710b::Model& m) { b = bells ? m.bells : m.passTime; });
        return b;
    }
    void seed(int machine)
    {
        terminals.with(static_cast<uint8_t>(machine), [&](sim::tq710b::Model& m) {
            for (size_t i = 0; i < m.bells.size(); ++i) m.bells[i] = static_cast<uint8_t>(i % 23 + 1);
            m.passTime = sim::Bytes(76, 0);
            for (size_t i = 0; i < m.passTime.size(); ++i) m.passTime[i] = static_cast<uint8_t>(i % 7 + 1);
        });
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, UnreadSaveTest, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

struct Window_Case {
    const char* name;
    int model;
    std::uint8_t read; // the command whose refusal loses the read
    bool bells;        // the block the window writes: bells, else the lock times
    std::function<std::unique_ptr<Settings_Window>(core::Sys_Main&, qint32, QWidget*)> open;
};

const Window_Case kWindows[] = {
    {"Fg_Bell_2", 0, kBellRead, true, [](auto& m, qint32 id, QWidget* p) { return std::make_unique<Fg_Bell_2>(m, id, p); }},
    {"Fg_Bell_3", 1, kBellRead, true, [](auto& m, qint32 id, QWidget* p) { return std::make_unique<Fg_Bell_3>(m, id, p); }},
    {"Fg_Lock", 0, kLockRead, false, [](auto& m, qint32 id, QWidget* p) { return std::make_unique<Fg_Lock>(m, id, p); }},
    {"Fg_Lock_2", 1, kLockRead, false, [](auto& m, qint32 id, QWidget* p) { return std::make_unique<Fg_Lock_2>(m, id, p); }},
};

TEST_P(UnreadSaveTest, SaveAfterAFailedReadSendsNothing)
{
    const qint32 model0 = serialMach(1, 6, 0);
    const qint32 model1 = tcpMach(2, 1);
    for (const Window_Case& k : kWindows) {
        const int machine = k.model == 0 ? 1 : 2;
        const qint32 id = k.model == 0 ? model0 : model1;
        seed(machine);
        const sim::Bytes before = held(machine, k.bells);
        prompts.clear();
        simulator.addFault({sim::FaultKind::Refuse, 1, 0, k.read});
        auto w = k.open(*main, id, &registerAt(machine));
        EXPECT_EQ(prompts.messages(), QStringList{"Read parameter unsuccessfully!"}) << k.name;

        w->show();
        prompts.clear();
        simulator.clearTranscript();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        EXPECT_EQ(prompts.messages(), QStringList{Unread_Save_Refusal()}) << k.name;
        EXPECT_EQ(prompts.last().icon, ui::Icon::Warning) << k.name;
        EXPECT_TRUE(simulator.requests().empty()) << k.name;
        EXPECT_EQ(held(machine, k.bells), before) << k.name;
        EXPECT_TRUE(w->isVisible()) << k.name;
        // Asked again, the window still refuses: only a read lets it save.
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        EXPECT_TRUE(simulator.requests().empty()) << k.name;

        // A window that read the settings saves them.
        prompts.clear();
        auto good = k.open(*main, id, &registerAt(machine));
        ASSERT_TRUE(prompts.messages().isEmpty()) << k.name;
        good->show();
        simulator.clearTranscript();
        QTest::mouseClick(good->Command1, Qt::LeftButton);
        EXPECT_FALSE(simulator.requests().empty()) << k.name;
        EXPECT_FALSE(prompts.messages().contains(Unread_Save_Refusal())) << k.name;
        EXPECT_TRUE(keypadEnabled(machine)) << k.name;
    }
}

TEST_P(UnreadSaveTest, TheRefusalInBothLanguages)
{
    if (GetParam() != db::Engine::Sqlite) GTEST_SKIP() << "texts, one engine is enough";
    const std::pair<int, QString> texts[] = {
        {1, "The settings could not be read from the terminal, so they cannot be saved (that would erase the terminal's "
            "own settings). Close this window and open it again to read them."},
        {0, QString::fromUtf8("未能从考勤机读取设置,不能保存,否则会清除考勤机上原有的设置.请关闭此窗口后重新打开,再次读取.")},
    };
    const qint32 id = tcpMach(2, 1);
    for (const auto& [language, text] : texts) {
        core::state().Language_No = language;
        prompts.clear();
        simulator.addFault({sim::FaultKind::Refuse, 1, 0, kBellRead});
        Fg_Bell_3 w(*main, id, &registerAt(2));
        w.Command1_Click();
        EXPECT_EQ(prompts.last().text, text) << language;
        // The box as the program shows it, for a look under Xvfb.
        if (!qgetenv("TESSALY_SHOT_DIR").isEmpty()) {
            auto box = ui::QtPrompts::buildMessageBox(text, ui::Icon::Warning, ui::Buttons::Ok, nullptr);
            box->setWindowTitle(ui::kProgramTitle);
            tessaly::testing::Window_Shot(*box, QStringLiteral("Unread_Save_%1").arg(language == 0 ? "zh" : "en"));
        }
    }
}

} // namespace
