// The Attendance entries 1 and 4 and the "Shift" shortcut label open the set-up windows once
// they are registered.

#include "app/core/mainwindow/sys_main.h"
#include "app/core/mainwindow/window_registry.h"
#include "app/setup/register_windows.h"
#include "setup_test_support.h"

#include <QApplication>
#include <QDialog>

using namespace tessaly;
using tessaly::testing::SetupTest;

namespace {

// Registers the set-up windows, builds the main window and triggers its menu entries and shortcut
// label directly, noting which dialogs open. The dialogs are caught by handlers queued beforehand,
// one for each expected opening. The same triggers are then repeated without rights, where a
// message must take the place of the dialog.
class SetupWiringTest : public SetupTest {
protected:
    // The main window goes first, while the registry and the base fixture still stand. The
    // registry outlives a test, so its names are removed here.
    void TearDown() override
    {
        main.reset();
        for (const QString& name : core::Registered_Windows()) core::Unregister_Window(name);
        QApplication::processEvents();
        SetupTest::TearDown();
    }
    std::unique_ptr<core::Sys_Main> main;
};

INSTANTIATE_TEST_SUITE_P(Engines, SetupWiringTest, ::testing::Values(db::Engine::Sqlite), tessaly::testing::engineName);

} // namespace

TEST_P(SetupWiringTest, AttendanceEntriesAndShiftLabelOpenTheSetupWindows)
{
    setup::Register_Setup_Windows();
    main = std::make_unique<core::Sys_Main>();
    bool granted = true;
    // Both callbacks read granted by reference, so changing it later withdraws the rights without
    // setting them again.
    main->setRights({[&](const QString&) { return !granted; }, [&](const QString&) { return granted ? 1 : 0; }});
    std::vector<QString> opened;
    for (int k = 0; k < 3; ++k)
        prompts.onModal([&](QDialog& d) {
            opened.push_back(d.objectName());
            EXPECT_TRUE(d.isModal());
            EXPECT_EQ(d.parentWidget(), main.get());
        });
    main->Menu_Click("Menu_Main_2", 1, {});
    main->Menu_Click("Menu_Main_2", 4, {});
    main->KJ_Lab_Click(2);
    EXPECT_EQ(opened, (std::vector<QString>{"TA_Sys_Set", "TA_Shift_Set", "TA_Shift_Set"}));
    EXPECT_TRUE(prompts.messages().isEmpty()) << prompts.messages().join("|").toStdString();

    granted = false;
    prompts.clear();
    main->KJ_Lab_Click(2);
    main->Menu_Click("Menu_Main_2", 1, {});
    EXPECT_EQ(prompts.messages(), (QStringList{"Right Limited!", "Right Limited!"}));
    EXPECT_EQ(opened.size(), 3u);
}
