// The HR popup entries and the "Dept" and "Staff" shortcut labels of the main window open the
// personnel windows once they are registered.

#include "app/core/mainwindow/sys_main.h"
#include "app/core/mainwindow/window_registry.h"
#include "app/personnel/register_windows.h"
#include "personnel_test_support.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>

using namespace tessaly;
using tessaly::testing::PersonnelTest;

namespace {

class WiringTest : public PersonnelTest {
protected:
    void TearDown() override
    {
        // The main window goes first, while its registered windows and the fixture's database
        // still exist. The registry outlives a single test, so its names are taken out again, and
        // pending events run before the fixture is torn down.
        main.reset();
        for (const QString& name : core::Registered_Windows()) core::Unregister_Window(name);
        QApplication::processEvents();
        PersonnelTest::TearDown();
    }
    std::unique_ptr<core::Sys_Main> main;
};

INSTANTIATE_TEST_SUITE_P(Engines, WiringTest, ::testing::Values(db::Engine::Sqlite), tessaly::testing::engineName);

} // namespace

TEST_P(WiringTest, EntriesAndShortcutsOpenThePersonnelWindows)
{
    personnel::Register_Personnel_Windows();
    main = std::make_unique<core::Sys_Main>();
    bool granted = true;
    // Both functions read granted by reference, so changing the variable later changes the rights
    // of the open window.
    main->setRights({[&](const QString&) { return !granted; }, [&](const QString&) { return granted ? 1 : 0; }});
    std::vector<QString> opened;
    auto record = [&](QDialog& d) {
        opened.push_back(d.objectName());
        EXPECT_TRUE(d.isModal());
        EXPECT_EQ(d.parentWidget(), main.get());
    };
    // One recorder is queued for each window expected to open: two from the shortcut labels and
    // three from the menu.
    for (int k = 0; k < 5; ++k) prompts.onModal(record);
    main->KJ_Lab_Click(0);
    main->KJ_Lab_Click(1);
    main->Menu_Click("Menu_Main_1", 1, {});
    main->Menu_Click("Menu_Main_1", 3, {});
    main->Menu_Click("Menu_Main_1", 4, {});
    EXPECT_EQ(opened, (std::vector<QString>{"HR_Dept", "HR_Employee", "HR_Dept", "HR_Emp_System", "HR_Employee"}));

    // A refused right opens nothing.
    granted = false;
    // Drops earlier prompts, so the refusal must be the only message. The count of five then shows
    // that no window opened beside it.
    prompts.clear();
    main->KJ_Lab_Click(0);
    EXPECT_EQ(prompts.messages(), QStringList{"Right Limited!"});
    EXPECT_EQ(opened.size(), 5u);
}
