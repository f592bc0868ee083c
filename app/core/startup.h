#pragma once
// Start-up and shutdown of the program.
//
// main() creates the QApplication, calls Main() and runs the event loop only when Main()
// answers Start_Outcome::Login_Shown. From then on the program lives as long as the login
// window or, after a login, the main window; closing either ends it (End_Program).

#include "platform/db/db_error.h"

#include <QString>
#include <optional>

namespace tessaly::core {

enum class Start_Outcome {
    Login_Shown,         // the login window is open: run the event loop
    Second_Instance,     // another instance runs; the warning was shown
    Settings_Failed,     // the settings database or the installation settings failed
    Connect_Failed,      // the main database could not be opened (or the login window shown)
    Default_Rows_Failed, // Init_Data failed
};

// The program's entry: the twelve start-up steps for the running program file.
Start_Outcome Main();
// The same for a given program file (its folder becomes App_Dir).
Start_Outcome Main_From(const QString& programFile);

// The language number in App_Dir + "Language.dat": 0, 1 or 2; 1 on any failure. A missing file
// is created empty.
qint32 Get_Language();

// Writes the default rows the main database lacks (operator "Admin", Sys_Info, the custom
// field rows, TA_Sys, TA_Sys_Sum) on Cn_Main and loads Company_Name. False on the first
// failure; the tables completed before it keep their rows. A database failure is kept in
// *failure when given (start-up tells a busy database from a broken one).
bool Init_Data(std::optional<db::DbError>* failure = nullptr);

// Shutdown, run when the main window closes (after it stopped its own timers and menus) and
// when the login window closes before a login: closes Cn_Set and Cn_Main, ignoring errors,
// and ends the program at once.
void End_Program();

// The texts start-up shows.
QString Second_Instance_Text(qint32 languageNo);
extern const QString kConnectFailedText;     // main connection failure question
extern const QString kDefaultRowsFailedText; // default rows question

// The provider connection texts start-up builds, values quoted where they need it.
QString Settings_Connection_Text(const QString& appDir, const QString& password);
QString Access_Connection_Text(const QString& accDir, const QString& accFile, const QString& password);
QString Sql_Connection_Text(bool sqlLogin, const QString& user, const QString& password, const QString& database,
                            const QString& server);

} // namespace tessaly::core
