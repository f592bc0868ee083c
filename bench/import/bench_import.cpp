// Staff import speed: ten workbooks of 1,000 staff rows each (a sheet is read to row 1000),
// written with libxlsxwriter, each read, checked and imported by the import window's two passes
// into an SQLite main database that keeps the rows of the workbooks before it. Each workbook
// names one department the database does not know yet, added after the question.
//
// Last line: "import: <rows per second> rows/s".

#include "app/core/state.h"
#include "app/personnel/hr_employee_load.h"
#include "platform/db/connection.h"
#include "platform/db/schema.h"
#include "platform/ui/scripted_prompts.h"
#include "tessaly/grid/flex_grid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <xlsxwriter.h>

#include <cstdio>

using namespace tessaly;

namespace {

// Prepares a main database and ten workbooks on disk, then drives the import window as a user
// would, setting the file name and clicking once per workbook. Only the imports are timed; writing
// the workbooks and seeding the tables come before the clock starts. The window reaches the
// database through the shared core state, so that state is filled before the window is built. The
// stored rows are counted at the end, and the rate is reported only if none is missing.
constexpr int kBooks = 10;
constexpr int kRows = 1000;

void writeBook(const QString& path, int book)
{
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    const QByteArray newDept = "Plant " + QByteArray::number(book + 1);
    for (int r = 0; r < kRows; ++r) {
        // Codes run on across workbooks, so no employee appears twice: book 2, row 0 gives 2001.
        const int code = book * kRows + r + 1;
        const QByteArray name = "Staff " + QByteArray::number(code);
        // Rows 0, 10, 20 and so on name the new department; of the others, odd rows say Sales and
        // even rows say works. The latter differs from the stored Works in case and in its spaces,
        // so the import has to match it despite both.
        const char* dept = r % 10 == 0 ? newDept.constData() : r % 2 ? "Sales" : " works ";
        worksheet_write_string(ws, r, 0, name.constData(), nullptr);
        worksheet_write_number(ws, r, 1, code, nullptr);
        worksheet_write_string(ws, r, 2, dept, nullptr);
        worksheet_write_string(ws, r, 3, ("L-" + QByteArray::number(code)).constData(), nullptr);
    }
    // libxlsxwriter writes the file only on closing, so a path that cannot be written shows up
    // here. Closing also frees the workbook.
    if (workbook_close(wb) != LXW_NO_ERROR) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString dbPath = dir.filePath(QStringLiteral("Main_Data.mdb"));
    // The file is SQLite in spite of its .mdb name and the Jet provider in the connection text. It
    // needs its tables before the connection opens it.
    db::createSqliteFile(dbPath, db::mainTables());
    auto& s = core::state();
    s.Language_No = 1;
    s.Conn_Main = QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=%1;").arg(db::quoteConnectionValue(dbPath));
    s.Cn_Main = std::make_unique<db::Connection>();
    s.Cn_Main->open(s.Conn_Main);
    db::Connection& c = *s.Cn_Main;
    c.execute(QStringLiteral("INSERT INTO HR_Dept (Dept_Name, One_No, Two_No, Three_No, Four_No, Dept_Level, Be_Power) "
                             "VALUES ('Sales', 1, 0, 0, 0, 1, 0), ('Works', 2, 0, 0, 0, 1, 0)"));
    // Of the twenty custom fields only the first is open; its name, Locker, is the one the mapping
    // uses.
    for (int n = 1; n <= 20; ++n)
        c.execute(QStringLiteral("INSERT INTO HR_Custom_Main (Custom_No, Custom_Name, Be_Open) VALUES (?, ?, ?)"),
                  {n, n == 1 ? QStringLiteral("Locker") : QStringLiteral("Empty%1").arg(n), n == 1 ? 1 : 0});

    QStringList books;
    for (int b = 0; b < kBooks; ++b) {
        books << dir.filePath(QStringLiteral("staff%1.xlsx").arg(b + 1));
        writeBook(books.back(), b);
    }

    ui::ScriptedPrompts prompts; // the department question and the completion box answer OK
    ui::ScopedPrompts use(prompts);
    personnel::HR_Employee_Load w;
    const char* mapping[] = {"Name", "Staff No", "Dept", "Locker"};
    // The names follow the order in which writeBook fills columns 0 to 3.
    for (int r = 0; r < 4; ++r) w.Grid1->setText(r + 1, 2, QString::fromLatin1(mapping[r]));

    QElapsedTimer clock;
    clock.start();
    for (int b = 0; b < kBooks; ++b) {
        QElapsedTimer one;
        one.start();
        w.Text1->setText(books[b]);
        w.Command1_Click();
        // The last message is the result of this workbook; value() gives an empty string if there
        // is none.
        std::printf("workbook %d: %s (%lld ms)\n", b + 1, qPrintable(prompts.messages().value(prompts.messages().size() - 1)),
                    static_cast<long long>(one.elapsed()));
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    const qint64 stored = c.query(QStringLiteral("SELECT COUNT(*) AS N FROM HR_Personnel")).number(QStringLiteral("N"));
    const qint64 depts = c.query(QStringLiteral("SELECT COUNT(*) AS N FROM HR_Dept")).number(QStringLiteral("N"));
    std::printf("stored %lld employees, %lld departments in %.2f s\n", static_cast<long long>(stored),
                static_cast<long long>(depts), seconds);
    // Anything but 10,000 stored rows makes the figure 0 and the exit code 1, while the last line
    // keeps its form.
    if (stored != kBooks * kRows) {
        std::printf("import: 0 rows/s\n");
        return 1;
    }
    std::printf("import: %.0f rows/s\n", stored / seconds);
    return 0;
}
