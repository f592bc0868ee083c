/*
 * Writes a grid to an .xlsx workbook with one worksheet. The chooser overload of exportToExcel
 * gets a path and hands over to the other, which opens the workbook, has a Writer fill the sheet
 * and then closes the book. Writer sets column widths and row heights, then the single cells, then
 * the merges, and gives up at the first error from these calls. isPlainNumber decides whether a
 * text becomes a number cell or a string cell, and equal formats are shared through a cache that
 * lives as long as the Writer.
 */
#include "tessaly/grid/excel_export.h"

#include <QFile>

#include <xlsxwriter.h>

#include <map>
#include <tuple>
#include <vector>

namespace tessaly::grid {

// Accepts a text only when the number made from it would print back the same, so that codes stay
// text. "-12.5" passes with two integer digits and one fraction digit; "007", "+5" and ".5" do
// not. On false, *value is left alone; value may be null when only the answer matters.
bool isPlainNumber(const QString& text, double* value)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    if (n > 0 && text[0] == QLatin1Char('-'))
        ++i;
    const qsizetype intStart = i;
    // isDigit() also accepts digits of other scripts; the limit of 128 keeps to ASCII 0 to 9.
    while (i < n && text[i].isDigit() && text[i].unicode() < 128)
        ++i;
    const qsizetype intLen = i - intStart;
    if (intLen == 0)
        return false;
    if (intLen > 1 && text[intStart] == QLatin1Char('0'))
        return false; // leading zeros are part of a code, not of a number
    qsizetype fracLen = 0;
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        const qsizetype fracStart = i;
        while (i < n && text[i].isDigit() && text[i].unicode() < 128)
            ++i;
        fracLen = i - fracStart;
        if (fracLen == 0 || text[i - 1] == QLatin1Char('0'))
            return false; // "1." and "1.50" would not print back the same
    }
    // Anything left over makes it text: "1,234" stops at the comma and "1e5" at the e.
    if (i != n)
        return false;
    // Significant digits: a double holds 15 of them exactly.
    int significant = 0;
    bool started = false;
    for (qsizetype k = intStart; k < n; ++k) {
        if (text[k] == QLatin1Char('.'))
            continue;
        // Zeros before the first other digit do not count, later ones do: "0.0125" has 3
        // significant digits, "1200" has 4.
        if (text[k] != QLatin1Char('0'))
            started = true;
        if (started)
            ++significant;
    }
    // A 16-digit account number, for example, stays text instead of losing its last digit to
    // rounding.
    if (significant > 15)
        return false;
    if (!started && intStart == 1)
        return false; // "-0" and "-0.x0" print back without the sign
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (!ok)
        return false;
    if (value)
        *value = d;
    return true;
}

namespace {

lxw_color_t toLxw(QRgb rgb)
{
    // A QRgb has alpha in its top byte, which the mask drops: 0xFF3366CC becomes 0x3366CC.
    return static_cast<lxw_color_t>(rgb & 0xFFFFFFu);
}

class Writer {
public:
    Writer(const GridData& grid, lxw_workbook* book, lxw_worksheet* sheet)
        : grid_(grid), book_(book), sheet_(sheet)
    {
    }

    lxw_error run()
    {
        const int rows = grid_.rows();
        const int cols = grid_.cols();
        lxw_error err = LXW_NO_ERROR;

        for (int c = 0; c < cols; ++c) {
            const int w = grid_.columnWidth(c);
            // Width 0 means a hidden column. It gets the default width along with the hidden flag,
            // so that it has a usable size if someone unhides it in the sheet.
            lxw_row_col_options hidden{};
            hidden.hidden = 1;
            err = w == 0 ? worksheet_set_column_opt(sheet_, c, c, LXW_DEF_COL_WIDTH, nullptr, &hidden)
                         : worksheet_set_column_pixels(sheet_, c, c, static_cast<uint32_t>(w), nullptr);
            if (err)
                return err;
        }
        const int defHeight = grid_.defaultRowHeight();
        for (int r = 0; r < rows; ++r) {
            const int h = grid_.rowHeight(r);
            // Rows at the grid's default height get no entry of their own and take the sheet's
            // default.
            if (h == defHeight)
                continue;
            lxw_row_col_options hidden{};
            hidden.hidden = 1;
            err = h == 0 ? worksheet_set_row_opt(sheet_, r, LXW_DEF_ROW_HEIGHT, nullptr, &hidden)
                         : worksheet_set_row_pixels(sheet_, r, static_cast<uint32_t>(h), nullptr);
            if (err)
                return err;
        }

        // Cells inside a merge are written by the merge itself.
        std::vector<char> covered;
        if (!grid_.merges().empty()) {
            // One flag per cell, row after row: with 5 columns, row 2 column 3 is at 2 * 5 + 3 =
            // 13. Without merges the vector stays empty and the lookup below is skipped.
            covered.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), 0);
            for (const CellRange& m : grid_.merges())
                for (int r = m.row1; r <= m.row2; ++r)
                    for (int c = m.col1; c <= m.col2; ++c)
                        covered[static_cast<std::size_t>(r) * cols + c] = 1;
        }

        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                if (!covered.empty() && covered[static_cast<std::size_t>(r) * cols + c])
                    continue;
                if ((err = writeCell(r, c)))
                    return err;
            }
        }
        for (const CellRange& m : grid_.merges()) {
            lxw_format* fmt = formatFor(m.row1, m.col1);
            const QString text = cellText(m.row1, m.col1);
            double number = 0;
            const bool isNumber = isPlainNumber(text, &number);
            const QByteArray utf8 = isNumber ? QByteArray() : text.toUtf8();
            // The merge call takes only a string. A number is therefore merged with an empty text
            // first and then written over the top left cell, which must happen in this order.
            err = worksheet_merge_range(sheet_, m.row1, m.col1, m.row2, m.col2, utf8.constData(), fmt);
            if (!err && isNumber)
                err = worksheet_write_number(sheet_, m.row1, m.col1, number, fmt);
            if (err)
                return err;
        }
        // Only rows are frozen; the grid's fixed columns scroll with the rest of the sheet.
        if (grid_.fixedRows() > 0)
            worksheet_freeze_panes(sheet_, grid_.fixedRows(), 0);
        return LXW_NO_ERROR;
    }

