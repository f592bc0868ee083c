#include "app/terminals/punch_store.h"

#include "app/calculation/engine/classifier.h"
#include "app/terminals/texts.h"

#include <QSqlError>

namespace tessaly::terminals {


namespace {

void run(const db::Connection& cn, QSqlQuery& q)
{
    if (!q.exec()) throw cn.failure(q.lastError());
}

} // namespace

Punch_Store::Punch_Store(db::Connection& cn) : cn_(cn), duplicate_(cn.database()), insert_(cn.database())
{
    duplicate_.setForwardOnly(true);
    if (!duplicate_.prepare(QStringLiteral("SELECT ID FROM TA_Record_Info WHERE Per_Code = ? AND Date_Time = ? LIMIT 1")) ||
        !insert_.prepare(QStringLiteral("INSERT INTO TA_Record_Info (Mach_Name, Per_ID, Per_Code, Per_Finger, Date_Time, R_State, "
                                        "In_Out, R_Qian, R_Qian_Type, FP_Mode) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?)")))
        throw db::DbError(insert_.lastError().text() + duplicate_.lastError().text());
    // A live employee wins over a deleted one with the same staff number.
    db::Recordset hr = cn_.query(QStringLiteral("SELECT ID, Per_Code, Per_Name, Dept_Name FROM HR_Personnel ORDER BY Be_Power, ID"));
    for (hr.moveFirst(); !hr.eof(); hr.moveNext()) {
        const qint32 code = static_cast<qint32>(hr.number(QStringLiteral("Per_Code")));
        if (staff_.contains(code)) continue;
        staff_.insert(code, {static_cast<qint32>(hr.number(QStringLiteral("ID"))), hr.text(QStringLiteral("Per_Name")),
                             hr.text(QStringLiteral("Dept_Name"))});
    }
    // Deleted shifts and periods count too: a schedule keeps pointing at them.
    db::Recordset sh = cn_.query(QStringLiteral("SELECT ID, BD_1, BD_2, BD_3, BD_4, BD_5, Be_Del FROM TA_Shift ORDER BY ID"));
    for (sh.moveFirst(); !sh.eof(); sh.moveNext()) {
        calc::TA_Shift row;
        row.ID = static_cast<int>(sh.number(QStringLiteral("ID")));
        for (int k = 1; k <= 5; ++k) row.BD[k - 1] = static_cast<int>(sh.number(QStringLiteral("BD_%1").arg(k)));
        row.Be_Del = static_cast<int>(sh.number(QStringLiteral("Be_Del")));
        shifts_.push_back(row);
    }
    // Every schedule row once, by employee in ID order.
    db::Recordset pb = cn_.query(QStringLiteral("SELECT * FROM TA_PaiBan ORDER BY User_ID, ID"));
    {
        int day[31];
        for (int d = 0; d < 31; ++d) day[d] = pb.fieldIndex(QStringLiteral("PB_%1").arg(d + 1));
        const int id = pb.fieldIndex(QStringLiteral("ID")), user = pb.fieldIndex(QStringLiteral("User_ID")),
                  year = pb.fieldIndex(QStringLiteral("PB_Nian")), month = pb.fieldIndex(QStringLiteral("PB_Yue"));
        for (int r = 0; r < pb.recordCount(); ++r) {
            const auto& row = pb.row(r);
            calc::TA_PaiBan s;
            s.ID = row.at(id).toInt();
            s.User_ID = row.at(user).toInt();
            s.PB_Nian = row.at(year).toInt();
            s.PB_Yue = row.at(month).toInt();
            for (int d = 0; d < 31; ++d) s.PB[d] = row.at(day[d]).toInt();
            schedules_[s.User_ID].push_back(s);
        }
    }
    db::Recordset tt = cn_.query(QStringLiteral("SELECT BD_ID, BD_KuaTian, SB_Begin, SB_Time, ChiDao_K, ZaoTui_K, XB_Time, XB_End, "
                                                "Be_Del FROM TA_TimeTable ORDER BY BD_ID"));
    for (tt.moveFirst(); !tt.eof(); tt.moveNext()) {
        calc::TA_TimeTable row;
        row.BD_ID = static_cast<int>(tt.number(QStringLiteral("BD_ID")));
        row.BD_KuaTian = static_cast<int>(tt.number(QStringLiteral("BD_KuaTian")));
        row.SB_Begin = tt.text(QStringLiteral("SB_Begin")).toStdString();
        row.SB_Time = tt.text(QStringLiteral("SB_Time")).toStdString();
        row.ChiDao_K = tt.text(QStringLiteral("ChiDao_K")).toStdString();
        row.ZaoTui_K = tt.text(QStringLiteral("ZaoTui_K")).toStdString();
        row.XB_Time = tt.text(QStringLiteral("XB_Time")).toStdString();
        row.XB_End = tt.text(QStringLiteral("XB_End")).toStdString();
        row.Be_Del = static_cast<int>(tt.number(QStringLiteral("Be_Del")));
        periods_.push_back(row);
    }
}

qint32 Punch_Store::State_Of(qint32 employeeId, const QString& dateTime)
{
    try {
        const auto it = schedules_.find(employeeId);
        if (it == schedules_.end() || it->second.empty()) return 0;
        const std::string punch = dateTime.toStdString();
        return calc::Record_State(employeeId, punch, it->second, shifts_, periods_);
    } catch (...) {
        return 0; // as the classifier: an error is no class
    }
}

Stored_Punch Punch_Store::Store(const Punch& p)
{
    Stored_Punch out;
    if (auto it = staff_.constFind(p.Per_Code); it != staff_.constEnd()) {
        out.Per_ID = it->id;
        out.Per_Name = it->name;
        out.Dept_Name = it->dept;
        out.R_State = State_Of(it->id, p.Date_Time);
    }
    duplicate_.bindValue(0, p.Per_Code);
    duplicate_.bindValue(1, p.Date_Time);
    run(cn_, duplicate_);
    const bool stored = duplicate_.next();
    duplicate_.finish();
    if (stored) return out;
    const QVariant values[] = {p.Mach_Name, out.Per_ID, p.Per_Code, p.FP_Mode, p.Date_Time,
                               out.R_State, p.In_Out, out.R_State, p.FP_Mode};
    for (int k = 0; k < 9; ++k) insert_.bindValue(k, values[k]);
    run(cn_, insert_);
    insert_.finish();
    out.inserted = true;
    return out;
}

qint32 Map_In_Out(bool tq742e, qint32 value)
{
    switch (value) {
    case 0: return 0;
    case 1: return 1;
    case 2: return tq742e ? 0 : 2;
    case 3: return 2;
    default: return value;
    }
}

qint32 Map_Verify(qint32 value)
{
    switch (value) {
    case 2: return 10;
    case 3: return 11;
    default: return 0; // 1, 4 and 7 are fingerprints; a mode without a mapping stores 0 as well
    }
}

QString In_Out_Text(qint32 inOut)
{
    switch (inOut) {
    case 0: return QStringLiteral("Auto");
    case 1: return Lang("入", "In");
    case 2: return Lang("出", "Out");
    default: return QString();
    }
}

QString State_Text(qint32 state)
{
    switch (state) {
    case 1: return Lang("正常上班", "In");
    case 2: return Lang("正常下班", "Out");
    case 7: return Lang("迟到", "Late");
    case 8: return Lang("早退", "Early");
    case 5: return Lang("外出", "Egress");
    case 6: return Lang("外出回", "Back");
    default: return QString();
    }
}

} // namespace tessaly::terminals
