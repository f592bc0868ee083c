// Fills a result grid of a two-month run (100,000 rows x 21 columns), fits its widths, shows it
// and exports it to xlsx, timing each step.

#include "tessaly/grid/excel_export.h"
#include "tessaly/grid/flex_grid.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace tessaly::grid;

// Measures four steps on one grid in a fixed order: filling it row by row with redraw off, fitting
// the columns, showing it, and exporting it to a temporary workbook. One timer is restarted
// between the steps, so each figure covers only the work since the previous one. A failed export
// ends the program with 1 before any figure is printed.
int main(int argc, char** argv)
{
    // The platform must be chosen before QApplication is constructed; a value set by the caller is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr int kRows = 100000;
    constexpr int kCols = 21;

    FlexGrid grid;
    grid.resize(1200, 800);
    QElapsedTimer t;
    t.start();
    grid.setRedraw(false);
    // Both starting rows are fixed heading rows; the merges below make headings 1 to 13 span the
    // two.
    grid.setRows(2);
    grid.setFixedRows(2);
    grid.setCols(kCols);
    for (int c = 1; c < kCols; ++c)
        grid.setText(0, c, QStringLiteral("Heading %1").arg(c));
    for (int c = 1; c <= 13; ++c)
        grid.merge(0, c, 1, c);
    const QStringList names{QStringLiteral("张三"), QStringLiteral("Li Wei"), QStringLiteral("Anna Berg"),
                            QStringLiteral("王小明")};
    for (int i = 0; i < kRows; ++i) {
        const int day = i % 61;
        QStringList row;
        row.reserve(kCols - 1);
        // Twenty values, one fewer than kCols, as the headings also start at column 1. The staff
        // number changes every 120 rows: row 119 gives 01000 and row 120 gives 01001.
        row << names[i % names.size()] << QStringLiteral("%1").arg(1000 + i / 120, 5, 10, QChar('0'))
            << QStringLiteral("Production") << QStringLiteral("2024-%1-%2").arg(1 + day / 31).arg(1 + day % 31, 2, 10, QChar('0'))
            << QStringLiteral("Monday") << QStringLiteral("1") << QStringLiteral("Day shift")
            << QStringLiteral("2024-01-05 08:01:00") << QStringLiteral("07:58")
            << QStringLiteral("2024-01-05 17:00:00") << QStringLiteral("17:03") << QString() << QString()
            << QStringLiteral("480") << QString() << QString() << (i % 7 == 0 ? QStringLiteral("5") : QString())
            << QString() << QString() << QString();
        grid.addRow(row);
    }
    const qint64 fillMs = t.restart();
    grid.fitAllColumns();
    // Set after the fit, so that fitting cannot give these two columns a width again.
    grid.setColumnWidth(8, 0);
    grid.setColumnWidth(10, 0);
    const qint64 fitMs = t.restart();
    grid.setRedraw(true);
    grid.show();
    // Showing only queues events; handling them here brings the first paint into the timed step.
    QApplication::processEvents();
    const qint64 showMs = t.restart();

    QTemporaryDir dir;
    QString error;
    const ExportResult result = exportToExcel(grid.data(), dir.filePath(QStringLiteral("bench")), &error);
    const qint64 exportMs = t.restart();
    if (result != ExportResult::Done) {
        std::fprintf(stderr, "export failed: %s\n", qPrintable(error));
        return 1;
    }
    // The export was given the name without a suffix, and the file is looked up with .xlsx added.
    const qint64 bytes = QFile(dir.filePath(QStringLiteral("bench.xlsx"))).size();

    // A step shorter than one millisecond gives 0 instead of a division by zero; 500 ms gives
    // 200,000 rows/s.
    auto rate = [](qint64 ms) { return ms > 0 ? kRows * 1000.0 / ms : 0.0; };
    std::printf("rows x cols: %d x %d\n", kRows, kCols);
    std::printf("fill (redraw off): %lld ms (%.0f rows/s)\n", static_cast<long long>(fillMs), rate(fillMs));
    std::printf("fit all columns: %lld ms\n", static_cast<long long>(fitMs));
    std::printf("redraw on and show: %lld ms\n", static_cast<long long>(showMs));
    std::printf("export xlsx: %lld ms (%.0f rows/s, %lld bytes)\n", static_cast<long long>(exportMs), rate(exportMs),
                static_cast<long long>(bytes));
    const qint64 total = fillMs + fitMs + showMs + exportMs;
    std::printf("total: %lld ms\n", static_cast<long long>(total));
    std::printf("grid: %.0f rows/s\n", rate(total));
    return 0;
}
