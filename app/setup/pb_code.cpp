/*
 * Supplies the texts a schedule grid offers for a day, with the shift IDs behind them, and the
 * column name a day is stored in.
 */
#include "app/setup/pb_code.h"
#include "app/core/state.h"
#include "platform/db/connection.h"

#include <stdexcept>

namespace tessaly::setup {

QString Rest_Text()
{
    return core::state().Language_No == 0 ? QString::fromUtf8("---休息---") : QStringLiteral("---Rest---");
}

QString Keys_Text()
{
    return core::state().Language_No == 0 ? QString::fromUtf8("---功能键---") : QStringLiteral("---Keys---");
}

QStringList PB_Code_List(db::Connection& c, QHash<QString, qint64>* ids)
{
    QStringList list{Rest_Text(), Keys_Text()};
    if (ids) ids->clear();
    const db::Recordset rs = c.query(QStringLiteral("SELECT ID, BC_Name FROM TA_Shift WHERE Be_Del = 0 ORDER BY ID"));
    for (int r = 0; r < rs.recordCount(); ++r) {
        list << rs.row(r).at(1).toString();
        // insert replaces, so of two live shifts with one name the list shows both but the hash
        // keeps the higher ID.
        if (ids) ids->insert(list.back(), rs.row(r).at(0).toLongLong());
    }
    return list;
}

QString PB_Column(int day)
{
    if (day < 1 || day > 31) throw std::out_of_range("schedule day outside 1..31");
    return QStringLiteral("PB_%1").arg(day);
}

} // namespace tessaly::setup
