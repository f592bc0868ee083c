#pragma once
// The four settings of the installation. They live in "Install.ini" in the program's folder, a
// file only its owner may read or write (mode 0600); the program reads it and never writes it.
// A missing file or key gives the default.
//
//   [Install]
//   Settings_DB_Password=brisklane
//   Main_DB_Password=copperfield
//   Init_System_Password=907815
//   Initial_Admin_Password=
//
// Values run from after the '=' to the end of the line with surrounding blanks removed; lines
// starting with '#' or ';' and section lines are ignored.

#include <QByteArray>
#include <QString>

namespace tessaly::core {

inline const QString kInstallFileName = QStringLiteral("Install.ini");

struct Install_Settings {
    QString Settings_DB_Password = QStringLiteral("brisklane"); // settings database password
    QString Main_DB_Password = QStringLiteral("copperfield");   // password of an "access" main database
    QString Init_System_Password = QStringLiteral("907815");    // asked by Initialize System
    QString Initial_Admin_Password;                              // password of the seeded "Admin"
};

// Reads appDir + "Install.ini". Throws AppError when the file exists but can be read or
// written by anyone but its owner, cannot be read, or holds an unknown key or a line without '='.
Install_Settings Read_Install_Settings(const QString& appDir);
// The settings in the file's bytes; path only names the file in the errors it throws.
Install_Settings Parse_Install_Settings(QByteArray bytes, const QString& path);

// The settings the program runs with (read at start-up; defaults before that).
const Install_Settings& installSettings();
void setInstallSettings(const Install_Settings& settings);

} // namespace tessaly::core
