#pragma once
// The layout of both databases, defined once: the SQLite files, the PostgreSQL server form and
// the schema checks are all generated from these tables.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace tessaly::db {

enum class ColumnType {
    Identity, // int identity, the key
    Int,      // int, default 0
    SmallInt, // smallint, default 0
    TinyInt,  // tinyint (0..255), default 0
    NVarChar, // nvarchar(width)
    Image,    // long byte string
};

struct Column {
    QString name;
    ColumnType type = ColumnType::Int;
    int width = 0; // characters, NVarChar only
};

// A plain (non-unique) index; the schema checks do not require it, since it only costs speed.
struct Index {
    QString name;
    QStringList columns;
};

struct Table {
    QString name;
    std::vector<Column> columns;
    // Text columns carry the server's case-insensitive collation clause in the server script;
    // a few tables take the database's default instead.
    bool collatedText = true;
    std::vector<Index> indexes;

    const Column* column(const QString& name) const;
    int columnIndex(const QString& name) const; // case-insensitive, -1 when absent
};

// The 37 tables of the main database, in the order the server creation script creates them.
const std::vector<Table>& mainTables();
// The 4 tables of the settings database "Connect_Data.mdb".
const std::vector<Table>& settingsTables();
const Table* findTable(const std::vector<Table>& tables, const QString& name);

enum class Engine { Sqlite, Postgres };

QString sqliteCreateTable(const Table& table);
QString postgresCreateTable(const Table& table);
// The tables, then their indexes.
QStringList createStatements(Engine engine, const std::vector<Table>& tables);
// "CREATE INDEX IF NOT EXISTS ..." of one table's indexes (the same text on both engines).
QStringList createIndexStatements(const Table& table);

// Name of the check constraint that limits a text column to its width or an integer column to
// its range.
QString widthConstraintName(const Table& table, const Column& column);
QString rangeConstraintName(const Table& table, const Column& column);

// How the operator knows a column: the caption of the box a window lets him type it into, as a
// phrase that follows "The" in English ("部门名称" / "department name"); the empty text for a
// column only the program writes. The program installs it; the layer knows no captions.
using ColumnCaption = std::function<QString(const QString& table, const QString& column, bool chinese)>;
void setColumnCaptions(ColumnCaption captions);

// The operator's text for a broken width or range check, in the message language (write_lock.h):
// "部门名称最多 30 个字符。" / "The department name may hold at most 30 characters."; a column
// without a caption gets a text that names neither table nor column. Empty for any other name.
QString describeConstraint(const QString& constraintName);

} // namespace tessaly::db
