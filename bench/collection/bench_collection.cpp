// Collection speed: CJ_Record on a hidden Fg_Record stores 100,000 new punches of 1,000
// scheduled staff, read from the simulated terminal over TCP, into a main database that already
// holds 1,000,000 punches, each punch classified against the staff's schedule. Pauses run on the
// test wait and are not counted. The main database is SQLite, or PostgreSQL when TESSALY_PG_HOST
// is set, reached through a delay of TESSALY_BENCH_RTT_MS (see bench/common/bench_server.h).
//
// Last line: "collection: <figure> punches/s" ("collection-pg: <figure> punches/s at <delay> ms").

#include "app/core/mainwindow/sys_main.h"
#include "app/core/pause_pump.h"
#include "app/core/state.h"
#include "bench/common/bench_server.h"
#include "app/terminals/fg_record.h"
#include "components/tq710b/CTQ710BCtrl.h"
#include "links/wire/clock.h"
#include "platform/db/connection.h"
#include "platform/ui/scripted_prompts.h"
#include "tessaly/components/records.h"
#include "tessaly/grid/flex_grid.h"
#include "tests/support/sim_tq710b/sim_tq710b.h"
#include "tests/support/simulator/simulator.h"

#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>

using namespace tessaly;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    constexpr int kStaff = 1000, kPerStaff = 100, kStored = 1'000'000;

    bench::Bench_Server server = bench::Bench_Server::fromEnvironment();
    const auto database = server.create(db::mainTables());
    auto& s = core::state();
    s.Language_No = 1;
    s.App_Dir = dir.path() + "/";
    {
        // The company is written over the benchmark's own connection, straight to the server.
        db::Connection& c = database->conn();
        const bool pg = server.postgres();
        db::Transaction t(c);
        c.execute("INSERT INTO TA_TimeTable (BD_Name, BD_KuaTian, SB_Begin, SB_Time, ChiDao_K, ZaoTui_K, XB_Time, XB_End) "
                  "VALUES ('Day', 1000000, '07:00:00', '08:00:00', '09:00:00', '16:00:00', '17:00:00', '18:00:00')");
        c.execute("INSERT INTO TA_Shift (BC_Name, BD_1) VALUES ('Day shift', 1)");
        c.execute("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 1000) "
                  "INSERT INTO HR_Personnel (Per_Name, Per_Code, Dept_Name) SELECT 'Staff ' || k, k, 'Works' FROM n");
        QString days;
        for (int d = 1; d <= 31; ++d) days += QString(", PB_%1").arg(d);
        QString ones;
        for (int d = 1; d <= 31; ++d) ones += ", 1";
        for (int month : {4, 5, 6})
            c.execute(QString("INSERT INTO TA_PaiBan (User_ID, PB_Nian, PB_Yue%1) SELECT ID, 2024, %2%3 FROM HR_Personnel")
                          .arg(days).arg(month).arg(ones));
        // A million punches of the year before.
        const QString when = pg ? "to_char(timestamp '2023-01-01' + (k / 1000) * interval '1 hour', 'YYYY-MM-DD HH24:MI:00')"
                                : "strftime('%Y-%m-%d %H:%M:00', '2023-01-01', '+' || (k / 1000) || ' hours')";
        c.execute(QString("WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k < %1) "
                          "INSERT INTO TA_Record_Info (Mach_Name, Per_ID, Per_Code, Date_Time) "
                          "SELECT 1, k % 1000 + 1, k % 1000 + 1, %2 FROM n")
                      .arg(kStored - 1)
                      .arg(when));
        t.commit();
        // A server plans with the statistics it keeps of a table, as a running database has them.
        if (pg) c.execute("ANALYZE");
    }
    s.Cn_Main = std::make_unique<db::Connection>();
    s.Cn_Main->open(server.programText(*database));
    db::Connection& c = *s.Cn_Main;

    sim::Simulator simulator;
    sim::tq710b::Terminals terminals(simulator);
    terminals.add(1);
    terminals.with(1, [&](sim::tq710b::Model& m) {
        for (int staff = 1; staff <= kStaff; ++staff)
            for (int k = 0; k < kPerStaff; ++k) {
                components::GLogRecord8 g;
                g.flag = 1;
                g.enrollNumber = staff;
                g.verifyMode = 1;
                g.inOutMode = k % 2 ? 2 : 1;
                // Fifty working days of May and June, clock-in and clock-out.
                const int day = k / 2;
                g.date = components::LogDate{2024, day < 31 ? 5 : 6, day < 31 ? day + 1 : day - 30, k % 2 ? 17 : 7, 30 + staff % 29};
                sim::Bytes b(8);
                g.encode(std::span<uint8_t, 8>(b.data(), 8));
                m.generalLogs.push_back(b);
            }
    });
    const auto port = simulator.startTcp();
    c.execute("INSERT INTO Mach_Info (Mach_Name, Mach_Type, Mach_Model, Mach_Connent, Com_TX, Com_Password, Com_IP) "
              "VALUES (1, 0, 1, 2, ?, '0', '127.0.0.1')",
              {QString::number(port)});

    ui::ScriptedPrompts prompts;
    ui::ScopedPrompts use(prompts);
    // The pauses cost nothing; with BENCH_PHASES they print when the read starts and the walk
    // begins (the first pump of the walk).
    const bool phases = qEnvironmentVariableIsSet("BENCH_PHASES");
    const auto t0 = std::chrono::steady_clock::now();
    int pumps = 0;
    core::setPausePumpForTests([&](int ms) {
        if (!phases) return;
        if (ms == 500 || (ms == 0 && ++pumps == 1))
            std::fprintf(stderr, "pause %d at %.2f s\n", ms,
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    });
    core::Sys_Main::Set_Control_Factory([](const std::string&) { return nullptr; });
    core::Sys_Main main;
    main.Timer_Auto.stop();
    legacylinks::LinkState links;
    wire::ManualClock clock;
    components::CTQ710BCtrl::Options o;
    o.lockDirectory = std::filesystem::path(dir.path().toStdString()) / "locks";
    o.links = &links;
    o.clock = &clock;
    main.TQ710B1 = std::make_shared<components::CTQ710BCtrl>(o);

    terminals::Fg_Record w(main, nullptr, true);
    w.Tick_All(true);
    // Processor time too: on a shared machine the wall-clock figure moves with the load.
    const auto cpu = [] {
        rusage u{};
        ::getrusage(RUSAGE_SELF, &u);
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    const std::uint64_t statements0 = c.statementsSent();
    bench::Bench_Server::startProfile();
    const double cpuStart = cpu();
    const auto start = std::chrono::steady_clock::now();
    w.CJ_Record();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpuSeconds = cpu() - cpuStart;
    bench::Bench_Server::stopProfile();
    const std::uint64_t statements = c.statementsSent() - statements0;
    const qint64 stored = c.query("SELECT COUNT(*) AS N FROM TA_Record_Info").number("N") - kStored;
    const qint64 classified = c.query("SELECT COUNT(*) AS N FROM TA_Record_Info WHERE R_State <> 0").number("N");
    std::printf("stored %lld new punches (%lld classified) in %.2f s; column ticked: %s\n", static_cast<long long>(stored),
                static_cast<long long>(classified), seconds, w.Grid2->text(1, 1).toUtf8().constData());
    if (stored != kStaff * kPerStaff) {
        std::printf("collection failed\n");
        return 1;
    }
    std::printf("processor time %.2f s (program and simulated terminal): %.0f punches/s\n", cpuSeconds, stored / cpuSeconds);
    bench::Bench_Server::printStatements(statements, stored / 1000.0, "1,000 punches");
    server.printRoundTrip(c);
    server.printFigure("collection", stored / seconds, "punches/s");
    return 0;
}
