#pragma once
// The stand-in for the provider connections and record sets the program works with: one
// connection per database, static client-side record sets, bound parameters only.

#include "connection_text.h"
#include "db_error.h"
#include "schema.h"
#include "write_lock.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <functional>
#include <thread>
#include <vector>

namespace tessaly::db {

// All rows of a query, read into memory when the query ran; the statement is finished by then.
// Fields are found by position or by name, ignoring case.
class Recordset {
public:
    Recordset() = default;
    Recordset(QStringList fieldNames, std::vector<std::vector<QVariant>> rows);

    int recordCount() const { return static_cast<int>(rows_.size()); }
    int fieldCount() const { return static_cast<int>(names_.size()); }
    QString fieldName(int index) const { return names_.value(index); }
    int fieldIndex(const QString& name) const; // -1 when absent

    bool eof() const { return pos_ >= recordCount(); }
    bool bof() const { return pos_ < 0 || recordCount() == 0; }
    bool isEmpty() const { return rows_.empty(); }
    int position() const { return pos_; } // 0-based current row
    void moveFirst() { pos_ = 0; }
    void moveNext() { if (pos_ < recordCount()) ++pos_; }
    void movePrevious() { if (pos_ >= 0) --pos_; }
    void moveLast() { pos_ = recordCount() - 1; }
    void moveTo(int row) { pos_ = row; }

    // The current row's field; throws DbError at EOF/BOF or for an unknown field.
    QVariant value(int index) const;
    QVariant value(const QString& name) const;
    // The field as text; a null reads as the empty text.
    QString text(const QString& name) const;
    // The field as a number; a null reads as 0; throws when the value is not a number.
    qint64 number(const QString& name) const;
    bool isNull(const QString& name) const { return value(name).isNull(); }

    // Direct access for fills that walk every row.
    const std::vector<QVariant>& row(int r) const { return rows_.at(static_cast<size_t>(r)); }
    const QStringList& fieldNames() const { return names_; }

private:
    const QVariant& current(int index) const;
    QStringList names_;
    QHash<QString, int> index_; // lower-case name -> position (first wins)
    std::vector<std::vector<QVariant>> rows_;
    int pos_ = 0;
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the database the connection text names; throws DbError with a readable text.
    // A Jet text opens an existing SQLite file read-write and never creates it. A server
    // connection keeps TCP keep-alives, a time-out for unacknowledged data and a lock wait limit
    // (waitLimits()).
    void open(const QString& connectionText);
    void close();
    // Closes and opens again from the text of the last open.
    void reopen();
    // Open, or a server connection that was lost and is made again by the next statement.
    bool isOpen() const;
    const QString& connectionText() const { return text_; }
    // The SQLite file, or the server database's name, as messages name it.
    const QString& location() const { return where_; }
    Engine engine() const { return engine_; }

    // Runs a query with '?' placeholders bound to params, in order.
    Recordset query(const QString& sql, const QVariantList& params = {});
    // Runs a statement; returns the number of rows it changed.
    int execute(const QString& sql, const QVariantList& params = {});

    // A transaction of its own; on SQLite it takes the file's write lock at once (BEGIN
    // IMMEDIATE), so a write after a read never fails for a lock another station took meanwhile.
    void beginTransaction();
    // A transaction holding the database-wide lock of its kind (write_lock.h): waits for another
    // station's write of that kind to end, calling notice while it waits, up to the time-out of
    // waitLimits(); then throws a busy DbError and no transaction is running. A database this
    // connection may not write (an SQLite file opened read-only, a read-only server) is refused
    // at once with its read-only text, before any wait, so no work is done for a write that
    // cannot be stored. With Reads::OneSnapshot every statement of it reads the state the
    // database had once the locks were held (write_lock.h).
    void beginLockedTransaction(WriteLock kind, const WaitNotice& notice = {}, Reads reads = Reads::Committed);
    // The same, holding every kind listed (taken in ascending order, so two such waits never hold
    // each other up).
    void beginLockedTransaction(WriteLocks kinds, const WaitNotice& notice = {}, Reads reads = Reads::Committed);
    // On a server whose answer to the COMMIT was lost (the connection broke, or the answer watch
    // gave the session up), the outcome is looked up on a new session before anything is said:
    // stored, it returns as a commit does; not stored, the lost-connection error; still held by
    // the old session, or not to be found out now, the lost-connection error saying so
    // (Lost_Work). The transaction's server ID that this takes rides with its first statement.
    void commit();
    void rollback();
    bool inTransaction() const { return inTransaction_; }

