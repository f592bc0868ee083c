#pragma once
// Maintenance of the main database, run from the System popup after its right tests and
// questions: backup, restore and compaction of a local "access" (SQLite) main database, the
// initialisation of the system, and the texts they show.
//
//   Backup_DB(main.Showing_Layout());   // asks for the target through the save-file dialog
//   Restore_DB(parent);                  // checks the chosen file before the live one is touched
//   Compact_DB(parent);                  // main file in place, then "Connect_Data.mdb"
//   Init_DB(parent);                     // empties 34 tables, compacts, ends the program
//
// Other stations have the main file open: it is never renamed over or deleted. Its compaction
// and restore run in place on Cn_Main (platform/db/sqlite_file.h), in one transaction under the
// engine's exclusive lock, waiting for the other stations' work with the wait shown. Backups and
// the settings database, which only this station uses, are replaced by a rename of a finished
// copy made by the engine (VACUUM INTO), so no half-written page is ever copied.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace tessaly::db {
class Connection;
}

namespace tessaly::admin {

// "Main_Data(2024-3-5 9_7_4)" for 5 March 2024 9:07:04: numbers without leading zeros.
QString Backup_Default_Name(const QDateTime& t);
// "14_05_09.mdb" for 14:05:09: two digits each.
QString Compact_Temp_Name(const QTime& t);

// The 34 tables the initialisation empties, in its order (the AC tables keep their rows).
const QStringList& Init_Tables();

void Backup_DB(QWidget* parent);
void Restore_DB(QWidget* parent);
void Compact_DB(QWidget* parent);
void Init_DB(QWidget* parent);

// The file work underneath; each throws core::AppError or db::DbError with a description.
//
// Writes a consistent copy of the open SQLite connection into target (mode 0600): the copy is
// made beside the target under a temporary name and renamed onto it when complete.
void Copy_Open_Database(db::Connection& cn, const QString& target);
// Compacts a closed SQLite file that only this station uses (the settings database) into
// folder-of-file + tempName and renames that over the file. A file already holding tempName
// makes it fail before anything is written.
void Compact_File(const QString& file, const QString& tempName);

// Tests stop the work at a named step by throwing from this hook: "compact-copied" (after a
// compacted copy is complete and before it replaces the original), "restore-copying" (after the
// restore took the main file's lock and wrote its first page, before the rest). Empty: no hook.
void setMaintenanceStepHookForTests(std::function<void(const QString& step)> hook);

} // namespace tessaly::admin
