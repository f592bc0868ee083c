// A full statistics run through the window's own code: the generated company (1,000 employees
// by default) written into a throw-away main database and a settings database, one month run
// under the offscreen platform with the viewer not shown. The main database is SQLite, or
// PostgreSQL when TESSALY_PG_HOST is set, reached through a delay of TESSALY_BENCH_RTT_MS (see
// bench/common/bench_server.h); the settings database is always the SQLite file.
//
//   bench_statistics [employees] [--chinese] [--two-months] [--unclassified] [--dump FILE]
//
// The punches carry the state the collection gives them (the classifier over the employee's
// schedule), so the run rewrites only the states it decides otherwise. --unclassified stores
// them with state 0, as punches collected before their schedule existed: the run then rewrites
// nearly every state, the heaviest storage a month can ask.
//
// --dump writes every cell of the six result grids (text, cell data, format), their widths and
// merges, and every row the run stored or left in the scratch tables, so that a change meant
// only to make the run faster can be checked to give byte-identical results.
#include "company.h"

#include "app/calculation/engine/classifier.h"

#include "bench/common/bench_server.h"

#include "platform/db/bulk_write.h"
#include "app/calculation/ta_end.h"
#include "app/core/state.h"
#include "platform/ui/scripted_prompts.h"
#include "tessaly/grid/flex_grid.h"

#include "app/calculation/ta_end_view.h"

#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>

using namespace tessaly;
using namespace tessaly::calc;

