// Statement round trips through the database layer: bound inserts and key look-ups of punch
// rows inside one transaction, the pattern of collection, import and schedule generation.

#include "platform/db/connection.h"
#include "tests/support/db/test_database.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace tessaly;

namespace {

// Times a key look-up followed by an insert for each row against a fresh test database and returns
// statements per second. main calls it for PostgreSQL with a quarter of the rows when
// TESSALY_PG_HOST is set, and then for SQLite. The clock starts once the database exists, so
// creating it is not counted, while the commit is.
double run(db::Engine engine, int rows)
{
    auto database = tessaly::testing::TestDatabase::create(engine);
    db::Connection& c = database->conn();
    QElapsedTimer t;
    t.start();
    db::Transaction tx(c);
    for (int k = 0; k < rows; ++k) {
        const QString when = QStringLiteral("2024-01-%1 08:%2:00").arg(1 + k % 28, 2, 10, QLatin1Char('0')).arg(k % 60, 2, 10, QLatin1Char('0'));
        if (c.query(QStringLiteral("SELECT ID FROM TA_Record_Info WHERE Per_Code = ? AND Date_Time = ?"), {k % 1000, when}).isEmpty())
            c.execute(QStringLiteral("INSERT INTO TA_Record_Info (Per_Code, Per_ID, Date_Time, Mach_Name, In_Out) VALUES (?, ?, ?, ?, ?)"),
                      {k % 1000, k % 1000, when, 1, 0});
    }
    tx.commit();
    // Two statements a row holds because no key repeats: the pair recurs only after 21,000 rows,
    // the least common multiple of 1000, 28 and 60.
    return 2.0 * rows / (t.nsecsElapsed() / 1e9);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    constexpr int kRows = 20000;
    if (!qEnvironmentVariableIsEmpty("TESSALY_PG_HOST")) {
        try {
            std::printf("postgres: %.0f statements/s\n", run(db::Engine::Postgres, kRows / 4));
        } catch (const std::exception& e) {
            // An unreachable server is reported and the SQLite run still follows.
            std::printf("postgres: not reached (%s)\n", e.what());
        }
    }
    std::printf("db: %.0f statements/s\n", run(db::Engine::Sqlite, kRows));
    return 0;
}
