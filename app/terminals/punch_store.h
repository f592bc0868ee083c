#pragma once
// Storing collected punches: the employee by staff number (live rows first), the punch class
// from the schedule, the duplicate test on staff number and second over every stored punch, and
// the insert. One store serves one run: it reads the shifts, the periods, the staff numbers and
// the schedules once, and prepares its two statements once, so a run of many punches stays fast.
//
//   Punch_Store store(*state().Cn_Main);
//   db::Transaction t(cn);                        // one per terminal or file
//   auto r = store.Store({machName, enroll, inOut, verifyCode, "2024-05-17 08:01:00"});
//   t.commit();

#include "app/calculation/engine/tables.h"
#include "platform/db/connection.h"

#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <map>
#include <vector>

namespace tessaly::terminals {

struct Punch {
    qint32 Mach_Name = 0;
    qint32 Per_Code = 0;
    qint32 In_Out = 0;
    qint32 FP_Mode = 0;   // the verify code: 0 fingerprint, 10 password, 11 card
    QString Date_Time;    // "yyyy-mm-dd hh:mm:ss"
};

struct Stored_Punch {
    qint32 Per_ID = -1;
    qint32 R_State = 0;
    QString Per_Name, Dept_Name;
    bool inserted = false; // false: the same staff number and second was stored already
};

class Punch_Store {
public:
    explicit Punch_Store(db::Connection& cn);
    Stored_Punch Store(const Punch& punch);

    // The class of a punch for an employee, as Record_State gives it.
    qint32 State_Of(qint32 employeeId, const QString& dateTime);

private:
    struct Staff {
        qint32 id;
        QString name, dept;
    };
    db::Connection& cn_;
    // Prepared once per run: compiling the insert with the table's checks costs more than
    // running it.
    QSqlQuery duplicate_, insert_;
    QHash<qint32, Staff> staff_; // Per_Code -> the first row in Be_Power order
    std::vector<calc::TA_Shift> shifts_;
    std::vector<calc::TA_TimeTable> periods_;
    std::map<qint32, std::vector<calc::TA_PaiBan>> schedules_; // employee -> every month, ID order
};

// Mappings of the component values.
qint32 Map_In_Out(bool tq742e, qint32 value);
qint32 Map_Verify(qint32 value);
// List texts.
QString In_Out_Text(qint32 inOut);
QString State_Text(qint32 state);

} // namespace tessaly::terminals
