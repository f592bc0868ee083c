#pragma once
// Hands the administration windows and maintenance operations to the main window's registry
// ("Sys_Op_Manage", "Sys_Clear_Record", "Backup_DB", "Restore_DB", "Compact_DB", "Init_DB") and
// the database settings window to start-up and the System popup (core::Show_DB_Manage). Called
// once by the program before start-up.

namespace tessaly::admin {

void Register_Admin_Windows();

} // namespace tessaly::admin
