// Generates three months of schedules for a company of 2,000 employees, then opens the month
// view of one month for all of them, on a throw-away SQLite database, or on PostgreSQL when
// TESSALY_PG_HOST is set, reached through a delay of TESSALY_BENCH_RTT_MS (see
// bench/common/bench_server.h).
//
// Last line: "schedule: <figure> employee-months/s" ("schedule-pg: ... at <delay> ms").

#include "app/core/state.h"
#include "bench/common/bench_server.h"
#include "app/setup/ta_paiban.h"
#include "app/setup/ta_paiban_add.h"
#include "app/setup/ta_paiban_up.h"
#include "platform/ui/scripted_prompts.h"
#include "platform/db/bulk_write.h"

#include "tessaly/grid/flex_grid.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>

#include <cstdio>

using namespace tessaly;

namespace {

// Writes a company into a new database, generates its schedules through the TA_PaiBan_Add window
// and then opens the month view over the result. Two connections are used: one straight to the
// server for seeding, and the program's own, held in the core state, for the measured work. Both
// windows take their date range from the host window, which is changed between the two steps. The
// main figure is employee-months per second of generation; the view is only timed.
constexpr int kStaff = 2000;
constexpr int kMonths = 3;

// Filled by run and printed by main.
struct Figures {
    double generateSeconds = 0;
    double viewSeconds = 0;
    std::uint64_t statements = 0; // of the generation
};

Figures run(bench::Bench_Server& server)
{
    auto database = server.create();
    {
        // The company is written over the benchmark's own connection, straight to the server.
        db::Connection& c = database->conn();
        // The block ends the transaction before the program's connection is opened, so that
        // connection finds the whole company committed.
        db::Transaction tx(c);
        c.execute("INSERT INTO Sys_Operator (Op_Name, Op_Grade, Be_Delete) VALUES ('Admin', 0, 0)");
        for (int n = 1; n <= 20; ++n)
            c.execute("INSERT INTO HR_Custom_Main (Custom_No, Custom_Name, Be_Open) VALUES (?, ?, 0)", {n, QString("F%1").arg(n)});
        for (int d = 1; d <= 10; ++d)
            c.execute("INSERT INTO HR_Dept (Dept_Name, One_No, Dept_Level, Be_Power) VALUES (?, ?, 1, 0)", {QString("Dept %1").arg(d), d});
        for (int k = 1; k <= 2; ++k)
            c.execute("INSERT INTO TA_TimeTable (BD_Name, SB_Time, XB_Time) VALUES (?, '08:00', '17:00')", {QString("Period %1").arg(k)});
        // The shifts refer to the periods by ID: Day uses the first one inserted and Night the
        // second.
        c.execute("INSERT INTO TA_Shift (BC_Name, BD_1) VALUES ('Day', 1)");
        c.execute("INSERT INTO TA_Shift (BC_Name, BD_1) VALUES ('Night', 2)");
        c.execute("INSERT INTO TA_Pub_JieRi (Pub_JieRi_Name, Pub_JieRi_Date) VALUES ('Holiday', '2024-02-10')");
        db::BulkInsert staff(c, "HR_Personnel", {"Dept_ID", "Dept_Name", "Per_Name", "Per_Code", "Be_Power"});
        // Employees are spread over ten departments, with ID and name kept in step: employee 9
        // goes to department 10 and employee 10 to department 1.
        for (int e = 1; e <= kStaff; ++e)
            staff.add(QVariantList{1 + e % 10, QString("Dept %1").arg(1 + e % 10), QString("Employee %1").arg(e), e, 0});
        // Must come before the commit, so that rows still held in the batch belong to the
        // transaction.
        staff.finish();
        tx.commit();
    }
    auto& s = core::state();
    s.Language_No = 1;
    s.Cn_Main = std::make_unique<db::Connection>();
    s.Cn_Main->open(server.programText(*database));
    s.Login_ID = 1;
    s.Login_Name = "Admin";

    Figures f;
    setup::Ta_PaiBan host;
    // The range has to span kMonths months, since main divides by that constant. These 91 days
    // make 182,000 employee-days.
    host.DTPicker1->setDate(QDate(2024, 1, 1));
    host.DTPicker2->setDate(QDate(2024, 3, 31));
    {
        setup::TA_PaiBan_Add add(host);
        const QStringList week{"---Rest---", "Day", "Day", "Night", "Night", "Day", "---Keys---"};
        for (int n = 0; n < 7; ++n) add.Pick(n + 1, week[n]);
        // Read after the window is built, so its own queries are left out of the difference taken
        // below.
        const std::uint64_t statements = s.Cn_Main->statementsSent();
        // Profiling starts before the clock and stops after the time is read, so neither call is
        // counted.
        bench::Bench_Server::startProfile();
        QElapsedTimer t;
        t.start();
        if (!add.Generate()) std::fprintf(stderr, "generation failed\n");
        f.generateSeconds = t.nsecsElapsed() / 1e9;
        bench::Bench_Server::stopProfile();
        f.statements = s.Cn_Main->statementsSent() - statements;
    }
    // Narrowed to January before the view is built, because the view covers the range the host
    // holds at that moment.
    host.DTPicker2->setDate(QDate(2024, 1, 31));
    QElapsedTimer t;
    t.start();
    setup::TA_PaiBan_Up view(host);
    f.viewSeconds = t.nsecsElapsed() / 1e9;
    // Two rows stand above the employees, so a full view has 2,002.
    if (view.Grid1->rows() != kStaff + 2) std::fprintf(stderr, "month view shows %d rows\n", view.Grid1->rows() - 2);
    server.printRoundTrip(*s.Cn_Main);
    // The core state outlives this function but the database does not, so the connection is closed
    // before the database goes.
    s.Cn_Main.reset();
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Answers any message box, as nobody is there to click.
    ui::ScriptedPrompts prompts;
    ui::ScopedPrompts use(prompts);

    bench::Bench_Server server = bench::Bench_Server::fromEnvironment();
    const Figures f = run(server);
    std::printf("generation %.2f s, month view of %d employees %.2f s\n", f.generateSeconds, kStaff, f.viewSeconds);
    bench::Bench_Server::printStatements(f.statements, kStaff * kMonths, "employee-month");
    // 2,000 employees over three months are 6,000 employee-months; generated in 3 s they give
    // 2,000 per second.
    server.printFigure("schedule", kStaff * kMonths / f.generateSeconds, "employee-months/s");
    return 0;
}
