#pragma once
// The workbook reader that stands in for the spreadsheet program's automation: it opens a
// workbook, takes its first worksheet and gives the cells by (row, column), both from 1.
//
//   tessaly::workbook::Workbook book = tessaly::workbook::Workbook::open(path);  // throws Error
//   const Cell& c = book.cell(2, 3);   // row 2, column C
//   QString shown = c.text();          // "12.5", "TRUE", "#N/A", "Sales" or ""
//
// The kind of file comes from its first bytes (OLE2: .xls through FreeXL; ZIP: .xlsx through
// minizip and QXmlStreamReader), never from its name; only a regular file is opened. Everything
// is bounded: the file size, each part's inflated size and ratio, the count and length of the
// strings; document type declarations and encrypted entries are refused. Only rows 1..maxRows
// and columns 1..maxCols are kept, and a sheet is read as a stream that stops after maxRows.

#include <QByteArray>
#include <QString>
#include <functional>
#include <stdexcept>
#include <vector>

namespace tessaly::workbook {

enum class CellKind { Empty, Number, Text, Boolean, Error };

struct Cell {
    CellKind kind = CellKind::Empty;
    double number = 0;   // Number; Boolean 1 or 0
    QString value;       // Text; the code of an Error ("#N/A")

    // The cell as a text: empty; a number in its shortest decimal form without exponent (at
    // most 15 significant digits); "TRUE" or "FALSE"; the error code; the text itself.
    QString text() const;
};

struct Limits {
    qint64 maxFileBytes = 64ll << 20;    // the workbook file
    qint64 maxPartBytes = 128ll << 20;   // one inflated part of a .xlsx (the sheet only as far as it is read)
    qint64 ratioFloor = 1ll << 20;       // the ratio test starts once a part has inflated this far
    int maxRatio = 200;                  // inflated bytes per compressed byte
    int maxEntries = 10000;              // entries of a .xlsx
    qint64 maxStrings = 2000000;         // shared strings
    int maxStringLength = 32767;         // characters of one cell text (the spreadsheet's own limit)
    int maxRows = 1000;
    int maxCols = 23;
};

// The language of the reasons below: a function answering Language_No (0 Chinese, else
// English). Without one they are English.
void setMessageLanguage(std::function<int()> languageNo);

// A workbook that cannot be read; description() says why, for the operator.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& description)
        : std::runtime_error(description.toStdString()), description_(description) {}
    const QString& description() const noexcept { return description_; }

private:
    QString description_;
};

// The shortest decimal form of a number without exponent, at most 15 significant digits.
QString Number_Text(double value);

class Workbook {
public:
    // Reads the first worksheet of the file. Throws Error for anything that is no readable
    // workbook within the limits.
    static Workbook open(const QString& path, const Limits& limits = {});
    // The same from bytes held in memory (the fuzz entry; .xls goes through a private file).
    static Workbook fromBytes(const QByteArray& bytes, const Limits& limits = {});

    // Rows and columns kept: at most limits.maxRows x limits.maxCols.
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    // The cell at (row, col), from 1; an empty cell outside what was kept.
    const Cell& cell(int row, int col) const;

private:
    friend class Builder;
    int rows_ = 0;
    int cols_ = 0;
    int keptRows_ = 0;
    int keptCols_ = 0;
    std::vector<Cell> cells_; // keptRows_ x keptCols_, row-major
};

} // namespace tessaly::workbook
