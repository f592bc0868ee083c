// The System popup's entries reach the administration windows and operations once they are
// registered, after the main window's own right tests and questions.

#include "app/core/admin/register_windows.h"
#include "app/core/mainwindow/sys_main.h"
#include "app/core/mainwindow/window_registry.h"
#include "admin_test_support.h"

#include <QApplication>
#include <QDialog>

using namespace tessaly;

namespace {

// Drives the main window's System menu by code and checks, through the scripted prompts, which
// dialog or question each entry brings up. The test registers the administration windows before it
// builds the main window, then alternates menu clicks with checks on what the prompts recorded,
// clearing that record between the operations. Registrations and the database window's factory
// outlive a test, so the fixture undoes both, after destroying the main window and before the base
// fixture cleans up.
class WiringTest : public tessaly::testing::AdminTest {
protected:
    void TearDown() override
    {
        main.reset();
        for (const QString& name : core::Registered_Windows()) core::Unregister_Window(name);
        core::setDbManageFactory({});
        QApplication::processEvents();
        AdminTest::TearDown();
    }
    std::unique_ptr<core::Sys_Main> main;
};

INSTANTIATE_TEST_SUITE_P(Engines, WiringTest, ::testing::Values(db::Engine::Sqlite), tessaly::testing::engineName);

TEST_P(WiringTest, SystemEntriesOpenTheWindowsAndRunTheOperations)
{
    admin::Register_Admin_Windows();
    for (const char* name : {"Sys_Op_Manage", "Sys_Clear_Record", "Backup_DB", "Restore_DB", "Compact_DB", "Init_DB"})
        EXPECT_TRUE(core::Is_Window_Registered(name)) << name;
    main = std::make_unique<core::Sys_Main>();
    main->setRights({[](const QString&) { return false; }, [](const QString&) { return 1; }});
    std::vector<QString> opened;
    // One handler for each of the three clicks below; each notes the object name of the dialog it
    // is given, so the order of opening can be compared.
    for (int k = 0; k < 3; ++k) prompts.onModal([&](QDialog& d) { opened.push_back(d.objectName()); });
    main->Menu_Click("Menu_Main_0", 1, {});
    main->Menu_Click("Menu_Main_0", 3, {});
    main->Menu_Click("Menu_Main_0", 10, {});
    EXPECT_EQ(opened, (std::vector<QString>{"Sys_DB_Manage", "Sys_Op_Manage", "Sys_Clear_Record"}));

    // Backup asks for its target at once; Recover asks its two questions first.
    prompts.clear();
    main->Menu_Click("Menu_Main_0", 6, {});
    // Stops the test here when nothing was shown, since back() on an empty list is undefined.
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().kind, ui::ScriptedPrompts::Kind::SaveFile);
    prompts.clear();
    main->Menu_Click("Menu_Main_0", 7, {});
    ASSERT_EQ(prompts.shown.size(), 3u);
    EXPECT_EQ(prompts.shown.back().kind, ui::ScriptedPrompts::Kind::OpenFile);
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(core::state().Cn_Main->isOpen());
}

} // namespace
