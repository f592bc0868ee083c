/*
 * Installs callbacks rather than windows: the main window gets one for each registered name and
 * one for its collection timer, and the terminal register gets those for its own windows. The two
 * windows opened by name are built on the stack when their callback runs, shown modally, and
 * destroyed when the modal call returns.
 */
#include "app/terminals/register_windows.h"

#include "app/core/mainwindow/sys_main.h"
#include "app/core/mainwindow/window_registry.h"
#include "app/terminals/fg_bell.h"
#include "app/terminals/fg_lock.h"
#include "app/terminals/fg_manage.h"
#include "app/terminals/fg_mach.h"
#include "app/terminals/fg_record.h"
#include "platform/ui/prompts.h"

namespace tessaly::terminals {

void Register_Terminal_Windows()
{
    core::Register_Window(QStringLiteral("Fg_Mach"), [](core::Sys_Main& main) {
        Fg_Mach w(main, main.Showing_Layout());
        ui::prompts().showModal(w);
    });
    core::Register_Window(QStringLiteral("Fg_Record"), [](core::Sys_Main& main) {
        Fg_Record w(main, main.Showing_Layout());
        ui::prompts().showModal(w);
    });
    core::Set_Timer_Auto_Work([](core::Sys_Main& main) { Fg_Record::Collect_Step(main); });
    Register_Terminal_Operations();
}

void Register_Terminal_Operations()
{
    // The register's own parent pointer is handed through, so the enrollment window belongs to the
    // window that asked for it.
    Fg_Mach::Set_Manage_Window([](core::Sys_Main& main, qint32 machId, QWidget* parent) {
        Fg_Manage w(main, machId, parent);
        ui::prompts().showModal(w);
    });
    Fg_Mach::Set_Bell_Window(Open_Bell_Set);
    Fg_Mach::Set_Lock_Window(Open_Lock_Set);
}

} // namespace tessaly::terminals
