/*
 * Creates databases for tests on either engine and removes them with the object that owns them.
 * The public makers lead to the private createEmpty or to copyOf, which choose a location, build
 * the connection text from it and open conn_ last. PostgreSQL databases are created and dropped
 * over a short-lived connection to the "postgres" database, since a session cannot drop the
 * database it is in. The free functions at the end drop databases by name, and find and damage
 * pages of SQLite files.
 */
#include "test_database.h"

#include <QFile>

#include <atomic>
#include <stdexcept>
#include <unistd.h>

namespace tessaly::testing {

namespace {
// Together with the process id it keeps names apart: process 4711 makes tessaly_t_4711_0, then
// tessaly_t_4711_1. Being atomic, it gives no number twice, even across threads.
std::atomic<int> counter{0};

// An empty variable counts as unset and gives the fallback.
QString env(const char* name, const char* fallback)
{
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? QString::fromLatin1(fallback) : QString::fromLocal8Bit(v);
}
} // namespace

PgServer PgServer::fromEnvironment()
{
    PgServer s;
    s.host = env("TESSALY_PG_HOST", "127.0.0.1");
    s.port = env("TESSALY_PG_PORT", "5432").toInt();
    s.user = env("TESSALY_PG_USER", "tessaly_test");
    s.password = env("TESSALY_PG_PASSWORD", "tessaly_test");
    return s;
}

QString PgServer::connectionText(const QString& database) const
{
    return QStringLiteral("Provider=SQLOLEDB.1;Password=%1;Persist Security Info=True;User ID=%2;"
                          "Initial Catalog=%3;Data Source=%4,%5")
        .arg(db::quoteConnectionValue(password), db::quoteConnectionValue(user), database, host)
        .arg(port);
}

std::unique_ptr<TestDatabase> TestDatabase::createEmpty(db::Engine engine)
{
    // The environment is read at each call, so a Server_Environment alive at that moment decides
    // where the database goes. SQLite makes no use of the server settings.
    return createEmpty(engine, engine == db::Engine::Postgres ? PgServer::fromEnvironment() : PgServer());
}

std::unique_ptr<TestDatabase> TestDatabase::createOn(const PgServer& server, const std::vector<db::Table>& tables)
{
    auto t = createEmpty(db::Engine::Postgres, server);
    db::createTables(t->conn(), tables);
    return t;
}

std::unique_ptr<TestDatabase> TestDatabase::createEmpty(db::Engine engine, const PgServer& server)
{
    // The constructor is private, which std::make_unique could not call.
    std::unique_ptr<TestDatabase> t(new TestDatabase);
    // engine_, server_ and location_ are set before the database exists, so if a later step
    // throws, the destructor of t knows what to drop and where.
    t->engine_ = engine;
    t->server_ = server;
    t->conn_ = std::make_unique<db::Connection>();
    if (engine == db::Engine::Sqlite) {
        t->dir_ = std::make_unique<QTemporaryDir>();
        t->location_ = t->dir_->filePath(QStringLiteral("Main_Data.mdb"));
        db::createSqliteFile(t->location_, {});
        t->text_ = QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Jet OLEDB:Database Password=x;")
                       .arg(db::quoteConnectionValue(t->location_));
    } else {
        t->location_ = QStringLiteral("tessaly_t_%1_%2").arg(getpid()).arg(counter.fetch_add(1));
        db::Connection admin;
        admin.open(server.connectionText(QStringLiteral("postgres")));
        admin.execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(t->location_));
        // C collation: date and time texts compare in byte order.
        admin.execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' "
                                     "LC_COLLATE 'C' LC_CTYPE 'C'")
                          .arg(t->location_));
        t->text_ = server.connectionText(t->location_);
    }
    t->conn_->open(t->text_);
    return t;
}