    // A server connection breaks (a restart, a terminated session, a dead path, a server that
    // stopped answering): the call under way fails with the lost-connection error (DbFault::Lost).
    // Inside a transaction every later statement, and its commit, fails the same way without
    // being sent, until the transaction is rolled back (Transaction's destructor); the next
    // statement or transaction after that opens the connection again from its text. A connection
    // the server closed while nothing was running is opened again before the next statement.
    // A session the answer watch gave up may live on in the server, holding its locks: the process
    // remembers it, and the next opening of a connection with the same text ends it (the server's
    // process, found by its number and the session's own application name) and waits a moment
    // for it to go. One the server cannot end (a stopped process) is remembered further, and a
    // locked write that finds its lock held by it says so (ownSessionText) instead of waiting.
    // A session of this computer whose program no longer runs (session_name.h) is this
    // station's own as well: a locked write, or a statement that waits for a row, that finds it
    // holding what it waits for ends it and goes on; another station holding it is named in the
    // wait and in the busy texts.
    bool lost() const { return lost_.load(std::memory_order_acquire); }
    // Counts the openings: when it changes, what the server held for the earlier session
    // (statements prepared there) is gone.
    std::uint64_t session() const { return session_; }

    // The driver-level database, for the few callers that need it (schema checks).
    QSqlDatabase database() const;
    // The error to throw for a failed driver call on this connection: a lost server connection is
    // marked and told as lost; a busy, damaged, full or read-only database is described as such,
    // naming the file or server database.
    DbError failure(const QSqlError& error) const;
    // The same for a server's SQLSTATE and words, the connection being good: a statement that
    // waited past its lock time-out (55P03) names who held what it waited for where the server
    // could tell (looked up from a session of its own while the statement waited).
    DbError serverFailure(const QString& sqlState, const QString& words) const;
    // The error for a failed libpq call on this connection's handle (PGconn*, PGresult*, which
    // may be null): a lost connection, or serverFailure of the server's SQLSTATE and words.
    DbError resultFailure(void* pgConn, const void* pgResult) const;
    // The engine's own handle (sqlite3* or PGconn*) while open, else null: the bulk writes of
    // bulk_write.h bind and run through it, also on a thread that lends the connection.
    void* engineHandle() const { return handle_; }
    // The handle for a statement about to run through it: as for the layer's own statements, a
    // server connection lost outside a transaction is opened again first (only on the thread
    // that opened it); inside one, or on a thread it is lent to, the lost-connection error is
    // thrown. Throws DbError when the connection is not open.
    void* statementHandle();
    // The error for an engine call through statementHandle() that found the server connection
    // broken (libpq: CONNECTION_BAD): marks the connection lost.
    DbError connectionLost() const;

    // Statements sent through this connection (on a server each is a round trip). SQLite reports
    // every statement it runs; on a server the layer counts its queries, executions,
    // transaction control and what the bulk writes report (a QSqlQuery run on database()
    // directly goes uncounted there).
    std::uint64_t statementsSent() const { return statements_.load(std::memory_order_relaxed); }
    void countStatements(std::uint64_t n = 1) { statements_.fetch_add(n, std::memory_order_relaxed); }

    // Who holds a lock or a row, looked up while a call waits for it.
    struct Holder_Look;
    struct Look_Target;

private:
    friend class Server_Wait;
    void countOnServer()
    {
        if (engine_ == Engine::Postgres) countStatements();
    }
    // Before a statement: reconnects a lost server connection where that is allowed (above),
    // else throws; throws when the connection is not open.
    void ready();
    bool closedWhileIdle() const;
    void reconnect();
    // Ends the driver's connection (rolling back a transaction the server still holds) and
    // forgets what belonged to it.
    void shut();
    DbError notOpen() const;
    void refuseReadOnly() const;
    void beginSqliteImmediate(const WaitNotice& notice, bool locked);
    enum class Hold { Transaction, Session };
    void takeAdvisoryLocks(std::vector<WriteLock> kinds, const WaitNotice& notice, Hold hold);
    void beginOneSnapshot(const std::vector<WriteLock>& kinds, const WaitNotice& notice);
    void releaseSessionLocks();
    // Ends the sessions this process gave up on the same connection text, once this one is open.
    void endAbandonedSessions();
    // After a commit whose answer was lost: connects again and asks the server how the
    // transaction `xid` ended; returns when it was stored, else throws the lost-connection error
    // that says what became of it.
    void lookUpCommit(qint64 xid);
    void run(QSqlQuery& q, const QString& sql, const QVariantList& params) const;
    // The prepared statement for a text with values, kept for the next call of the same text:
    // runs of thousands of look-ups and inserts would otherwise prepare each one anew.
    QSqlQuery& prepared(const QString& sql);
    void runPrepared(QSqlQuery& q, const QVariantList& params) const;
    void dropPrepared();

