/*
 * Makes the administration windows and maintenance operations reachable by name, so that the code
 * opening them needs no knowledge of their classes. Dialogs go in through Modal_Opener and plain
 * functions through operation(), while the database settings window is handed over as a factory.
 */
#include "app/core/admin/register_windows.h"
#include "app/core/admin/maintenance.h"
#include "app/core/admin/sys_clear_record.h"
#include "app/core/admin/sys_db_manage.h"
#include "app/core/admin/sys_op_manage.h"
#include "app/core/mainwindow/sys_main.h"
#include "app/core/mainwindow/window_registry.h"
#include "app/core/windows.h"
#include "platform/ui/prompts.h"

namespace tessaly::admin {
namespace {

// Adapts a function that wants a parent widget to the opener type of the registry. The parent is
// asked for at each opening, not at registration.
core::Window_Opener operation(void (*run)(QWidget*))
{
    return [run](core::Sys_Main& main) { run(main.Showing_Layout()); };
}

} // namespace

void Register_Admin_Windows()
{
    core::Register_Window(QStringLiteral("Sys_Op_Manage"), core::Modal_Opener<Sys_Op_Manage>());
    core::Register_Window(QStringLiteral("Sys_Clear_Record"), core::Modal_Opener<Sys_Clear_Record>());
    core::Register_Window(QStringLiteral("Backup_DB"), operation(&Backup_DB));
    core::Register_Window(QStringLiteral("Restore_DB"), operation(&Restore_DB));
    core::Register_Window(QStringLiteral("Compact_DB"), operation(&Compact_DB));
    core::Register_Window(QStringLiteral("Init_DB"), operation(&Init_DB));
    // Centred on the screen, with the main window's icon once there is one (set at its load).
    core::setDbManageFactory([] { return std::make_unique<Sys_DB_Manage>(); });
}

} // namespace tessaly::admin
