#pragma once
// Hands the attendance set-up windows to the main window's registry, so that the Attendance
// popup entries and the "Shift" shortcut label open them (after the main window's right test).
// Called once by the program before the login.

namespace tessaly::setup {

// Registers "TA_Sys_Set" and "TA_Shift_Set"; each opens modally over the layout of the main
// window that shows.
void Register_Setup_Windows();

} // namespace tessaly::setup
