// Generates three months of schedules for a company of 2,000 employees, then opens the month
// view of one month for all of them, on a throw-away SQLite database (and on the local
// PostgreSQL server when the test settings reach it).

#include "app/core/state.h"
#include "app/setup/ta_paiban.h"
#include "app/setup/ta_paiban_add.h"
#include "app/setup/ta_paiban_up.h"
#include "platform/ui/scripted_prompts.h"
#include "tests/support/db/test_database.h"

#include "tessaly/grid/flex_grid.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>

#include <cstdio>

using namespace tessaly;

namespace {

constexpr int kStaff = 2000;
constexpr int kMonths = 3;

struct Figures {
    double generateSeconds = 0;
    double viewSeconds = 0;
};

Figures run(db::Engine engine)
{
    auto database = tessaly::testing::TestDatabase::create(engine);
    db::Connection& c = database->conn();
    {
        db::Transaction tx(c);
        c.execute("INSERT INTO Sys_Operator (Op_Name, Op_Grade, Be_Delete) VALUES ('Admin', 0, 0)");
        for (int n = 1; n <= 20; ++n)
            c.execute("INSERT INTO HR_Custom_Main (Custom_No, Custom_Name, Be_Open) VALUES (?, ?, 0)", {n, QString("F%1").arg(n)});
        for (int d = 1; d <= 10; ++d)
            c.execute("INSERT INTO HR_Dept (Dept_Name, One_No, Dept_Level, Be_Power) VALUES (?, ?, 1, 0)", {QString("Dept %1").arg(d), d});
        for (int k = 1; k <= 2; ++k)
            c.execute("INSERT INTO TA_TimeTable (BD_Name, SB_Time, XB_Time) VALUES (?, '08:00', '17:00')", {QString("Period %1").arg(k)});
        c.execute("INSERT INTO TA_Shift (BC_Name, BD_1) VALUES ('Day', 1)");
        c.execute("INSERT INTO TA_Shift (BC_Name, BD_1) VALUES ('Night', 2)");
        c.execute("INSERT INTO TA_Pub_JieRi (Pub_JieRi_Name, Pub_JieRi_Date) VALUES ('Holiday', '2024-02-10')");
        for (int e = 1; e <= kStaff; ++e)
            c.execute("INSERT INTO HR_Personnel (Dept_ID, Dept_Name, Per_Name, Per_Code, Be_Power) VALUES (?, ?, ?, ?, 0)",
                      {1 + e % 10, QString("Dept %1").arg(1 + e % 10), QString("Employee %1").arg(e), e});
        tx.commit();
    }
    auto& s = core::state();
    s.Language_No = 1;
    s.Cn_Main = std::make_unique<db::Connection>();
    s.Cn_Main->open(database->connectionText());
    s.Login_ID = 1;
    s.Login_Name = "Admin";

    Figures f;
    setup::Ta_PaiBan host;
    host.DTPicker1->setDate(QDate(2024, 1, 1));
    host.DTPicker2->setDate(QDate(2024, 3, 31));
    {
        setup::TA_PaiBan_Add add(host);
        const QStringList week{"---Rest---", "Day", "Day", "Night", "Night", "Day", "---Keys---"};
        for (int n = 0; n < 7; ++n) add.Pick(n + 1, week[n]);
        QElapsedTimer t;
        t.start();
        if (!add.Generate()) std::fprintf(stderr, "generation failed\n");
        f.generateSeconds = t.nsecsElapsed() / 1e9;
    }
    host.DTPicker2->setDate(QDate(2024, 1, 31));
    QElapsedTimer t;
    t.start();
    setup::TA_PaiBan_Up view(host);
    f.viewSeconds = t.nsecsElapsed() / 1e9;
    if (view.Grid1->rows() != kStaff + 2) std::fprintf(stderr, "month view shows %d rows\n", view.Grid1->rows() - 2);
    s.Cn_Main.reset();
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::ScriptedPrompts prompts;
    ui::ScopedPrompts use(prompts);

    if (!qEnvironmentVariableIsEmpty("TESSALY_PG_HOST")) {
        try {
            const Figures pg = run(db::Engine::Postgres);
            std::printf("postgres: generation %.2f s (%.0f employee-months/s), month view %.2f s\n", pg.generateSeconds,
                        kStaff * kMonths / pg.generateSeconds, pg.viewSeconds);
        } catch (const std::exception& e) {
            std::printf("postgres: not reached (%s)\n", e.what());
        }
    }
    const Figures lite = run(db::Engine::Sqlite);
    std::printf("sqlite: generation %.2f s, month view of %d employees %.2f s\n", lite.generateSeconds, kStaff,
                lite.viewSeconds);
    std::printf("schedule: %.0f employee-months/s\n", kStaff * kMonths / lite.generateSeconds);
    return 0;
}