private:
    QString cellText(int r, int c) const
    {
        // The text of an image cell is the key its picture is looked up by, not something to read,
        // so the cell is exported as empty.
        return grid_.effectiveType(r, c) == CellType::Image ? QString() : grid_.text(r, c);
    }

    lxw_error writeCell(int r, int c)
    {
        const QString text = cellText(r, c);
        lxw_format* fmt = formatFor(r, c);
        // An empty cell is written only if it has a format, so that a background colour, say, is
        // kept.
        if (text.isEmpty())
            return fmt ? worksheet_write_blank(sheet_, r, c, fmt) : LXW_NO_ERROR;
        double number = 0;
        if (isPlainNumber(text, &number))
            return worksheet_write_number(sheet_, r, c, number, fmt);
        const QByteArray utf8 = text.toUtf8();
        return worksheet_write_string(sheet_, r, c, utf8.constData(), fmt);
    }

    lxw_format* formatFor(int r, int c)
    {
        const CellFormat& f = grid_.format(r, c);
        const bool heading = r < grid_.fixedRows();
        const Align align = grid_.effectiveAlign(r, c);
        // Null stands for the workbook's default format, so cells without any styling add no
        // format.
        const bool plain = !f.hasBack && !f.hasFore && !f.bold && !f.wrap && !heading && align == Align::Left;
        if (plain)
            return nullptr;
        // 0x1000000 marks a colour that is not set; an opaque colour has 0xFF in its top byte and
        // cannot equal it.
        const auto key = std::make_tuple(f.hasBack ? f.back : 0x1000000u, f.hasFore ? f.fore : 0x1000000u,
                                         f.bold || heading, f.wrap, static_cast<int>(align));
        auto it = formats_.find(key);
        if (it != formats_.end())
            return it->second;
        lxw_format* fmt = workbook_add_format(book_);
        if (f.hasBack) {
            format_set_pattern(fmt, LXW_PATTERN_SOLID);
            format_set_bg_color(fmt, toLxw(f.back));
        }
        if (f.hasFore)
            format_set_font_color(fmt, toLxw(f.fore));
        if (f.bold || heading)
            format_set_bold(fmt);
        if (f.wrap)
            format_set_text_wrap(fmt);
        if (align == Align::Center)
            format_set_align(fmt, LXW_ALIGN_CENTER);
        else if (align == Align::Right)
            format_set_align(fmt, LXW_ALIGN_RIGHT);
        else if (heading)
            format_set_align(fmt, LXW_ALIGN_LEFT);
        // Vertical alignment is kept apart from horizontal, so this call does not undo the one
        // above.
        format_set_align(fmt, LXW_ALIGN_VERTICAL_CENTER);
        formats_.emplace(key, fmt);
        return fmt;
    }

    const GridData& grid_;
    lxw_workbook* book_;
    lxw_worksheet* sheet_;
    // The workbook owns the formats and frees them on closing; these pointers must not be used
    // after that.
    std::map<std::tuple<QRgb, QRgb, bool, bool, int>, lxw_format*> formats_;
};

} // namespace

ExportResult exportToExcel(const GridData& grid, const QString& fileName, QString* error)
{
    if (fileName.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("no file name");
        return ExportResult::Failed;
    }
    QString path = fileName;
    // "Report.XLSX" is kept as it is, while "report.xls" becomes "report.xls.xlsx".
    if (!path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        path += QLatin1String(".xlsx");
    const QByteArray native = QFile::encodeName(path);

    lxw_workbook* book = workbook_new(native.constData());
    if (!book) {
        if (error)
            *error = QStringLiteral("cannot start the workbook");
        return ExportResult::Failed;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_error err = sheet ? Writer(grid, book, sheet).run() : LXW_ERROR_MEMORY_MALLOC_FAILED;
    // Closing writes the file; it also frees the workbook when writing fails.
    const lxw_error closeErr = workbook_close(book);
    // The first error is the one reported; a failure on closing counts only if the cells went
    // well.
    if (!err)
        err = closeErr;
    if (err) {
        if (error)
            *error = QString::fromUtf8(lxw_strerror(err));
        // A workbook whose cells failed half way must not pass for an export.
        if (closeErr == LXW_NO_ERROR)
            QFile::remove(path);
        return ExportResult::Failed;
    }
    return ExportResult::Done;
}

ExportResult exportToExcel(const GridData& grid, const FileChooser& chooseFile, QString* error)
{
    // An empty chooser counts as cancelled, like a dialog closed without a choice, and *error is
    // not touched.
    const std::optional<QString> chosen = chooseFile ? chooseFile() : std::nullopt;
    if (!chosen || chosen->isEmpty())
        return ExportResult::Cancelled;
    return exportToExcel(grid, *chosen, error);
}

} // namespace tessaly::grid
