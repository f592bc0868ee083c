#include "app/terminals/punch_store.h"

#include "app/calculation/engine/classifier.h"
#include "app/terminals/texts.h"

#include <algorithm>
#include <exception>

namespace tessaly::terminals {


namespace {

// The look-up of n pairs: a list of (position, staff number, second) joined to the punches on
// the index's two columns, giving the positions already stored. The server types the list by
// its first row and the others follow: the second as the column's own citext, so that the
// comparison is the column's and its index serves; SQLite compares with the column's NOCASE.
QString lookupSql(db::Engine engine, int n)
{
    QString s = QStringLiteral("WITH k(n, c, d) AS (VALUES ");
    s.reserve(s.size() + n * 8 + 160);
    s += engine == db::Engine::Sqlite ? QStringLiteral("(?,?,?)")
                                      : QStringLiteral("(CAST(? AS integer),CAST(? AS integer),CAST(? AS citext))");
    for (int k = 1; k < n; ++k) s += QStringLiteral(",(?,?,?)");
    s += QStringLiteral(") SELECT k.n FROM k JOIN TA_Record_Info r ON r.Per_Code = k.c AND r.Date_Time = k.d");
    return s;
}

const QStringList kInsertColumns = {QStringLiteral("Mach_Name"), QStringLiteral("Per_ID"),  QStringLiteral("Per_Code"),
                                    QStringLiteral("Per_Finger"), QStringLiteral("Date_Time"), QStringLiteral("R_State"),
                                    QStringLiteral("In_Out"),    QStringLiteral("R_Qian"),   QStringLiteral("R_Qian_Type"),
                                    QStringLiteral("FP_Mode")};

// A batch waits no longer than this for more punches, so that a slow line fills the list as
// it reads.
constexpr qint64 kBatchWaitMs = 250;

} // namespace

Punch_Store::Punch_Store(db::Connection& cn) : cn_(cn), insert_(cn, QStringLiteral("TA_Record_Info"), kInsertColumns)
{
    // The classes keep what was stored when the run began (a schedule changed meanwhile is the
    // statistics run's to apply); the staff numbers are read by each storing transaction.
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

void Punch_Store::Read_Staff()
{
    staff_.clear();
    // A live employee wins over a deleted one with the same staff number.
    const db::Recordset hr =
        cn_.query(QStringLiteral("SELECT ID, Per_Code, Per_Name, Dept_Name FROM HR_Personnel ORDER BY Be_Power, ID"));
    const int id = hr.fieldIndex(QStringLiteral("ID")), code = hr.fieldIndex(QStringLiteral("Per_Code")),
              name = hr.fieldIndex(QStringLiteral("Per_Name")), dept = hr.fieldIndex(QStringLiteral("Dept_Name"));
    staff_.reserve(hr.recordCount());
    for (int r = 0; r < hr.recordCount(); ++r) {
        const auto& row = hr.row(r);
        const qint32 number = row.at(code).toInt();
        if (!staff_.contains(number))
            staff_.insert(number, {row.at(id).toInt(), row.at(name).toString(), row.at(dept).toString()});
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

Punch_Store::~Punch_Store() = default;

Stored_Punch Punch_Store::Classify(const Punch& p)
{
    Stored_Punch out;
    if (auto it = staff_.constFind(p.Per_Code); it != staff_.constEnd()) {
        out.Per_ID = it->id;
        out.Per_Name = it->name;
        out.Dept_Name = it->dept;
        out.R_State = State_Of(it->id, p.Date_Time);
    }
    return out;
}

void Punch_Store::storeTogether(std::span<const Punch> punches, std::span<Stored_Punch> out)
{
    const int n = static_cast<int>(punches.size());
    // The batch's distinct pairs in order of first appearance; a repeat is never inserted.
    // The seconds are the program's own digits, so the exact text is the key.
    QHash<QPair<qint32, QString>, int> seen;
    seen.reserve(n);
    std::vector<int> pairOf(static_cast<std::size_t>(n)), firstOf;
    firstOf.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const Punch& p = punches[static_cast<std::size_t>(i)];
        const auto it = seen.constFind(qMakePair(p.Per_Code, p.Date_Time));
        if (it != seen.constEnd()) {
            pairOf[static_cast<std::size_t>(i)] = *it;
            continue;
        }
        const int pair = static_cast<int>(firstOf.size());
        seen.insert(qMakePair(p.Per_Code, p.Date_Time), pair);
        pairOf[static_cast<std::size_t>(i)] = pair;
        firstOf.push_back(i);
    }
    const int pairs = static_cast<int>(firstOf.size());
    values_.clear();
    for (int k = 0; k < pairs; ++k) {
        const Punch& p = punches[static_cast<std::size_t>(firstOf[static_cast<std::size_t>(k)])];
        values_.number(k).number(p.Per_Code).text(p.Date_Time);
    }
    std::vector<char> stored(static_cast<std::size_t>(pairs), 0);
    const auto mark = [&](const db::RowReader& row) {
        const qint64 k = row.integer(0);
        if (k >= 0 && k < pairs) stored[static_cast<std::size_t>(k)] = 1;
    };
    if (pairs == lookupSize_) {
        lookup_->run(values_, mark);
    } else {
        auto statement = std::make_unique<db::Statement>(cn_, lookupSql(cn_.engine(), pairs));
        statement->run(values_, mark);
        if (pairs > lookupSize_) {
            lookup_ = std::move(statement);
            lookupSize_ = pairs;
        }
    }
    values_.clear();
    for (int i = 0; i < n; ++i) {
        const int pair = pairOf[static_cast<std::size_t>(i)];
        Stored_Punch& s = out[static_cast<std::size_t>(i)];
        s.inserted = firstOf[static_cast<std::size_t>(pair)] == i && !stored[static_cast<std::size_t>(pair)];
        if (!s.inserted) continue;
        const Punch& p = punches[static_cast<std::size_t>(i)];
        values_.number(p.Mach_Name).number(s.Per_ID).number(p.Per_Code).number(p.FP_Mode).text(p.Date_Time);
        values_.number(s.R_State).number(p.In_Out).number(0).number(s.R_State).number(p.FP_Mode);
    }
    if (values_.size() == 0) return;
    insert_.addRows(values_);
    insert_.finish();
}

int Punch_Batch::Default_Limit() { return 2 * db::BulkInsert::rowsPerStatement(static_cast<int>(kInsertColumns.size())); }

Punch_Batch::Punch_Batch(Punch_Store& store, Stored_Fn stored, int limit)
    : store_(store), stored_(std::move(stored)), limit_(limit > 0 ? limit : Default_Limit())
{
    punches_.reserve(static_cast<std::size_t>(std::min(limit_, Default_Limit())));
    results_.reserve(punches_.capacity());
    store_.Read_Staff();
}

void Punch_Batch::Add(const Punch& punch)
{
    if (punches_.empty()) waiting_.start();
    punches_.push_back(punch);
    results_.push_back(store_.Classify(punch));
    if (static_cast<int>(punches_.size()) >= limit_ || waiting_.elapsed() >= kBatchWaitMs) Flush();
}

void Punch_Batch::Flush()
{
    if (punches_.empty()) return;
    db::Connection& cn = store_.cn_;
    // Inside the caller's transaction a savepoint takes a refused batch back, so that it can be
    // tried again one by one; outside one, a refused statement has changed nothing.
    const bool savepoint = cn.inTransaction();
    try {
        if (savepoint) cn.execute(QStringLiteral("SAVEPOINT punch_batch"));
        store_.storeTogether(punches_, results_);
        if (savepoint) cn.execute(QStringLiteral("RELEASE SAVEPOINT punch_batch"));
    } catch (const db::DbError&) {
        const std::exception_ptr refused = std::current_exception();
        try {
            if (savepoint) cn.execute(QStringLiteral("ROLLBACK TO SAVEPOINT punch_batch"));
        } catch (...) {
            punches_.clear();
            results_.clear();
            std::rethrow_exception(refused);
        }
        storeOneByOne();
        if (savepoint) cn.execute(QStringLiteral("RELEASE SAVEPOINT punch_batch"));
        return;
    }
    // Taken out first: the list may pump events, and nothing here may see the batch twice.
    const std::vector<Punch> punches = std::move(punches_);
    const std::vector<Stored_Punch> results = std::move(results_);
    punches_.clear();
    results_.clear();
    for (std::size_t k = 0; k < punches.size(); ++k)
        if (stored_) stored_(punches[k], results[k]);
}

void Punch_Batch::storeOneByOne()
{
    const std::vector<Punch> punches = std::move(punches_);
    std::vector<Stored_Punch> results = std::move(results_);
    punches_.clear();
    results_.clear();
    for (std::size_t k = 0; k < punches.size(); ++k) {
        store_.storeTogether(std::span(&punches[k], 1), std::span(&results[k], 1));
        if (stored_) stored_(punches[k], results[k]);
    }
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
