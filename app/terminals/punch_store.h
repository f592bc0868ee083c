#pragma once
// Storing collected punches: the employee by staff number (live rows first), the punch class
// from the schedule, the duplicate test on staff number and second over every stored punch, and
// the insert. One store serves one run: it reads the shifts, the periods and the schedules once.
// The staff numbers are read by each batch, inside the storing transaction that holds the Staff
// lock beside Punches, so a punch goes to the employee who carries its number when it is stored,
// whatever another station renumbered meanwhile. Punches are stored a batch at a time
// (Punch_Batch): one look-up finds the batch's staff numbers and seconds already stored, one
// multi-row insert stores the rest, and a repeat inside the batch is caught in memory, so a run
// costs a few statements per thousand punches (on a server each one is a round trip).
//
//   Punch_Store store(*state().Cn_Main);
//   db::Transaction t(cn, db::WriteLocks{db::WriteLock::Punches, db::WriteLock::Staff});  // one per terminal or file
//   Punch_Batch batch(store, [&](const Punch& p, const Stored_Punch& s) { list(p, s); });
//   batch.Add({machName, enroll, inOut, verifyCode, "2024-05-17 08:01:00"});
//   batch.Flush();
//   t.commit();

#include "app/calculation/engine/tables.h"
#include "platform/db/bulk_write.h"
#include "platform/db/connection.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <span>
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
    ~Punch_Store();

    // Reads the staff numbers as stored now. Punch_Batch does it when it is made, inside the
    // storing transaction; the Staff lock keeps them from changing until its commit.
    void Read_Staff();
    // The employee of a punch by the staff numbers last read, and its class by the schedules read
    // at the start; nothing is stored.
    Stored_Punch Classify(const Punch& punch);
    // The class of a punch for an employee, as Record_State gives it.
    qint32 State_Of(qint32 employeeId, const QString& dateTime);

private:
    friend class Punch_Batch;
    // Stores the punches as storing them one by one in this order would, and sets each one's
    // `inserted`. Throws DbError when the database refuses a statement.
    void storeTogether(std::span<const Punch> punches, std::span<Stored_Punch> out);

    struct Staff {
        qint32 id;
        QString name, dept;
    };
    db::Connection& cn_;
    // Kept for the batches of the most common size: preparing the look-up costs as much as
    // running it.
    std::unique_ptr<db::Statement> lookup_;
    int lookupSize_ = 0;
    db::BulkInsert insert_;
    db::BoundValues values_;
    QHash<qint32, Staff> staff_; // Per_Code -> the first row in Be_Power order, as Read_Staff found it
    std::vector<calc::TA_Shift> shifts_;
    std::vector<calc::TA_TimeTable> periods_;
    std::map<qint32, std::vector<calc::TA_PaiBan>> schedules_; // employee -> every month, ID order
};

// One terminal's (or one file's) punches on their way into the caller's transaction. Make it
// inside that transaction, which holds the Staff lock beside Punches: it reads the staff numbers
// then (one statement), and its punches go to the employees carrying them. A batch is
// stored when it is full or has waited a quarter of a second (a slow line still shows its
// punches as they come), and by Flush(), which must come before the commit. Each punch is
// handed to `stored` once it is stored or found stored already, in the order added. When the
// database refuses a batch, its punches are tried again one by one up to the refused one, so
// what was handed over and the error thrown are those of storing one by one.
class Punch_Batch {
public:
    using Stored_Fn = std::function<void(const Punch&, const Stored_Punch&)>;
    // Punches per batch unless told: two full inserts of the bulk facility on SQLite (1,638), and
    // a look-up well inside both engines' limits on values per statement.
    static int Default_Limit();

    // limit: punches per batch, 0 for the default.
    Punch_Batch(Punch_Store& store, Stored_Fn stored, int limit = 0);
    Punch_Batch(const Punch_Batch&) = delete;
    Punch_Batch& operator=(const Punch_Batch&) = delete;

    void Add(const Punch& punch);
    // Stores what waits. Punches still waiting when the batch goes are dropped.
    void Flush();

private:
    void storeOneByOne();
    Punch_Store& store_;
    Stored_Fn stored_;
    int limit_;
    std::vector<Punch> punches_;
    std::vector<Stored_Punch> results_;
    QElapsedTimer waiting_;
};

// Mappings of the component values.
qint32 Map_In_Out(bool tq742e, qint32 value);
qint32 Map_Verify(qint32 value);
// List texts.
QString In_Out_Text(qint32 inOut);
QString State_Text(qint32 state);

} // namespace tessaly::terminals