namespace {

// Generates a company in memory, stores it in the main database and lets the TA_End window
// calculate a month of it, with the viewer replaced by a callback. The core state carries the
// connections, language and login to the window, so it is filled before the window is built. Punch
// states are read before and after the run to count those that changed. On request the grids and
// tables are written out as plain text for comparing two builds. Only Stat_Run lies between the
// clocks; preparation and the table dump are outside.
QString q(const std::string& s) { return QString::fromStdString(s); }

// Stores the generated company in one transaction: first the rules, periods, shifts and
// departments as single statements, then the per-employee rows through five bulk inserts. With
// classified false each punch gets state 0; the rest of the data is the same either way.
void writeCompany(db::Connection& cn, const company::Company& c, bool classified)
{
    db::Transaction t(cn);
    cn.execute("INSERT INTO Sys_Info (Unit_Name, Pay_Decimal, TA_Repeat) VALUES ('Bench Works', 2, 1)");
    cn.execute("INSERT INTO Sys_Operator (Op_Name, Op_Grade, Be_Delete) VALUES ('Admin', 0, 0)");
    const TA_Sys& r = c.tables.rules;
    cn.execute("INSERT INTO TA_Sys (TA_Record, TA_ChiDao_Num, TA_Jia_Ping, TA_Jia_Xiu, TA_Jia_Jie) VALUES (?, ?, ?, ?, ?)",
               {r.TA_Record, r.TA_ChiDao_Num, r.TA_Jia_Ping, r.TA_Jia_Xiu, r.TA_Jia_Jie});
    for (const TA_Sys_Sum& s : c.tables.sumRows)
        cn.execute("INSERT INTO TA_Sys_Sum (ID, Sum_Type, Sum_Unit, Sum_Min, Sum_Ctrl) VALUES (?, ?, ?, ?, ?)",
                   {s.ID, q(s.Sum_Type), s.Sum_Unit, s.Sum_Min, s.Sum_Ctrl});
    for (const std::string& n : c.tables.leaveTypes) cn.execute("INSERT INTO TA_QJ_Type (QJ_Name) VALUES (?)", {q(n)});
    for (const TA_Pub_JieRi& h : c.tables.holidays)
        cn.execute("INSERT INTO TA_Pub_JieRi (Pub_JieRi_Name, Pub_JieRi_Date) VALUES (?, ?)", {q(h.Pub_JieRi_Name), q(h.Pub_JieRi_Date)});
    // BD_ID is written explicitly because the shifts refer to periods by that number; leaving it
    // to the database could break the link. The shifts below keep their IDs for the same reason,
    // since schedules name them.
    for (const TA_TimeTable& p : c.tables.periods)
        cn.execute("INSERT INTO TA_TimeTable (BD_ID, BD_Name, BD_KuaTian, SB_Time, XB_Time, SB_ShuaKa, XB_ShuaKa, SB_Begin, XB_End, "
                   "ChiDao_K, ZaoTui_K, BD_ZD_Jia, Jia_Time, Jia_Begin, Work_Time_M, Work_Time_H, Work_Time_D, Be_JiaBan, "
                   "Be_JiaBan_Xian, Be_Del) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   {p.BD_ID, q(p.BD_Name), p.BD_KuaTian, q(p.SB_Time), q(p.XB_Time), p.SB_ShuaKa, p.XB_ShuaKa, q(p.SB_Begin),
                    q(p.XB_End), q(p.ChiDao_K), q(p.ZaoTui_K), p.BD_ZD_Jia, p.Jia_Time, q(p.Jia_Begin), p.Work_Time_M,
                    p.Work_Time_H, p.Work_Time_D, p.Be_JiaBan, p.Be_JiaBan_Xian, p.Be_Del});
    for (const TA_Shift& s : c.tables.shifts)
        cn.execute("INSERT INTO TA_Shift (ID, BC_Name, BD_1, BD_2, BD_3, BD_4, BD_5, Be_Del) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                   {s.ID, q(s.BC_Name), s.BD[0], s.BD[1], s.BD[2], s.BD[3], s.BD[4], s.Be_Del});
    // These IDs are left to the database. In a new table they come out as 1 to 17, which the staff
    // rows below rely on.
    for (int d = 0; d < 17; ++d)
        cn.execute("INSERT INTO HR_Dept (Dept_Name, One_No, Dept_Level, Be_Power) VALUES (?, ?, 1, 0)", {QString("Dept%1").arg(d), d + 1});

    db::BulkInsert staff(cn, "HR_Personnel", {"ID", "Dept_ID", "Dept_Name", "Per_Name", "Per_Code", "Be_Power"});
    QStringList pbCols{"User_ID", "PB_Nian", "PB_Yue"};
    // Together with the three key columns this makes 34, so each schedule row must bring exactly
    // 31 day codes in day order.
    for (int k = 1; k <= 31; ++k) pbCols << QString("PB_%1").arg(k);
    db::BulkInsert schedules(cn, "TA_PaiBan", pbCols);
    db::BulkInsert leave(cn, "TA_Qing_DengJi",
                                   {"User_ID", "Type_Main", "Type_Zi", "Type_JS", "Date_B", "Time_B", "Time_E", "Type_Say", "DJ_Date"});
    db::BulkInsert overtime(cn, "TA_JiaBan", {"User_ID", "Time_ID", "Date_Time"});
    db::BulkInsert punches(cn, "TA_Record_Info", {"ID", "Per_ID", "Date_Time", "In_Out", "TA_OR_AT", "R_State"});
    for (const company::Employee& e : c.staff) {
        // Department IDs go round the 17 departments: employee 17 gets 17 and employee 18 gets 1
        // again.
        staff.add({e.id, 1 + (e.id - 1) % 17, q(e.staff.deptName), q(e.staff.name), q(e.staff.staffNo), 0});
        for (const TA_PaiBan& s : e.schedules) {
            QVariantList row{s.User_ID, s.PB_Nian, s.PB_Yue};
            for (int code : s.PB) row << code;
            schedules.add(row);
        }
        for (const TA_Qing_DengJi& l : e.leave)
            leave.add({l.User_ID, l.Type_Main, q(l.Type_Zi), l.Type_JS, q(l.Date_B), q(l.Time_B), q(l.Time_E), q(l.Type_Say), q(l.DJ_Date)});
        for (const TA_JiaBan& o : e.overtime) overtime.add({o.User_ID, o.Time_ID, q(o.Date_Time)});
        for (const TA_Record_Info& p : e.punches) {
            // Uses the same schedules, shifts and periods that were stored above, so the stored
            // state agrees with what the run finds in the database.
            const int state = classified ? Record_State(e.id, p.Date_Time, e.schedules, c.tables.shifts, c.tables.periods) : 0;
            punches.add({p.ID, p.Per_ID, q(p.Date_Time), p.In_Out, 0, state});
        }
    }
    // Sends what the batches still hold. It has to come before the commit, or the last rows would
    // miss the transaction.
    for (db::BulkInsert* b : {&staff, &schedules, &leave, &overtime, &punches}) b->finish();
    t.commit();
}

// Writes one grid as text: its size, then columns, merges, and each row with its cells. Every cell
// has its own line that begins with its row and column, so a comparison of two dumps points
// straight at the cell that differs.
void dumpGrid(QTextStream& out, const grid::FlexGrid& g)
{
    const grid::GridData& d = g.data();
    out << "grid " << g.objectName() << ' ' << d.rows() << 'x' << d.cols() << " fixed " << d.fixedRows() << ','
        << d.fixedCols() << '\n';
    for (int c = 0; c < d.cols(); ++c) {
        const grid::ColumnInfo& k = d.column(c);
        out << "col " << c << " width " << d.columnWidth(c) << " align " << int(k.align) << " type " << int(k.type) << '\n';
    }
    for (const grid::CellRange& m : d.merges()) out << "merge " << m.row1 << ',' << m.col1 << ',' << m.row2 << ',' << m.col2 << '\n';
    for (int r = 0; r < d.rows(); ++r) {
        out << "row " << r << " height " << d.rowHeight(r) << '\n';
        for (int c = 0; c < d.cols(); ++c) {
            const grid::CellFormat& f = d.format(r, c);
            // Colours are written in hexadecimal. The stream keeps its number base, so Qt::dec
            // must follow, or the alignment and all later numbers would come out in hexadecimal
            // too.
            out << r << ',' << c << '|' << d.text(r, c) << '|' << d.cellData(r, c) << '|' << f.hasBack << ':' << Qt::hex << f.back
                << ':' << f.hasFore << ':' << f.fore << Qt::dec << ':' << f.bold << ':' << f.wrap << ':' << int(d.effectiveAlign(r, c))
                << ':' << int(d.effectiveType(r, c)) << '\n';
        }
    }
}

// Writes the row count and then one line per row, with fields joined by a bar. The order is that
// of the query, so the SQL passed in needs an ORDER BY for two dumps to be comparable.
void dumpTable(QTextStream& out, db::Connection& cn, const QString& name, const QString& sql)
{
    const db::Recordset rs = cn.query(sql);
    out << "table " << name << ' ' << rs.recordCount() << '\n';
    for (int r = 0; r < rs.recordCount(); ++r) {
        QStringList fields;
        // A null is spelled out, because toString() would turn it into the same empty text as an
        // empty string.
        for (const QVariant& v : rs.row(r)) fields << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        out << fields.join(QLatin1Char('|')) << '\n';
    }
}

// Returns ID and state of each punch. Sorting by ID lets main compare the lists from before and
// after the run index by index.
std::vector<std::vector<QVariant>> punchStates(db::Connection& cn)
{
    const db::Recordset rs = cn.query("SELECT ID, R_State FROM TA_Record_Info ORDER BY ID");
    std::vector<std::vector<QVariant>> out;
    out.reserve(static_cast<std::size_t>(rs.recordCount()));
    for (int r = 0; r < rs.recordCount(); ++r) out.push_back(rs.row(r));
    return out;
}

} // namespace

