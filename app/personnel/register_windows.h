#pragma once
// Hands the personnel windows to the main window's registry, so that the HR popup entries and
// the "Dept" and "Staff" shortcut labels open them (after the main window's right test). Called
// once by the program before the login.

namespace tessaly::personnel {

// Registers "HR_Dept", "HR_Emp_System" and "HR_Employee"; each opens modally over the layout
// of the main window that shows.
void Register_Personnel_Windows();

} // namespace tessaly::personnel
