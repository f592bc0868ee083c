#pragma once
// The process-wide state every window reads: one instance for the whole run, reached with
// tessaly::core::state(). Member names are the system's own. Texts start empty, numbers at 0,
// connections as none (a null pointer).
//
//   auto& s = tessaly::core::state();
//   db::Recordset rs = s.Cn_Main->query("SELECT ... WHERE ID = ?", {s.Login_ID});
//   const bool chinese = s.Language_No == 0;

#include "platform/db/connection.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <stdexcept>

namespace tessaly::core {

struct State {
    QString App_Dir;        // the program's folder, always ending in "/"
    qint32 Language_No = 0; // 0 Chinese, 1 English; fixed after start-up
    QString Conn_Set;       // connection text of the settings database
    std::unique_ptr<db::Connection> Cn_Set;  // open only while a user needs it, else none
    QString Conn_Main;      // connection text of the main database (to open Cn_Main again)
    std::unique_ptr<db::Connection> Cn_Main; // the one shared connection to the main database
    QString DB_Kind;        // "access", "sql", or empty when the settings name neither
    bool Acc_Local = false; // an "access" main database on a local (not network) folder
    QString Acc_Dir;        // folder of the "access" main database as stored (Acc_Path)
    QString Acc_File;       // its file name (Acc_Name)
    QString Company_Name;   // Unit_Name of Sys_Info
    qint32 Login_ID = 0;    // Sys_Operator.ID of the logged-in operator
    QString Login_Name;     // Op_Name of the logged-in operator, as stored
    qint32 Login_Grade = 0; // Op_Grade at login (rights tests read the live grade instead)
    qint32 Menu_Item_No = 0; // position of the clicked popup entry, from 1, separators counted
    // Entries 1 to 4: fixed daily collection times "hh:mm:ss" or empty; entry 11: the
    // collection interval in minutes as text, or empty. Other entries are unused.
    std::array<QString, 12> Collect_Times;
    qint16 Collect_By_Interval = 0; // 1 collect every so many minutes, 0 at the fixed times
    qint32 Collect_Ticks = 0;       // timer ticks since the last interval collection
    qint16 Txt_File_No = 0;         // the one open text file of the helpers, 0 none
};

// The one instance.
State& state();

// Closes both connections and sets every member back to its starting value (tests, and a
// start that runs again in the same process).
void Reset_State();

// The time of day every clock and time default reads; tests can fix it.
QDateTime Now();
void setNowForTests(std::function<QDateTime()> now); // empty function: the real clock

// Ends the program: stops the event loop (every nested loop with it). Tests replace the action
// with one that only records the call.
void End_Program_Now();
void setEndProgramAction(std::function<void()> action); // empty function: the real end

// One of the program's own texts in the operator's language: Chinese for Language_No 0,
// English otherwise.
QString Own_Text(const char* chinese, const char* english);

// A failure with the text shown to the operator (conversions, files, installation settings).
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& description)
        : std::runtime_error(description.toStdString()), description_(description) {}
    const QString& description() const noexcept { return description_; }

private:
    QString description_;
};

} // namespace tessaly::core
