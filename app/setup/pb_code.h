#pragma once
// The day code of a schedule row (TA_PaiBan.PB_1 .. PB_31), one definition for every schedule
// window: above 0 a TA_Shift ID, 0 nothing scheduled, -1 rest, -2 public holiday, -5 keys day
// (the terminal's in/out keys decide the day). No other value is ever written.

#include <QHash>
#include <QString>
#include <QStringList>

namespace tessaly::db {
class Connection;
}

namespace tessaly::setup {

namespace PB_Code {
constexpr qint32 None = 0;
constexpr qint32 Rest = -1;
constexpr qint32 Holiday = -2;
constexpr qint32 Keys = -5;
} // namespace PB_Code

// "---休息---" / "---Rest---" and "---功能键---" / "---Keys---" by Language_No.
QString Rest_Text();
QString Keys_Text();

// What every schedule grid's drop-down offers: the rest text, the keys text, then the BC_Name
// of every live shift in ID order. `ids`, when given, gets each offered shift's ID by its name, so
// that a choice is written as the shift the list showed, never looked up by its name later.
QStringList PB_Code_List(db::Connection& c, QHash<QString, qint64>* ids = nullptr);

// "PB_1" .. "PB_31"; the name of a stored column is built only from a checked day number, and
// any other day throws.
QString PB_Column(int day);

} // namespace tessaly::setup
