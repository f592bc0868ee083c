#pragma once
// The database a benchmark runs on: PostgreSQL when TESSALY_PG_HOST is set (the server of the
// tests, see tests/support/db), SQLite otherwise. TESSALY_BENCH_RTT_MS (for example 0.5; unset
// or 0 for none) puts a round trip of that many milliseconds between the program and the
// server, through a Latency_Relay (tests/support/db); the benchmark's own set-up talks to the
// server directly.
//
//   Bench_Server server = Bench_Server::fromEnvironment();
//   auto database = server.create();
//   s.Cn_Main->open(server.programText(*database));
//   ...
//   server.printFigure("statistics", figure, "employee-months/s");

#include "tests/support/db/latency_relay.h"
#include "tests/support/db/test_database.h"

#include <memory>
#include <string>

namespace tessaly::bench {

class Bench_Server {
public:
    static Bench_Server fromEnvironment();

    db::Engine engine() const { return engine_; }
    bool postgres() const { return engine_ == db::Engine::Postgres; }
    double roundTripMs() const { return roundTripMs_; }

    // A throw-away database holding the tables.
    std::unique_ptr<testing::TestDatabase> create(const std::vector<db::Table>& tables = db::mainTables()) const;
    // The connection text the program opens for it: through the relay when a delay is asked.
    QString programText(const testing::TestDatabase& database);

    // The last line of a benchmark: "<topic>: N <unit>", or on PostgreSQL
    // "<topic>-pg: N <unit> at <delay> ms".
    void printFigure(const char* topic, double figure, const char* unit) const;
    // Statements the program sent, per unit of work ("per employee-month").
    static void printStatements(std::uint64_t statements, double units, const char* per);
    // Prints the round trip the program's connection sees (a few hundred empty queries): on a
    // busy machine the processes' wake-ups add to the relay's delay.
    void printRoundTrip(db::Connection& program) const;

    // With TESSALY_BENCH_PERF_CTL naming the control fifo of `perf record --control=fifo:...
    // -D -1`, the profile covers only what lies between these two calls.
    static void startProfile();
    static void stopProfile();

private:
    db::Engine engine_ = db::Engine::Sqlite;
    double roundTripMs_ = 0;
    std::shared_ptr<testing::Latency_Relay> relay_;
};

} // namespace tessaly::bench
