#pragma once
// Hands the attendance set-up windows to the main window's registry, so that the Attendance
// popup entries and the "Shift", "Schedule" shortcut labels open them (after the main window's
// right test). Called once by the program before the login.

namespace tessaly::setup {

// Registers "TA_Sys_Set", "TA_Shift_Set", "TA_GongZhong" and "Ta_PaiBan"; each opens modally
// over the layout of the main window that shows. The schedule window's Shift button opens the
// shift window.
void Register_Setup_Windows();

} // namespace tessaly::setup
