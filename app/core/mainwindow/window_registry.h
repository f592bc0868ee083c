#pragma once
// How the main window's menu entries and shortcut labels reach the windows of other folders,
// without the main window including them: each folder registers an opener for each of its
// windows by the window's name at start-up, and the main window looks it up after the right
// test passed.
//
//   // in app/personnel, once at start-up (before the login):
//   core::Register_Window("HR_Dept", [](core::Sys_Main& main) {
//       HR_Dept w(main.Showing_Layout());
//       ui::prompts().showModal(w);
//   });
//
// Names: the windows "Sys_DB_Manage", "Sys_Op_Manage", "Sys_Op_PassWord", "Sys_Clear_Record",
// "HR_Dept", "HR_Emp_System", "HR_Employee", "TA_Sys_Set", "TA_GongZhong", "TA_Shift_Set",
// "Ta_PaiBan", "TA_Record", "TA_End", "TA_Qing_DengJi", "TA_QianKa", "TA_JiaBan", "Fg_Mach",
// "Fg_Record", and the maintenance operations "Backup_DB", "Restore_DB", "Compact_DB",
// "Init_DB" (which run after the menu's own questions).
//
// An entry whose name has no opener does nothing once its right is granted, with two
// exceptions that app/core already provides: "Sys_Op_PassWord" opens the core's password
// window and "Sys_DB_Manage" falls back to the core's Show_DB_Manage().

#include "platform/ui/prompts.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace tessaly::core {

class Sys_Main;

// Opens the window modally (or runs the operation) and returns when it is done.
using Window_Opener = std::function<void(Sys_Main& main)>;

// The opener of a window class that takes its parent in its constructor: shown modally over the
// layout of the main window that shows.
template <typename Window>
Window_Opener Modal_Opener()
{
    return [](auto& main) {
        Window w(main.Showing_Layout());
        ui::prompts().showModal(w);
    };
}

// Registers (or replaces) the opener of a name; an empty opener removes it.
void Register_Window(const QString& name, Window_Opener opener);
void Unregister_Window(const QString& name);
bool Is_Window_Registered(const QString& name);
QStringList Registered_Windows();

// Runs the opener of the name: true when one ran (also a built-in fallback), false otherwise.
bool Open_Window(const QString& name, Sys_Main& main);

// The collect step of the automatic-collection timer: run by a Timer_Auto tick, with the timer
// stopped, for each collection that falls due (Timer_Auto_Tick decides); none by default, when a
// due collection does nothing. The step takes the Terminal_Guard itself.
using Timer_Auto_Work = std::function<void(Sys_Main& main)>;
void Set_Timer_Auto_Work(Timer_Auto_Work work);
const Timer_Auto_Work& Timer_Auto_Work_Of();

} // namespace tessaly::core
