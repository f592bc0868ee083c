// The punch browser's view over 100,000 punches of 1,000 employees in a throw-away SQLite
// database, every employee ticked: the query, the fill and the fit timed apart, ending with
// the line "records: <rows per second> rows/s" for the whole load (the median of three runs).

#include "app/core/state.h"
#include "app/records/ta_record.h"
#include "platform/db/connection.h"
#include "tessaly/grid/flex_grid.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tessaly;

// Seeds a temporary SQLite file with one operator, one department, the employees and their
// punches, then builds the punch view three times and reports the middle rate. The view takes its
// dates and ticked employees from the TA_Record window, so that window is set up first. Both
// windows work on the connection held in the shared core state, which has to be open before either
// is built.
int main(int argc, char** argv)
{
    // Qt reads the platform name while QApplication is constructed, so it is set before that.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr int kEmployees = 1000;
    constexpr int kPunches = 100000;

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Main_Data.mdb"));
    db::createSqliteFile(file, db::mainTables());
    auto& s = core::state();
    s.Language_No = 1;
    s.Conn_Main = QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=%1;").arg(db::quoteConnectionValue(file));
    s.Cn_Main = std::make_unique<db::Connection>();
    db::Connection& cn = *s.Cn_Main;
    cn.open(s.Conn_Main);
    cn.execute(QStringLiteral("INSERT INTO Sys_Operator (Op_Name, Op_Grade, Be_Delete) VALUES ('Admin', 0, 0)"));
    s.Login_ID = 1;
    s.Company_Name = QStringLiteral("Acme Works");
    cn.execute(QStringLiteral("INSERT INTO HR_Dept (Dept_Name, One_No, Dept_Level, Be_Power) VALUES ('Works', 1, 1, 0)"));
    {
        // One transaction holds all 101,000 inserts; without it SQLite would commit after each of
        // them.
        db::Transaction tx(cn);
        for (int e = 1; e <= kEmployees; ++e)
            cn.execute(QStringLiteral("INSERT INTO HR_Personnel (Dept_ID, Dept_Name, Per_Name, Per_Code, Be_Power) "
                                      "VALUES (1, 'Works', ?, ?, 0)"),
                       {QStringLiteral("Staff %1").arg(e), 10000 + e});
        // 100 punches per employee over 50 days, two a day, all in the range the view asks for.
        for (int k = 0; k < kPunches; ++k) {
            // Punches go round the employees: k = 0 is the first punch of employee 1 and k = 1000
            // the second. n / 2 picks the day and n % 2 the half of it, so n = 0 and 1 fall on 1
            // January and n = 99 on 19 February.
            const int e = k % kEmployees + 1;
            const int n = k / kEmployees;
            const QDate day = QDate(2024, 1, 1).addDays(n / 2);
            const QString at = day.toString(QStringLiteral("yyyy-MM-dd")) + (n % 2 ? QStringLiteral(" 17:31:07") : QStringLiteral(" 08:02:13"));
            // Per_ID relies on the employees having received IDs 1 to 1000 in the order they were
            // inserted. In_Out is 1 for the morning punch and 2 for the evening one.
            cn.execute(QStringLiteral("INSERT INTO TA_Record_Info (Mach_Name, Per_ID, Per_Code, Date_Time, In_Out, R_Qian, "
                                      "R_Qian_Type, FP_Mode) VALUES (?, ?, ?, ?, ?, 0, ?, 0)"),
                       {e % 5 + 1, e, 10000 + e, at, n % 2 + 1, n % 2 + 1});
        }
        tx.commit();
    }

    records::TA_Record w;
    w.DTPicker1->setDate(QDate(2024, 1, 1));
    w.DTPicker2->setDate(QDate(2024, 3, 1));
    w.Check2->setChecked(true);
    // Starts at 1 to pass over the heading row, and ticks each employee through column 2.
    for (int r = 1; r < w.Grid1->rows(); ++r) w.Grid1->setText(r, 2, QStringLiteral("1"));

    std::vector<double> rates;
    for (int run = 1; run <= 3; ++run) {
        QElapsedTimer clock;
        clock.start();
        // The constructor does the whole load, so timing it alone is enough. Each run builds a new
        // view, and the time is taken before the view is destroyed.
        records::TA_Record_View v(w);
        const double total = clock.nsecsElapsed() / 1e9;
        const int rows = v.Grid1->rows() - 1;
        // A rate over another number of rows could not be compared, so a wrong count ends the
        // benchmark.
        if (rows != kPunches) {
            std::fprintf(stderr, "listed %d rows, expected %d\n", rows, kPunches);
            return 1;
        }
        const double rate = rows / total;
        // The load time also covers whatever the constructor does outside the three timed parts.
        std::printf("run %d: %d rows, query %.3f s, fill %.3f s, fit %.3f s, load %.3f s (%.0f rows/s)\n", run, rows,
                    v.queryTime, v.fillTime, v.fitTime, total, rate);
        rates.push_back(rate);
    }
    // Once sorted, index 3 / 2 = 1 is the middle rate: 7, 5 and 9 give 7.
    std::sort(rates.begin(), rates.end());
    std::printf("records: %.0f rows/s\n", rates[rates.size() / 2]); // the median run
    return 0;
}
