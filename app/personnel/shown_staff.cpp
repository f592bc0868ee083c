#include "app/personnel/shown_staff.h"
#include "platform/db/bulk_write.h"
#include "platform/db/loaded_row.h"

#include <QHash>

namespace tessaly::personnel {

void Check_Shown_Staff(db::Connection& c, const std::vector<Picked_Staff>& shown)
{
    if (shown.empty()) return;
    std::vector<qint64> keys;
    keys.reserve(shown.size());
    for (const Picked_Staff& p : shown) keys.push_back(p.id);
    // Each as the picker's grid shows it: a null as the empty text, the staff number in decimal.
    QHash<qint64, QStringList> now;
    db::runForKeys(c,
                   QStringLiteral("SELECT ID, Per_Name, Per_Code, Dept_Name FROM HR_Personnel WHERE Be_Power = 0 AND ID IN (%1)"),
                   {}, keys, 1024, [&](const db::RowReader& r) {
                       QStringList texts;
                       for (int col = 1; col <= 3; ++col) texts << (r.isNull(col) ? QString() : r.text(col));
                       if (!r.isNull(2)) texts[1] = QString::number(r.integer(2));
                       now.insert(r.integer(0), texts);
                   });
    for (const Picked_Staff& p : shown) {
        const auto it = now.constFind(p.id);
        // Byte for byte: a change of case is a change the operator did not see.
        if (it == now.constEnd() || *it != QStringList{p.name, p.code, p.dept}) db::throwChanged();
    }
}

} // namespace tessaly::personnel
