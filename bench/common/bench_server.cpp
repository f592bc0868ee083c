/*
 * Chooses the benchmark's database engine and delay from the environment, then hands out
 * connection texts and prints the measurements. The set-up connects directly through the created
 * database, while programText may send the measured program through a relay. That relay belongs to
 * the Bench_Server and its copies, so one of them has to live as long as the program's connection.
 */
#include "bench/common/bench_server.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace tessaly::bench {

Bench_Server Bench_Server::fromEnvironment()
{
    Bench_Server s;
    s.engine_ = qEnvironmentVariableIsEmpty("TESSALY_PG_HOST") ? db::Engine::Sqlite : db::Engine::Postgres;
    const QByteArray rtt = qgetenv("TESSALY_BENCH_RTT_MS");
    if (!rtt.isEmpty()) {
        bool ok = false;
        s.roundTripMs_ = rtt.toDouble(&ok);
        // Text such as "abc" or "-1" stops the benchmark here, before a figure could be printed
        // under a wrong delay.
        if (!ok || s.roundTripMs_ < 0 || s.roundTripMs_ > 1000)
            throw std::invalid_argument("TESSALY_BENCH_RTT_MS must be a number of milliseconds from 0 to 1000");
    }
    return s;
}

std::unique_ptr<testing::TestDatabase> Bench_Server::create(const std::vector<db::Table>& tables) const
{
    return testing::TestDatabase::create(engine_, tables);
}

QString Bench_Server::programText(const testing::TestDatabase& database)
{
    if (!postgres() || roundTripMs_ <= 0) return database.connectionText();
    testing::PgServer server = testing::PgServer::fromEnvironment();
    // Created on the first call that needs it; later calls reuse the same relay and port.
    if (!relay_) relay_ = std::make_shared<testing::Latency_Relay>(server.host.toStdString(), server.port, roundTripMs_);
    // Only host and port are replaced, so the other server settings stay as the environment gave
    // them.
    server.host = QStringLiteral("127.0.0.1");
    server.port = relay_->port();
    return server.connectionText(database.location());
}

void Bench_Server::printFigure(const char* topic, double figure, const char* unit) const
{
    if (postgres())
        std::printf("%s-pg: %.0f %s at %g ms\n", topic, figure, unit, roundTripMs_);
    else
        std::printf("%s: %.0f %s\n", topic, figure, unit);
    std::fflush(stdout);
}

void Bench_Server::printStatements(std::uint64_t statements, double units, const char* per)
{
    // Zero units print 0.00 instead of dividing by zero; 250 statements over 100 units print 2.50.
    std::printf("statements sent: %llu, %.2f per %s\n", static_cast<unsigned long long>(statements),
                units > 0 ? double(statements) / units : 0.0, per);
}

void Bench_Server::printRoundTrip(db::Connection& program) const
{
    if (!postgres()) return;
    constexpr int kQueries = 200;
    const auto start = std::chrono::steady_clock::now();
    // The queries run one after another, so 200 of them taking 100 ms in total mean 0.5 ms each.
    for (int k = 0; k < kQueries; ++k) program.query(QStringLiteral("SELECT 1"));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kQueries;
    std::printf("round trip to the server: %.3f ms measured (%g ms asked)\n", ms, roundTripMs_);
}

namespace {
void profileControl(const char* command)
{
    const QByteArray fifo = qgetenv("TESSALY_BENCH_PERF_CTL");
    if (fifo.isEmpty()) return;
    // Opening a fifo for writing blocks until a reader has it open.
    const int fd = ::open(fifo.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    // A failed write is ignored, so profiling trouble does not end the benchmark.
    if (::write(fd, command, std::strlen(command)) < 0) {
    }
    ::close(fd);
}
} // namespace

void Bench_Server::startProfile() { profileControl("enable"); }
void Bench_Server::stopProfile() { profileControl("disable"); }

} // namespace tessaly::bench