std::unique_ptr<TestDatabase> TestDatabase::copyOf(TestDatabase& source)
{
    std::unique_ptr<TestDatabase> t(new TestDatabase);
    t->engine_ = source.engine_;
    t->server_ = source.server_;
    t->conn_ = std::make_unique<db::Connection>();
    if (t->engine_ == db::Engine::Sqlite) {
        t->dir_ = std::make_unique<QTemporaryDir>();
        t->location_ = t->dir_->filePath(QStringLiteral("Main_Data.mdb"));
        // VACUUM INTO fails inside a transaction and needs a target that is missing or empty,
        // which the new folder ensures. It rebuilds the file, so a table's root page may differ
        // from the source's.
        source.conn().execute(QStringLiteral("VACUUM INTO ?"), {t->location_});
        t->text_ = QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Jet OLEDB:Database Password=x;")
                       .arg(db::quoteConnectionValue(t->location_));
    } else {
        t->location_ = QStringLiteral("tessaly_t_%1_%2").arg(getpid()).arg(counter.fetch_add(1));
        // A template may have no other session; the server's own workers leave it soon.
        source.conn_->close();
        db::Connection admin;
        admin.open(t->server_.connectionText(QStringLiteral("postgres")));
        // A process of the same number that ended without its clean-up may have left the name.
        admin.execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(t->location_));
        // Each failure but the last is followed by a wait of 0.1 seconds: attempts 0 to 20 make 21
        // tries over about two seconds, then the error goes to the caller.
        for (int attempt = 0;; ++attempt) {
            try {
                // Encoding and collation come with the template. The names need no quotes, being
                // made of small letters, digits and underscores.
                admin.execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(t->location_, source.location_));
                break;
            } catch (const db::DbError&) {
                if (attempt == 20) throw;
                ::usleep(100000);
            }
        }
        // The same Connection object is opened again, so references from source.conn() stay good,
        // but the session is new: temporary tables and session settings are gone.
        source.conn_->open(source.text_);
        t->text_ = t->server_.connectionText(t->location_);
    }
    t->conn_->open(t->text_);
    return t;
}

std::unique_ptr<TestDatabase> TestDatabase::create(db::Engine engine, const std::vector<db::Table>& tables)
{
    auto t = createEmpty(engine);
    db::createTables(t->conn(), tables);
    return t;
}

TestDatabase::~TestDatabase()
{
    // Closed first, so that this object's own session does not hold the database. FORCE then ends
    // sessions a test left open. An SQLite file goes with dir_, after this body.
    if (conn_) conn_->close();
    if (engine_ == db::Engine::Postgres && !location_.isEmpty()) {
        try {
            db::Connection admin;
            admin.open(server_.connectionText(QStringLiteral("postgres")));
            admin.execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(location_));
        } catch (...) {
            // A database left behind is dropped by the next process that takes its name.
        }
    }
}

void dropServerDatabase(db::Connection& admin, const QString& quotedName)
{
    // Five plain tries, each followed by a second's pause when it fails, come before FORCE; an
    // error of that last drop reaches the caller. The name goes into the statement as it is, so
    // the caller quotes it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        try {
            admin.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + quotedName);
            return;
        } catch (const db::DbError&) {
            ::sleep(1);
        }
    }
    admin.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + quotedName + QStringLiteral(" WITH (FORCE)"));
}

void dropLocalMainData()
{
    db::Connection admin;
    admin.open(QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;"
                              "Initial Catalog=postgres;Data Source=(local)"));
    // Without the quotes PostgreSQL would fold the name to main_data, another database.
    dropServerDatabase(admin, QStringLiteral("\"Main_Data\""));
}

std::string engineName(const ::testing::TestParamInfo<db::Engine>& info)
{
    return info.param == db::Engine::Sqlite ? "Sqlite" : "Postgres";
}

namespace {
QString jetText(const QString& file)
{
    return "PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + db::quoteConnectionValue(file) + ";";
}
} // namespace

qint64 sqliteRootPage(const QString& file, const QString& table)
{
    db::Connection c;
    c.open(jetText(file));
    // Indexes have root pages of their own, hence the type condition. The name is compared with
    // regard to case.
    const db::Recordset rs = c.query("SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = ?", {table});
    if (rs.isEmpty()) throw std::runtime_error("no such table");
    return rs.row(0).at(0).toLongLong();
}

void damageSqlitePage(const QString& file, qint64 page, int from)
{
    qint64 size = 0;
    {
        // The block ends the connection before the file is written behind SQLite's back.
        db::Connection c;
        c.open(jetText(file));
        size = c.query("PRAGMA page_size").row(0).at(0).toLongLong();
    }
    QFile f(file);
    // Pages count from 1: with pages of 4096 bytes, page 3 from byte 100 starts at 2 * 4096 + 100
    // = 8292, and 3996 bytes are overwritten, up to the page's end. `from` must lie within the
    // page.
    if (!f.open(QIODevice::ReadWrite) || !f.seek((page - 1) * size + from))
        throw std::runtime_error("cannot damage the file");
    f.write(QByteArray(static_cast<int>(size - from), '\xA5'));
}

} // namespace tessaly::testing
