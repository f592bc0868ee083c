#pragma once
// Reads the provider connection texts the program builds ("PROVIDER=Microsoft.Jet.OLEDB.4.0;..."
// and "Provider=SQLOLEDB.1;...") into the settings the drivers need.

#include <QString>

namespace tessaly::db {

enum class Provider { Jet, SqlOleDb };

struct ConnectionSettings {
    Provider provider = Provider::Jet;
    QString file;          // Jet: the database file
    QString jetPassword;   // Jet: kept as a setting; SQLite files have no password
    QString host;          // SqlOleDb: empty means the local socket
    int port = 0;          // 0 = driver default
    QString database;      // SqlOleDb: Initial Catalog, case kept
    QString user;
    QString password;
    bool integratedSecurity = false; // log in as the operating-system user
};

// Throws DbError with a readable description for an empty text, an unknown provider, a
// duplicated attribute or a malformed attribute.
ConnectionSettings parseConnectionText(const QString& text);

// Quotes a value for a connection text when it holds ';', quotes or surrounding blanks, so
// that it stays one value ("a;b" -> "\"a;b\"", embedded quotes doubled).
QString quoteConnectionValue(const QString& value);

} // namespace tessaly::db
