#pragma once
// Fixtures of the record-window tests: the personnel fixture (database on either engine,
// scripted prompts, logged-in operator) with two departments and three employees, a fixed
// clock, and helpers to tick staff, read grids and make statements fail halfway.

#include "../personnel/personnel_test_support.h"
#include "app/core/state.h"
#include "app/records/record_frame.h"
#include "tessaly/grid/flex_grid.h"

#include <QApplication>
#include <QLocale>

namespace tessaly::testing {

class RecordsTest : public PersonnelTest {
protected:
    void SetUp() override
    {
        PersonnelTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); // short date dd/MM/yyyy
        core::setNowForTests([] { return QDateTime(QDate(2024, 1, 5), QTime(9, 30, 0)); });
        dept("Head", 1);
        dept("Works", 2);
        ann = staff("Ann", 1234, "Head");
        bob = staff("Bob", 77, "Works");
        cid = staff("Cid", 5, "Works");
    }
    void TearDown() override
    {
        core::setNowForTests({});
        QLocale::setDefault(QLocale::system());
        PersonnelTest::TearDown();
    }

    // Ticks the named employees in the window's staff grid (the others unticked).
    static void tick(records::Record_Window& w, const QStringList& names)
    {
        for (int r = 1; r < w.Grid1->rows(); ++r)
            w.Grid1->setText(r, 2, names.contains(w.Grid1->text(r, 3)) ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // Data rows of a grid, columns from..to joined by "|".
    static QStringList rows(const grid::FlexGrid& g, int from, int to)
    {
        QStringList out;
        for (int r = 1; r < g.rows(); ++r) {
            QStringList cells;
            for (int c = from; c <= to; ++c) cells << g.text(r, c);
            out << cells.join("|");
        }
        return out;
    }
    // Rows of a query, fields joined by "|".
    QStringList table(const QString& sql, const QVariantList& params = {})
    {
        const db::Recordset rs = c().query(sql, params);
        QStringList out;
        for (int r = 0; r < rs.recordCount(); ++r) {
            QStringList cells;
            for (const QVariant& v : rs.row(r)) cells << v.toString();
            out << cells.join("|");
        }
        return out;
    }
    // Every insert into the table whose column equals the value fails from now on.
    void failInsertWhen(const QString& table, const QString& column, const QString& value)
    {
        if (GetParam() == db::Engine::Sqlite) {
            c().execute(QString("CREATE TRIGGER fail_insert BEFORE INSERT ON %1 WHEN NEW.%2 = '%3' "
                                "BEGIN SELECT RAISE(ABORT, 'injected failure'); END")
                            .arg(table, column, value));
        } else {
            c().execute(QString("CREATE FUNCTION fail_insert() RETURNS trigger AS $f$ BEGIN "
                                "IF NEW.%1 = '%2' THEN RAISE EXCEPTION 'injected failure'; END IF; RETURN NEW; END $f$ "
                                "LANGUAGE plpgsql")
                            .arg(column.toLower(), value));
            c().execute(QString("CREATE TRIGGER fail_insert BEFORE INSERT ON %1 FOR EACH ROW EXECUTE FUNCTION fail_insert()")
                            .arg(table));
        }
    }
    // The last message box: its text and icon.
    QString lastMessage() const { return prompts.messages().isEmpty() ? QString() : prompts.messages().back(); }
    ui::Icon lastIcon() const { return prompts.last().icon; }
    void chinese() { core::state().Language_No = 0; }

    qint64 ann = 0, bob = 0, cid = 0;
};

} // namespace tessaly::testing