// The order matters: databases first, then the core state, the company, the window and its dates,
// and only then the timed run. Failures to reach the viewer or to open the dump file end with 1,
// before the final figure is printed.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int employees = 1000;
    bool chinese = false, twoMonths = false, classified = true;
    QString dumpPath;
    for (int k = 1; k < argc; ++k) {
        if (!std::strcmp(argv[k], "--chinese"))
            chinese = true;
        else if (!std::strcmp(argv[k], "--two-months"))
            twoMonths = true;
        else if (!std::strcmp(argv[k], "--unclassified"))
            classified = false;
        else if (!std::strcmp(argv[k], "--dump") && k + 1 < argc)
            dumpPath = QString::fromLocal8Bit(argv[++k]);
        else
            employees = std::atoi(argv[k]);
    }
    const company::Company c = company::generate(employees, 42);
    bench::Bench_Server server = bench::Bench_Server::fromEnvironment();

    QTemporaryDir dir;
    const QString setPath = dir.filePath("Connect_Data.mdb");
    const auto mainDatabase = server.create(db::mainTables());
    // The settings database stays in the temporary directory whichever engine holds the main one,
    // and disappears with it when main ends.
    db::createSqliteFile(setPath, db::settingsTables());
    // The path is quoted so that a semicolon or similar character in it cannot break up the
    // connection text.
    auto text = [](const QString& p) { return "PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + db::quoteConnectionValue(p) + ";"; };

    ui::ScriptedPrompts prompts;
    ui::ScopedPrompts use(prompts);
    auto& s = core::state();
    s.Language_No = chinese ? 0 : 1;
    s.Company_Name = "Bench Works";
    s.Login_ID = 1;
    s.Login_Name = "Admin";
    s.Conn_Main = server.programText(*mainDatabase);
    s.Conn_Set = text(setPath);
    s.Cn_Main = std::make_unique<db::Connection>();
    s.Cn_Main->open(s.Conn_Main);
    const auto w0 = std::chrono::steady_clock::now();
    writeCompany(*s.Cn_Main, c, classified);
    std::printf("company: %d employees written in %.2f s\n", employees,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count());

    calculation::TA_End w;
    // Set by the callback below, and the only sign main uses that the run got as far as its
    // viewer.
    bool shown = false;
    QString dumped;
    // Stands in for the viewer. The grids are turned into text during the call, since the view is
    // only lent to the callback. With --dump this copying falls inside the timed run, so such a
    // run should not be used for its speed.
    w.Show_Viewer = [&](calculation::TA_End_View& v) {
        shown = true;
        if (dumpPath.isEmpty()) return;
        QTextStream out(&dumped);
        for (const grid::FlexGrid* g : v.grids()) dumpGrid(out, *g);
    };
    // Two months: the second half of the company's first month and the first half of its next.
    const QDate first(c.year, c.month, 1);
    // Both choices cover about one month. For a company starting in April, the plain run takes 1
    // to 30 April and the two-month run 15 April to 14 May, so the number of employee-months is
    // the number of employees in either case.
    w.DTPicker1->setDate(twoMonths ? first.addDays(14) : first);
    w.DTPicker2->setDate(twoMonths ? first.addMonths(1).addDays(13) : first.addMonths(1).addDays(-1));
    w.Picker->Tick_All();
    // The processor time of the run is printed too: on a machine shared with other work the
    // wall time also counts the time the run waits for a processor.
    const std::vector<std::vector<QVariant>> statesBefore = punchStates(*s.Cn_Main);
    // Taken after the states were read, so that query does not count as part of the run.
    const std::uint64_t statements0 = s.Cn_Main->statementsSent();
    bench::Bench_Server::startProfile();
    // std::clock counts the processor time of the whole process, so work on several threads adds
    // up and can exceed the wall time.
    const std::clock_t cpu0 = std::clock();
    const auto a = std::chrono::steady_clock::now();
    w.Stat_Run();
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
    const double cpuSecs = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
    bench::Bench_Server::stopProfile();
    // Read before the states are queried again, for the same reason.
    const std::uint64_t statements = s.Cn_Main->statementsSent() - statements0;
    // Without a viewer there is no result to report; the messages the window gave, joined into one
    // line, tell why.
    if (!shown) {
        std::printf("run failed: %s\n", prompts.messages().join("; ").toStdString().c_str());
        return 1;
    }
    const std::vector<std::vector<QVariant>> statesAfter = punchStates(*s.Cn_Main);
    std::size_t rewritten = 0;
    // Compares whole rows of ID and state, so a punch counts only if its value really differs.
    // Writing the same state again is not seen here. The double bound keeps the index inside both
    // lists.
    for (std::size_t k = 0; k < statesAfter.size() && k < statesBefore.size(); ++k)
        if (statesAfter[k] != statesBefore[k]) ++rewritten;
    // The tables are dumped after all measuring, so their queries touch neither the times nor the
    // statement count.
    if (!dumpPath.isEmpty()) {
        QFile file(dumpPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::printf("cannot write %s\n", qPrintable(dumpPath));
            return 1;
        }
        QTextStream out(&file);
        out << dumped;
        dumpTable(out, *s.Cn_Main, "TA_Day_End", "SELECT * FROM TA_Day_End ORDER BY ID");
        dumpTable(out, *s.Cn_Main, "TA_QJ_End", "SELECT * FROM TA_QJ_End ORDER BY ID");
        dumpTable(out, *s.Cn_Main, "TA_Record_Info", "SELECT ID, R_State FROM TA_Record_Info ORDER BY ID");
        // sqlite_sequence exists only in SQLite. It holds the last automatic ID of each table, so
        // it shows inserts even where the rows were deleted afterwards.
        if (!server.postgres()) dumpTable(out, *s.Cn_Main, "sqlite_sequence", "SELECT * FROM sqlite_sequence ORDER BY name");
        // A separate connection to the settings file, opened only for the dump.
        db::Connection set;
        set.open(s.Conn_Set);
        // rowid is named because SELECT * leaves out SQLite's implicit row number.
        dumpTable(out, set, "Temp_2", "SELECT rowid, * FROM Temp_2 ORDER BY rowid");
        dumpTable(out, set, "TA_Day_End", "SELECT * FROM TA_Day_End ORDER BY ID");
        // Needs no engine check, as the settings database is SQLite in every run.
        dumpTable(out, set, "sqlite_sequence", "SELECT * FROM sqlite_sequence ORDER BY name");
        out << "messages " << prompts.messages().join(QLatin1Char(';')) << '\n';
    }
    // A reference into the window, which stays alive until main returns.
    const calculation::Run_Timings& t = w.Last_Timings();
    std::printf("load %.3f s, calculate %.3f s, grids %.3f s, storage %.3f s, regrouping %.3f s, finishing %.3f s\n", t.load,
                t.calculate, t.grids, t.storage, t.regrouping, t.finishing);
    std::printf("punch states rewritten: %zu of %zu\n", rewritten, statesAfter.size());
    std::printf("whole run %.3f s (processor %.3f s) for %d employee-months\n", secs, cpuSecs, employees);
    bench::Bench_Server::printStatements(statements, employees, "employee-month to the main database");
    server.printRoundTrip(*s.Cn_Main);
    // 1,000 employees in 4 s give 250 employee-months per second.
    server.printFigure("statistics", employees / secs, "employee-months/s");
    return 0;
}
