#pragma once
// Hands the record windows to the main window's registry, so that the Exception popup's
// entries 1, 3 and 5, the "Forget" and "Leave" shortcut labels and the Attendance popup's
// entry 7 open them (after the main window's right test). Called once before the login.

namespace tessaly::records {

// Registers "TA_Qing_DengJi", "TA_QianKa", "TA_JiaBan" and "TA_Record"; each opens modally over
// the layout of the main window that shows.
void Register_Records_Windows();

} // namespace tessaly::records
