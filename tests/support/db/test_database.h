#pragma once
// Throw-away databases for tests, on SQLite (a temporary file) or on the local PostgreSQL
// server (a database of its own, created in the C collation and dropped afterwards).

#include "platform/db/connection.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace tessaly::testing {

// Settings of the local test server, from TESSALY_PG_HOST/PORT/USER/PASSWORD.
struct PgServer {
    QString host, user, password;
    int port = 5432;
    static PgServer fromEnvironment();
    // "Provider=SQLOLEDB.1;..." text for a database on this server, user and password form.
    QString connectionText(const QString& database) const;
};

class TestDatabase {
public:
    // Creates an empty database holding `tables` (the main tables when omitted).
    static std::unique_ptr<TestDatabase> create(db::Engine engine,
                                                const std::vector<db::Table>& tables = db::mainTables());
    // The same on a server of the test's own (private_server.h) rather than the shared one.
    static std::unique_ptr<TestDatabase> createOn(const PgServer& server,
                                                  const std::vector<db::Table>& tables = db::mainTables());
    // Creates an empty database with no tables.
    static std::unique_ptr<TestDatabase> createEmpty(db::Engine engine);
    // A new database holding what `source` holds now, far quicker than building it again (on the
    // server a copy of the database as a template). `source` must have no transaction open.
    static std::unique_ptr<TestDatabase> copyOf(TestDatabase& source);
    ~TestDatabase();

    db::Engine engine() const { return engine_; }
    // The provider connection text the program would use for this database.
    const QString& connectionText() const { return text_; }
    // An open connection to it.
    db::Connection& conn() { return *conn_; }
    // The SQLite file, or the PostgreSQL database name.
    const QString& location() const { return location_; }

private:
    TestDatabase() = default;
    static std::unique_ptr<TestDatabase> createEmpty(db::Engine engine, const PgServer& server);
    db::Engine engine_ = db::Engine::Sqlite;
    PgServer server_; // where a PostgreSQL database lives, so that it is dropped there
    QString text_;
    QString location_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<db::Connection> conn_;
};

// Drops a server database once no session of ours uses it. The server's maintenance workers, which
// a non-superuser cannot terminate, are waited for by a plain drop; FORCE is the last resort.
void dropServerDatabase(db::Connection& admin, const QString& quotedName);
// Drops "Main_Data", the database the server-creation window makes on the local server as the
// operating-system user. The tests that make it run one at a time.
void dropLocalMainData();

// Damages an SQLite file as a failing disk would: bytes from `from` to the end of page `page`
// (from 1) become garbage. Page 1 from byte 100 holds the list of tables; a table's own pages
// are found with sqliteRootPage. No connection may have the file open.
void damageSqlitePage(const QString& file, qint64 page, int from = 0);
// The first page of a table (its root) in an SQLite file.
qint64 sqliteRootPage(const QString& file, const QString& table);

// For INSTANTIATE_TEST_SUITE_P over both engines.
std::string engineName(const ::testing::TestParamInfo<db::Engine>& info);

} // namespace tessaly::testing