    struct Prepared {
        QString sql;
        std::unique_ptr<QSqlQuery> query;
        quint64 lastUse = 0;
    };
    std::vector<Prepared> prepared_;
    quint64 useCounter_ = 0;
    QString name_;
    QString text_;
    QString where_; // the file, or the server database, as messages name it
    QString server_; // the server as messages name it
    QString openFailure_; // the driver's words for the last failed open
    QString sessionName_; // the server session's application name, unique to this opening
    qint64 backendPid_ = 0; // the server process of the session
    qint64 xid_ = 0; // the server's ID of the transaction under way, once known
    std::shared_ptr<const Look_Target> lookTarget_; // how a side session reaches the server
    mutable std::shared_ptr<Holder_Look> look_; // of the last call that waited for the server
    Engine engine_ = Engine::Sqlite;
    bool inTransaction_ = false;
    void* handle_ = nullptr;
    std::uint64_t session_ = 0;
    std::thread::id owner_; // the thread that opened it
    mutable std::atomic<bool> lost_{false};
    // Set when the answer watch shut the connection: the server did not answer within that time.
    mutable std::atomic<long long> unansweredMs_{0};
    std::atomic<std::uint64_t> statements_{0};
};

// Held around every call that waits for a server's answer (the layer's statements, transaction
// control and the bulk writes): past waitLimits().answer a watch thread shuts the connection's
// socket down, so that the blocked engine call returns, and the connection is reported lost.
// It catches what TCP keep-alives cannot: a server process that stopped answering while its
// machine still acknowledges, and a path that stops passing bytes on without a reset. A call
// that waits past a quarter of the lock wait (1 s at most) has a side session look at who
// blocks it (Connection::serverFailure); one of this station's own left behind is ended then.
// Nothing on SQLite.
class Server_Wait {
public:
    explicit Server_Wait(const Connection& c);
    ~Server_Wait();
    Server_Wait(const Server_Wait&) = delete;
    Server_Wait& operator=(const Server_Wait&) = delete;

private:
    std::uint64_t id_ = 0;
};

// Rolls back on scope exit unless commit() was called.
class Transaction {
public:
    explicit Transaction(Connection& c) : c_(c) { c_.beginTransaction(); }
    // Holds the database-wide lock of `kind` until it ends (Connection::beginLockedTransaction).
    Transaction(Connection& c, WriteLock kind, const WaitNotice& notice = {}, Reads reads = Reads::Committed) : c_(c)
    {
        c_.beginLockedTransaction(kind, notice, reads);
    }
    Transaction(Connection& c, WriteLocks kinds, const WaitNotice& notice = {}, Reads reads = Reads::Committed) : c_(c)
    {
        c_.beginLockedTransaction(kinds, notice, reads);
    }
    ~Transaction();
    void commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Connection& c_;
    bool done_ = false;
};

// A LIKE pattern that finds `text` anywhere, with %, _ and the escape character taken
// literally. Use with "LIKE ? ESCAPE '\'".
QString likeContains(const QString& text);
QString likeEscape(const QString& text);

// Creates a new SQLite database file (mode 0600) holding the given tables. Refuses to touch an
// existing file.
void createSqliteFile(const QString& path, const std::vector<Table>& tables);
// Creates the given tables in an open connection, in one transaction.
void createTables(Connection& c, const std::vector<Table>& tables);

// Whether the database holds the table (its own definition's name, any case).
bool tableExists(Connection& c, const QString& table);

// Creates the table's indexes that the database lacks. An index already there is left alone
// without touching the table: on the server even CREATE INDEX IF NOT EXISTS waits for every
// open write on the table, and another station's collection may hold one for long. A missing
// index is created with a short lock wait; a failure throws DbError.
void createMissingIndexes(Connection& c, const Table& table);

// Lists the differences between the tables in the database and the definition: missing tables,
// missing, extra or misplaced columns, wrong types. Empty when they agree.
QStringList checkSchema(Connection& c, const std::vector<Table>& tables);

} // namespace tessaly::db
