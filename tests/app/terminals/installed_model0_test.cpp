// A model-0 terminal in an installed program: the controls registered as tools/run.sh registers
// them, the main window's own TQ742E1 created from that registration, the terminal added in the
// terminal register and its punches collected from the main window's menu, with mouse and keys
// on the windows' own widgets, against the simulated terminal.

#include "app/core/mainwindow/window_registry.h"
#include "app/core/mainwindow/xpmenu.h"
#include "app/core/window_helpers.h"
#include "app/terminals/fg_mach.h"
#include "app/terminals/fg_mach_a_u.h"
#include "app/terminals/fg_record.h"
#include "app/terminals/register_windows.h"
#include "tessaly/automation/registry.h"
#include "tessaly/components/records.h"
#include "tessaly/grid/flex_grid.h"
#include "terminals_test_support.h"
#include "tests/app/core/input_events.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <cstdlib>

using namespace tessaly;
using namespace tessaly::terminals;
using tessaly::testing::TerminalsTest;
using tessaly::testing::clickButton;
using tessaly::testing::clickCell;

namespace {

sim::Bytes glog(int enroll, int inOut, int h, int mi)
{
    return tessaly::testing::Punch_Log(enroll, 1, inOut, components::LogDate{2024, 5, 17, h, mi});
}

class InstalledModel0Test : public TerminalsTest {
public:
    void SetUp() override
    {
        TerminalsTest::SetUp();
        // Installed into this test's own configuration folder (XDG_CONFIG_HOME), as run.sh does.
        const std::string script = std::string(TESSALY_SOURCE_DIR) + "/tools/register_controls.sh";
        ASSERT_EQ(std::system(("bash '" + script + "' '" TESSALY_BUILD_DIR "'").c_str()), 0);
        ASSERT_TRUE(automation::lookupProgId(automation::RegistryFile::defaultPath(), "TQ742E.TQ742ECtrl.1"));
        // The main window as the program starts it: its controls created from the registry.
        main.reset();
        main = std::make_unique<core::Sys_Main>();
        main->Timer_Auto.stop();
        main->Timer_DT.stop();
        main->show();
        Register_Terminal_Windows();
        c().execute("INSERT INTO HR_Personnel (Per_Name, Per_Code, Dept_Name, Be_Power) VALUES ('Ann', 101, 'Works', 0)");
    }
    void TearDown() override
    {
        core::Set_Timer_Auto_Work({});
        for (const QString& name : core::Registered_Windows()) core::Unregister_Window(name);
        TerminalsTest::TearDown();
    }

    // A click on the main window's menu label, then on the popup's entry.
    void openFromMenu(int popup, int entry)
    {
        core::Main_Layout* form = main->Showing_Layout();
        QTest::mouseClick(form->CD_Lab[popup], Qt::LeftButton);
        core::Pubilce_XPMenu* menu = main->Menu().window();
        ASSERT_NE(menu, nullptr);
        for (int y = 0; y < menu->height(); ++y)
            if (main->Menu().GetHilightedItem(float(y)) == entry) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(menu->width() / 2, y + 1));
                return;
            }
        FAIL() << "no entry " << entry << " in popup " << popup;
    }
    std::vector<int> punchTimes()
    {
        std::vector<int> out;
        db::Recordset rs = c().query("SELECT Date_Time FROM TA_Record_Info WHERE Mach_Name = 4 ORDER BY Date_Time");
        for (; !rs.eof(); rs.moveNext()) out.push_back(rs.text("Date_Time").mid(11, 5).remove(QLatin1Char(':')).toInt());
        return out;
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, InstalledModel0Test, ::testing::Values(db::Engine::Sqlite, db::Engine::Postgres),
                         tessaly::testing::engineName);

TEST_P(InstalledModel0Test, AddedInTheRegisterAndCollectedFromTheMenu)
{
    ASSERT_TRUE(main->TQ742E1);
    ASSERT_EQ(main->TQ742E1->idOfName("WaitDialTime"), 6) << "TQ742E1 is not a TQ742E control";
    terminals.add(4);
    terminals.with(4, [](sim::tq710b::Model& m) { m.generalLogs = {glog(101, 2, 7, 50), glog(101, 3, 17, 30)}; });

    // Connection -> "Connect To Terminal" -> Append: terminal 4, model 0, TCP/IP on the simulator.
    bool added = false;
    prompts.onModal([&](QDialog& d) {
        auto& reg = dynamic_cast<Fg_Mach&>(d);
        prompts.onModal([&](QDialog& e) {
            auto& editor = dynamic_cast<Fg_Mach_A_U&>(e);
            EXPECT_EQ(editor.Combo_Model->currentText(), "Vireo-A");
            EXPECT_EQ(editor.Combo_Connent->currentText(), "TCP/IP");
            editor.Combo_No->setFocus();
            for (int k = 0; k < 3; ++k) QTest::keyClick(editor.Combo_No, Qt::Key_Down);
            QTest::keyClicks(editor.Text_TX, QString::number(tcpPort));
            QTest::keyClicks(editor.Text_Password, "0");
            QTest::keyClicks(editor.Text_IP, "127.0.0.1");
            clickButton(*editor.Toolbar1, 2);
        });
        clickButton(*reg.Toolbar1, 2);
        ASSERT_EQ(reg.Grid1->rows(), 2);
        EXPECT_EQ(reg.Grid1->text(1, 2), "4");
        EXPECT_EQ(reg.Grid1->text(1, 4), "Vireo-A");
        // Communication on the new row: the clock is set through TQ742E1; no enrollment window.
        clickCell(*reg.Grid1, 1, 2);
        prompts.answer(ui::Answer::Ok);
        prompts.answer(ui::Answer::Cancel);
        clickButton(*reg.Toolbar1, 6);
        added = true;
    });
    openFromMenu(4, 1);
    ASSERT_TRUE(added);
    EXPECT_EQ(prompts.messages(), (QStringList{"Append successfully!", "If setting the time of device?",
                                               "Communication and Time Synchronization done; \nEnter into fingerprint management?"}));
    EXPECT_EQ(number("SELECT Mach_Model AS N FROM Mach_Info WHERE Mach_Name = 4"), 0);

    // "TA Screen": tick every terminal, "Upload All Log".
    prompts.clear();
    bool collected = false;
    prompts.onModal([&](QDialog& d) {
        auto& screen = dynamic_cast<Fg_Record&>(d);
        clickButton(*screen.Toolbar1, 12);
        clickButton(*screen.Toolbar1, 3);
        EXPECT_EQ(screen.Grid1->rows(), 3);
        EXPECT_EQ(screen.Grid1->text(1, 1), "Ann");
        collected = true;
    });
    openFromMenu(5, 1);
    ASSERT_TRUE(collected);
    EXPECT_EQ(prompts.messages(), QStringList{"Upload done!"});
    EXPECT_EQ(punchTimes(), (std::vector<int>{750, 1730}));
    EXPECT_TRUE(keypadEnabled(4));

    // The collection timer uses the same control, without a word.
    prompts.clear();
    terminals.with(4, [](sim::tq710b::Model& m) { m.generalLogs.push_back(glog(101, 2, 12, 5)); });
    core::state().Collect_By_Interval = 1;
    core::state().Collect_Times[11] = "1";
    main->Timer_Auto_Timer();
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(punchTimes(), (std::vector<int>{750, 1205, 1730}));
}

} // namespace
