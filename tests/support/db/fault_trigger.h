#pragma once
// Makes the database refuse a write, on either engine, so tests can show that a window leaves
// nothing half written: a trigger that fails the statement when `when` (a condition on NEW)
// holds.
//
//   refuseWrites(c, "TA_Pub_JieRi", "INSERT", "NEW.Pub_JieRi_Date = '2024-10-02'");

#include "platform/db/connection.h"

namespace tessaly::testing {

inline void refuseWrites(db::Connection& c, const QString& table, const QString& operation, const QString& when)
{
    const QString name = QStringLiteral("refuse_%1_%2").arg(table, operation).toLower();
    if (c.engine() == db::Engine::Sqlite) {
        c.execute(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 WHEN %4 BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")
                      .arg(name, operation, table, when));
    } else {
        c.execute(QStringLiteral("CREATE FUNCTION %1_f() RETURNS trigger AS $$ BEGIN IF %2 THEN RAISE EXCEPTION "
                                 "'refused by the test'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql")
                      .arg(name, when));
        c.execute(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %1_f()")
                      .arg(name, operation, table));
    }
}

} // namespace tessaly::testing
