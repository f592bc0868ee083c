/*
 * Carries calculated rows into the database tables and regroups them into the day report and the
 * summary. Cells are collected into flat value lists and inserted; the same values, read back from
 * the database or taken straight from memory, pass through a reader that sorts them, and the fill
 * functions walk that order, opening a header and closing a subtotal wherever the group changes.
 * Figures are summed as 64-bit hundredths and become text only in the cells. Column numbers are
 * shared by all these steps, so a moved column must be followed through each. Shu_Min_Time belongs
 * after them, since it replaces numbers in the grids by times.
 */
#include "app/calculation/result_store.h"
#include "platform/db/bulk_write.h"
#include "platform/db/text_order.h"
#include "app/calculation/ta_end_view.h"
#include "app/calculation/text_pool.h"
#include "app/core/state.h"
#include "app/core/window_helpers.h"
#include "tessaly/grid/flex_grid.h"

#include <QLocale>
#include <cctype>
#include <climits>
#include <map>
#include <optional>
#include <tuple>

namespace tessaly::calculation {

using core::u8;
using grid::Align;
using grid::FlexGrid;

namespace {

const QColor kGrey(235, 236, 229);
const QColor kGreen(0, 255, 0);
const QColor kCyan(0, 192, 192);
const QColor kRed(255, 0, 0);

std::optional<std::int64_t> numberOf(const QString& text)
{
    // Figures are short ASCII texts: parsed from a stack copy, without a conversion buffer.
    char ascii[64];
    const qsizetype n = text.size();
    if (n <= qsizetype(sizeof ascii)) {
        qsizetype k = 0;
        for (; k < n && text[k].unicode() < 0x80; ++k) ascii[k] = static_cast<char>(text[k].unicode());
        if (k == n) return calc::parseNumber(std::string_view(ascii, static_cast<std::size_t>(n)));
    }
    // Reached by text longer than 64 characters or with a non-ASCII character, so such text is
    // still judged by parseNumber and not rejected here.
    return calc::parseNumber(text.toStdString());
}
QString textOf(std::int64_t hundredths) { return QString::fromStdString(calc::numberText(hundredths)); }

QString isoOf(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// A staff number cell as the integer stored in Per_Code.
qint64 staffNumber(const QString& text)
{
    // Surrounding blanks are accepted and leading zeros are lost: " 0012 " gives 12. An empty cell
    // does not convert and throws like any other text that is no number.
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok) throw core::AppError(core::Own_Text("工号 \"%1\" 不是数字。", "The staff number \"%1\" is not a number.").arg(text));
    return n;
}

void step(Store_Context& ctx)
{
    // The callbacks are optional; a context without them runs the same work with no progress
    // shown.
    if (ctx.progress.step) ctx.progress.step();
}
void restart(Store_Context& ctx, int maximum)
{
    if (ctx.progress.restart) ctx.progress.restart(maximum);
}

// The day code's word and text colour (an invalid colour leaves the cell's colour).
std::pair<QString, QColor> dayWord(const QString& code, int languageNo)
{
    const bool zh = languageNo == 0;
    if (code == QLatin1String("-1")) return {zh ? u8("休息日") : QStringLiteral("Rest day"), QColor(0, 0, 255)};
    if (code == QLatin1String("-2")) return {zh ? u8("节假日") : QStringLiteral("Holiday"), QColor(0, 255, 0)};
    if (code == QLatin1String("-5")) return {zh ? u8("功能键") : QStringLiteral("Keys"), QColor(255, 0, 255)};
    if (code.isEmpty()) return {zh ? u8("没有排班") : QStringLiteral("No Schedule"), kRed};
    // Every code not named above counts as a workday, "0" included; only an empty code means that
    // there is no schedule.
    return {zh ? u8("工作日") : QStringLiteral("Workday"), QColor()};
}

// Replaces the code in column 6 by its word, in place. It may run only once per row: on a second
// pass the word "Rest day" matches no code and would turn into "Workday".
void wordForDay(FlexGrid& g, int row, int languageNo)
{
    const auto [word, colour] = dayWord(g.text(row, 6).trimmed(), languageNo);
    g.setText(row, 6, word);
    if (colour.isValid()) g.setForeColor(row, 6, row, 6, colour);
}

void redColumns(FlexGrid& g, int first, int last)
{
    // With nothing below row 0 the range would run from row 1 back to row 0, so it is not coloured
    // at all.
    if (g.rows() > 1) g.setForeColor(1, first, g.rows() - 1, last, kRed);
}

} // namespace

QString Short_Date(const QDate& d) { return QLocale().toString(d, QLocale::ShortFormat); }

// The shown text follows the locale and cannot be relied on for reading the date back, so the ISO
// form goes into the cell data, where Iso_Date_Of finds it.
void Set_Date_Cell(FlexGrid& g, int row, int col, const QDate& d)
{
    g.setText(row, col, Short_Date(d));
    g.setCellData(row, col, isoOf(d));
}

QString Iso_Date_Of(const FlexGrid& g, int row, int col)
{
    const QString iso = g.cellData(row, col);
    // The cell data is written by this program as "yyyy-mm-dd"; only its form is checked here.
    bool ok = iso.size() == 10 && iso[4] == QLatin1Char('-') && iso[7] == QLatin1Char('-');
    // The && stops at the first failure, so a text of the wrong length is never indexed. Digits
    // alone are tested: "2024-13-45" would pass.
    for (int k : {0, 1, 2, 3, 5, 6, 8, 9}) ok = ok && iso[k].isDigit();
    if (!ok)
        throw core::AppError(core::Own_Text("%2 的第 %1 行没有日期。", "Row %1 of %2 holds no date.").arg(row).arg(g.objectName()));
    return iso;
}

// Trims and parses plain ASCII bytes without building a QString. Text with any byte from 0x80 up
// goes to the QString overload, whose trimming also knows Unicode blanks. In both, a blank cell
// counts as 0 and text that is no number throws.
std::int64_t Stored_Figure(std::string_view cell)
{
    std::size_t a = 0, b = cell.size();
    bool ascii = true;
    for (char c : cell) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii) return Stored_Figure(QString::fromUtf8(cell));
    while (a < b && std::isspace(static_cast<unsigned char>(cell[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(cell[b - 1]))) --b;
    if (a == b) return 0;
    const auto n = calc::parseNumber(cell.substr(a, b - a));
    if (!n) throw core::AppError(core::Own_Text("数值 \"%1\" 不是数字。", "The figure \"%1\" is not a number.").arg(QString::fromUtf8(cell)));
    return *n;
}

std::int64_t Stored_Figure(const QString& cell)
{
    if (cell.trimmed().isEmpty()) return 0;
    const auto n = numberOf(cell.trimmed());
    if (!n) throw core::AppError(core::Own_Text("数值 \"%1\" 不是数字。", "The figure \"%1\" is not a number.").arg(cell));
    return *n;
}

namespace {

// The label of a 小计 or 合计 row also stands in the first cell of its merge, which is the cell a
// merged range shows; the column that carries it by layout keeps it too.
void appendSumsRow(FlexGrid& cq, const QString& label, const Figure_Sums& sums, const QColor& back)
{
    // The label, eleven blanks and the label again fill columns 1 to 13, so the first sum lands in
    // column 14, where the figures of the detail rows start.
    QStringList f{label};
    for (int k = 1; k < 12; ++k) f << QString();
    f << label;
    for (std::int64_t s : sums) f << textOf(s);
    const int row = cq.addRow(f);
    cq.merge(row, 1, row, 13);
    cq.setAlignment(row, 1, row, 13, Align::Right);
    cq.setBackColor(row, 1, row, 20, back);
}

} // namespace

void Append_Subtotal_Row(FlexGrid& cq, const QString& label, const Figure_Sums& sums) { appendSumsRow(cq, label, sums, kGrey); }

void Append_Total_Row(FlexGrid& cq, const QString& label, const Figure_Sums& sums) { appendSumsRow(cq, label, sums, kCyan); }

void Update_Punch_States(db::Connection& cn, const std::vector<calc::PunchState>& states,
                         const std::vector<std::pair<int, int>>& stored)
{
    // Each punch is written once, with the last state it was given, so the order of the
    // statements changes nothing: one key list per new state.
    std::vector<calc::PunchState> last(states);
    // The sort must be stable, because the pairs of one punch have to keep their given order for
    // the last to win. Pairs (5,1), (7,0), (5,2) become (5,1), (5,2), (7,0); the first is then
    // skipped and punch 5 gets state 2.
    std::stable_sort(last.begin(), last.end(), [](const calc::PunchState& a, const calc::PunchState& b) { return a.ID < b.ID; });
    std::map<int, std::vector<qint64>> byState;
    for (std::size_t k = 0; k < last.size(); ++k) {
        if (k + 1 < last.size() && last[k + 1].ID == last[k].ID) continue; // a later pair of the punch wins
        const calc::PunchState& s = last[k];
        // The search needs `stored` in ascending ID order. Pairing the ID with INT_MIN finds the
        // first entry of that punch whatever its state is.
        const auto it = std::lower_bound(stored.begin(), stored.end(), std::pair<int, int>(s.ID, INT_MIN));
        // A punch whose stored state already equals the new one is left out, so unchanged rows
        // cause no write; a punch not found in `stored` is written.
        if (it == stored.end() || it->first != s.ID || it->second != s.R_State) byState[s.R_State].push_back(s.ID);
    }
    for (const auto& [state, ids] : byState)
        db::runForKeys(cn, QStringLiteral("UPDATE TA_Record_Info SET R_State = ? WHERE ID IN (%1)"),
                       db::BoundValues().number(state), ids);
}

void Delete_Staff_Range(db::Connection& cn, const QString& table, const QString& from, const QString& to,
                        const std::vector<qint64>& staffNumbers)
{
    // The second argument puts a literal %1 back into the statement, which keeps a place open for
    // the key list that runForKeys fills in. Both dates belong to the range, and as they are bound
    // as text they must have the "yyyy-mm-dd" form of QJ_Date for the comparison to follow the
    // calendar.
    db::runForKeys(cn, QStringLiteral("DELETE FROM %1 WHERE QJ_Date >= ? AND QJ_Date <= ? AND Per_Code IN (%2)").arg(table, QStringLiteral("%1")),
                   db::BoundValues().text(from).text(to), staffNumbers);
}

void Insert_Rows(db::Connection& cn, const QString& table, const Table_Rows& rows)
{
    // The values are one flat list without row marks, so each row must have supplied exactly one
    // value per entry of rows.columns, in that order.
    db::BulkInsert ins(cn, table, rows.columns);
    ins.addRows(rows.values);
    ins.finish();
}

namespace {

bool blank(std::string_view s)
{
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        // From the first non-ASCII byte on the whole text is left to Qt, which recognises blanks
        // that isspace on single bytes cannot.
        if (u >= 0x80) return QString::fromUtf8(s).trimmed().isEmpty();
        if (!std::isspace(u)) return false;
    }
    return true;
}

} // namespace

// Column 2, the staff number, is blank in subtotal and total rows, which is how they are kept out
// of the table. Other rows give 16 values for T_1 to T_16: columns 1 to 3, the ISO date, columns
// 7, 9 and 11, then 12 to 20. The seven figures of columns 14 to 20 thereby become T_10 to T_16,
// the fields Day_Line_Reader parses as numbers.
void Add_Day_Report_Row(Table_Rows& rows, const Row_Cells& cq)
{
    if (blank(cq.utf8(2))) return;
    db::BoundValues& row = rows.values;
    row.text(cq.utf8(1)).text(cq.utf8(2)).text(cq.utf8(3)).text(cq.iso()).text(cq.utf8(7));
    row.text(cq.utf8(9)).text(cq.utf8(11));
    for (int c = 12; c <= 20; ++c) row.text(cq.utf8(c));
    ++rows.count;
}

QStringList Day_Report_Columns()
{
    QStringList out;
    for (int k = 1; k <= 16; ++k) out << QStringLiteral("T_%1").arg(k);
    return out;
}

QStringList Day_Result_Columns(int columns, int languageNo)
{
    QStringList out{"Per_Name", "Per_Code", "Dept_Name", "QJ_Date", "Sum_Type", "Sum_GZ", "Sum_Xiu", "Sum_Jie",
                    "Sum_YD", "Sum_SD", "Sum_Kuang", "Sum_Chi", "Sum_Tui", "Sum_Jia", "Sum_ZY_Jia"};
    // `columns` is the grid's column count with column 0 included, so the last one handled is
    // columns - 1. Column 16 becomes Sum_JiaLei_1 and column 30 Sum_JiaLei_15; a grid with a
    // column 31 throws.
    for (int c = 16; c < columns; ++c) {
        const int n = c - 15;
        // The table holds Sum_JiaLei_1 (business trips) to Sum_JiaLei_15: at most 14 leave types.
        if (n < 1 || n > 15)
            throw core::AppError(languageNo == 0 ? u8("请假类型不能超过14种!") : QStringLiteral("No more than 14 leave types allowed!"));
        out << QStringLiteral("Sum_JiaLei_%1").arg(n);
    }
    return out;
}

void Add_Day_Result_Row(Table_Rows& rows, const Row_Cells& sum, int columns)
{
    // The day kind marks its column with 1 and blank figures count 0. The rows are stored
    // and then replaced by the summary, so the marks go into the stored values only.
    const std::string_view code = sum.utf8(5);
    const bool noCode = blank(code);
    const QString kind = noCode ? QString() : QString::fromUtf8(code).trimmed();
    // Code -1 marks column 7, -2 marks column 8, and a blank code marks none, as 0 is never
    // reached by the loop. Any other code, -5 included, marks column 6.
    const int kindColumn = kind == QLatin1String("-1") ? 7 : kind == QLatin1String("-2") ? 8 : noCode ? 0 : 6;
    db::BoundValues& row = rows.values;
    row.text(sum.utf8(1)).number(staffNumber(sum.text(2))).text(sum.utf8(3)).text(sum.iso());
    row.text(code);
    // Values are in hundredths, so 100 is the mark 1. The marked column's own text is not looked
    // at, while unparsable text in another column throws.
    for (int c = 6; c < columns; ++c) row.number(c == kindColumn ? 100 : Stored_Figure(sum.utf8(c)));
    ++rows.count;
}

namespace {

// Temp_2 rows as its read hands them back (T_1 .. T_16), in write order, made into report lines:
// then ordered by T_4, T_3, T_2 and T_5 as the columns order their texts, ties in write order,
// the order of a read sorted by the engine.
class Day_Line_Reader {
public:
    explicit Day_Line_Reader(std::size_t expected)
    {
        out_.lines.reserve(expected);
        keys_.reserve(expected);
    }
    void add(const db::RowReader& t)
    {
        Day_Line& l = out_.lines.emplace_back();
        auto& key = keys_.emplace_back();
        for (int n = 0; n < 16; ++n) {
            const std::string_view u = t.view(n);
            l.texts[static_cast<std::size_t>(n)] = fill_.cell(static_cast<std::size_t>(n), u);
            // T_10 to T_16 are kept as numbers beside their texts. Text that does not parse leaves
            // the figure empty, and Fill_Day_Report then leaves it out of the sums.
            if (n >= 9) l.figures[static_cast<std::size_t>(n - 9)] = calc::parseNumber(u);
            // Maps a field's position to its place in the sort key: T_4 (n = 3) comes first, then
            // T_3, T_2 and T_5; -1 means the field is no key.
            static constexpr int keyOf[16] = {-1, 2, 1, 0, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
            if (const int k = keyOf[n]; k >= 0) {
                // Rows of one employee repeat their keys: the row above's id is taken without a look-up.
                auto& above = aboveKeys_[static_cast<std::size_t>(k)];
                if (!above.second || above.first != u) above = {std::string(u), ranks_.add(u)};
                key[static_cast<std::size_t>(k)] = *above.second;
            }
        }
    }
    Day_Lines finish()
    {
        // Ranks depend on the complete set of texts, so ranking comes after the last add() and
        // before any rankOf().
        ranks_.rank();
        std::vector<std::array<std::uint32_t, 5>> order; // the ranks of the four keys, then the line
        order.reserve(keys_.size());
        for (std::size_t k = 0; k < keys_.size(); ++k)
            order.push_back({ranks_.rankOf(keys_[k][0]), ranks_.rankOf(keys_[k][1]), ranks_.rankOf(keys_[k][2]),
                             ranks_.rankOf(keys_[k][3]), static_cast<std::uint32_t>(k)});
        // The line number as last element makes every entry different, so a plain sort still
        // leaves lines with equal keys in write order.
        std::sort(order.begin(), order.end());
        out_.order.reserve(order.size());
        for (const auto& o : order) out_.order.push_back(o[4]);
        // The collected lines are moved out, so a reader serves for one result only.
        return std::move(out_);
    }

private:
    Day_Lines out_;
    std::vector<std::array<std::uint32_t, 4>> keys_; // db::TextRanks ids of T_4, T_3, T_2, T_5
    // Must stay declared before fill_, which is built from it; members are constructed in the
    // order of their declaration.
    Text_Pool pool_;
    Row_Texts fill_{pool_};
    db::TextRanks ranks_;
    std::array<std::pair<std::string, std::optional<std::uint32_t>>, 4> aboveKeys_;
};

// Scratch TA_Day_End rows as `SELECT *` hands them back, in key order, made into summary days.
// Fields by position, as the layout places them: 1 Per_Name, 2 Per_Code, 3 Dept_Name, 4 QJ_Date,
// 5 Sum_Type, 6.. the figures in Grid_Sum column order. Then ordered by Dept_Name (as the
// column orders its texts) and Per_Code, ties in key order, the order of a read sorted by the
// engine.
class Stored_Day_Reader {
public:
    // The fields end at 30, the position of Sum_JiaLei_15, even if the grid is wider; a narrower
    // grid lowers the limit to its own last column.
    explicit Stored_Day_Reader(int last) { out_.fields = std::min(30, last); }
    void add(const db::RowReader& t)
    {
        Stored_Days::Day& d = out_.days.emplace_back();
        const std::string_view dept = t.view(3);
        deptKeys_.push_back(ranks_.add(dept));
        d.dept = pool_.get(dept);
        d.name = pool_.get(t.view(1));
        d.iso = pool_.get(t.view(4));
        d.type = pool_.get(t.view(5));
        d.code = t.integer(2);
        // The figures of all days lie in one flat list, fields - 5 to a day. Fill_Summary finds a
        // day by multiplying, so every row must add the same number.
        for (int c = 6; c <= out_.fields; ++c) out_.figures.push_back(t.integer(c));
    }
    Stored_Days finish()
    {
        ranks_.rank();
        std::vector<std::tuple<std::uint32_t, qint64, std::uint32_t>> order; // department rank, staff number, row
        order.reserve(out_.days.size());
        for (std::size_t k = 0; k < out_.days.size(); ++k)
            order.emplace_back(ranks_.rankOf(deptKeys_[k]), out_.days[k].code, static_cast<std::uint32_t>(k));
        // The row number as third element settles ties, which keeps an employee's days in the
        // order they were added.
        std::sort(order.begin(), order.end());
        out_.order.reserve(order.size());
        for (const auto& o : order) out_.order.push_back(std::get<2>(o));
        return std::move(out_);
    }

private:
    Stored_Days out_;
    std::vector<std::uint32_t> deptKeys_; // db::TextRanks ids
    Text_Pool pool_;
    db::TextRanks ranks_;
};

} // namespace

Day_Lines Read_Day_Report(db::Connection& set, std::size_t expected)
{
    // Read back in write order (the row key: Temp_2 has none of its own), without the engine's
    // sort of every row.
    Day_Line_Reader lines(expected);
    // Neither key is a declared column: rowid is SQLite's row number and ctid PostgreSQL's
    // physical row position. The sequence matters because the reader breaks ties by it.
    const QString rowKey = set.engine() == db::Engine::Sqlite ? QStringLiteral("rowid") : QStringLiteral("ctid");
    db::Statement read(set, QStringLiteral("SELECT T_1,T_2,T_3,T_4,T_5,T_6,T_7,T_8,T_9,T_10,T_11,T_12,T_13,T_14,T_15,T_16 "
                                           "FROM Temp_2 ORDER BY ") + rowKey);
    read.run(db::BoundValues(), [&](const db::RowReader& t) { lines.add(t); });
    return lines.finish();
}

// Gives the lines from values still in memory, through the same reader as Read_Day_Report, so both
// routes sort and parse alike. The batches must come in the order they were written, as ties are
// settled by position.
Day_Lines Day_Lines_Of(const std::vector<Shared_Rows>& written)
{
    std::size_t expected = 0;
    for (const Shared_Rows& rows : written) expected += rows->count;
    Day_Line_Reader lines(expected);
    for (const Shared_Rows& rows : written)
        db::readRows(rows->values, 16, 0, [&](const db::RowReader& t) { lines.add(t); });
    return lines.finish();
}

Stored_Days Read_Stored_Days(db::Connection& set, int last)
{
    Stored_Day_Reader days(last);
    db::Statement read(set, QStringLiteral("SELECT * FROM TA_Day_End ORDER BY ID"));
    read.run(db::BoundValues(), [&](const db::RowReader& t) { days.add(t); });
    return days.finish();
}

Stored_Days Stored_Days_Of(const std::vector<Shared_Rows>& written, int last)
{
    // Field 0 is the key, which the reading leaves alone; fields beyond a row's values hold the
    // columns' default 0.
    Stored_Day_Reader days(last);
    for (const Shared_Rows& rows : written) {
        // An empty batch is skipped before its count is used as a divisor. The width comes from
        // the data: 1000 values in 50 rows make 20 columns.
        if (rows->count == 0) continue;
        const int columns = rows->values.size() / static_cast<int>(rows->count);
        db::readRows(rows->values, columns, 1, [&](const db::RowReader& t) { days.add(t); });
    }
    return days.finish();
}

void Fill_Day_Report(TA_End_View& v, Store_Context& ctx, const Day_Lines& lines)
{
    FlexGrid& day = *v.Grid_Day;
    // A group figure stays empty until a line supplies one, so a column without figures shows a
    // blank subtotal. The grand totals start at 0 and always show a number.
    std::array<std::optional<std::int64_t>, 7> group{};
    std::array<std::int64_t, 7> grand{};
    QString lastDay, lastDept;
    restart(ctx, static_cast<int>(lines.order.size()));

    // Six cells after the leading label bring the second label to column 7, and the seven sums
    // follow in columns 8 to 14, below the figures they add up.
    auto sumRow = [&](const QString& label, const QColor& back, auto&& sums) {
        QStringList f{label};
        for (int k = 1; k < 6; ++k) f << QString();
        f << label;
        for (const auto& s : sums) f << s;
        const int row = day.addRow(f);
        day.merge(row, 1, row, 7);
        day.setAlignment(row, 1, row, 7, Align::Right);
        day.setBackColor(row, 1, row, 14, back);
    };
    // Adds the group to the grand totals as well as printing it, so it must run exactly once per
    // group: before the next header, and once after the last line.
    auto closeGroup = [&] {
        QStringList texts;
        for (std::size_t k = 0; k < 7; ++k) {
            texts << (group[k] ? textOf(*group[k]) : QString());
            grand[k] += group[k].value_or(0);
        }
        sumRow(ctx.subtotal, kGrey, texts);
    };

    int read_ = 0;
    for (const std::uint32_t k : lines.order) {
        const Day_Line& t = lines.lines[k];
        const QString& dayIso = t.texts[3];
        const QString& dept = t.texts[2];
        // The test for the first line is needed because lastDay and lastDept start out empty, and
        // a first line with both texts empty would otherwise get no header.
        if (read_ == 0 || dayIso != lastDay || dept != lastDept) {
            if (read_ > 0) closeGroup();
            const QDate d = QDate::fromString(dayIso, QStringLiteral("yyyy-MM-dd"));
            const int row = day.addRow({dept + QStringLiteral("--------") + Short_Date(d)});
            day.setCellData(row, 1, dayIso);
            day.merge(row, 1, row, 14);
            day.setAlignment(row, 1, row, 14, Align::Left);
            day.setBackColor(row, 1, row, 14, kGreen);
            group = {};
        }
        // Column 0 first, so the grid takes the row as it is.
        std::vector<QString> f;
        f.reserve(15);
        f.emplace_back();
        f.push_back(t.texts[0]);
        f.push_back(t.texts[1]);
        f.push_back(t.texts[4]);
        // T_6 to T_16 go to columns 4 to 14. T_3 and T_4, department and date, are left out
        // because the group's header row carries them.
        for (std::size_t n = 5; n < 16; ++n) f.push_back(t.texts[n]);
        day.addRowCells(std::move(f), {});
        for (std::size_t j = 0; j < 7; ++j)
            if (t.figures[j]) group[j] = group[j].value_or(0) + *t.figures[j];
        step(ctx);
        lastDay = dayIso;
        lastDept = dept;
        ++read_;
    }
    // Without any line there is no open group, so neither a subtotal nor a total is added.
    if (read_ > 0) {
        closeGroup();
        QStringList texts;
        for (std::int64_t s : grand) texts << textOf(s);
        sumRow(ctx.total, kCyan, texts);
    }
}

// Only collects the rows, so a bad staff number or a missing date throws before this function's
// caller has anything to insert. Values follow the order of out.columns and not that of the grid.
// Column 11 is one of three columns that QjRow fills with the same amount. The unit is taken as
// shown at that moment: "Day" before Finish_Calculated_Grids, and the Chinese word after it when
// languageNo is 0.
Table_Rows Leave_Result_Rows(TA_End_View& v, Store_Context& ctx)
{
    FlexGrid& qj = *v.Grid_QJ;
    Table_Rows out;
    out.columns = QStringList{"Dept_Name", "Per_Name", "Per_Code", "QJ_Date", "QJ_Type", "QJ_Unit", "Time_B", "Time_E", "ZH_Time"};
    restart(ctx, qj.rows());
    for (int r = 1; r < qj.rows(); ++r) {
        db::BoundValues& row = out.values;
        ++out.count;
        row.text(qj.text(r, 3)).text(qj.text(r, 1)).number(staffNumber(qj.text(r, 2))).text(Iso_Date_Of(qj, r, 4));
        row.text(qj.text(r, 6)).text(qj.text(r, 7)).text(qj.text(r, 8)).text(qj.text(r, 9)).text(qj.text(r, 11));
        step(ctx);
    }
    return out;
}

void Fill_Summary(TA_End_View& v, Store_Context& ctx, const Stored_Days& stored)
{
    FlexGrid& sum = *v.Grid_Sum;
    const int last = sum.cols() - 1;
    // Cuts the grid back to its first two rows, so filling it again replaces the former contents.
    sum.setRows(2);
    // Must not exceed `last`, because the sum vectors below have last + 1 elements and are indexed
    // up to `fields`. Readers given this grid's last column keep to that.
    const int fields = stored.fields;
    const std::size_t width = static_cast<std::size_t>(std::max(0, fields - 5));
    const int count = static_cast<int>(stored.days.size());
    // 64-bit sums: due minutes x 100 of a large company over two months pass 2^31.
    std::vector<std::int64_t> dept(static_cast<std::size_t>(last + 1)), grand(dept.size()), person(dept.size());
    int personRow = -1;
    std::optional<qint64> lastCode;
    QString lastDept;
    restart(ctx, count);

    // An employee's row is added when the first day arrives, with its figures still blank; they
    // are written here once the days are summed. A personRow of -1 means that no row is waiting,
    // which makes a repeated call harmless.
    auto flushPerson = [&] {
        if (personRow < 0) return;
        for (int c = 6; c <= last; ++c) sum.setText(personRow, c, textOf(person[static_cast<std::size_t>(c)]));
        personRow = -1;
    };
    auto sumsRow = [&](const QString& label, const QColor& back, const std::vector<std::int64_t>& sums) {
        QStringList f{label, label, QString(), QString(), QString()};
        for (int c = 6; c <= last; ++c) f << textOf(sums[static_cast<std::size_t>(c)]);
        const int row = sum.addRow(f);
        sum.merge(row, 1, row, 2);
        sum.setAlignment(row, 1, row, 2, Align::Right);
        sum.setBackColor(row, 1, row, last, back);
    };
    // The flush matters most at the very end, where no further employee follows to trigger it and
    // the last row would stay without figures.
    auto closeDept = [&] {
        flushPerson();
        sumsRow(ctx.subtotal, kGrey, dept);
        for (std::size_t c = 6; c < dept.size(); ++c) grand[c] += dept[c];
    };

    int i = 0;
    for (const std::uint32_t k : stored.order) {
        const Stored_Days::Day& t = stored.days[k];
        // Days are visited in sorted order but their figures lie in reading order, hence k and not
        // i. With fields = 20 the width is 15, so day 2 starts at element 30 with its column 6.
        const std::int64_t* figures = stored.figures.data() + k * width;
        auto f = [figures](int c) { return figures[c - 6]; }; // field c
        const QString& deptName = t.dept;
        const qint64 code = t.code;
        if (i == 0 || deptName != lastDept) {
            if (i > 0) closeDept();
            const int row = sum.addRow({deptName + QString(8, QLatin1Char(' ')) + Short_Date(ctx.from) +
                                        QStringLiteral(" ---- ") + Short_Date(ctx.to)});
            sum.merge(row, 1, row, last);
            sum.setAlignment(row, 1, row, last, Align::Left);
            sum.setBackColor(row, 1, row, last, kGreen);
            std::fill(dept.begin(), dept.end(), 0);
            // A new department never continues the previous one's last employee.
            lastCode.reset();
        }
        // Adding up works because the order puts an employee's days within a department next to
        // each other. Name, date and day type in the row are those of the first day.
        if (lastCode && code == *lastCode) {
            for (int c = 6; c <= fields; ++c) person[static_cast<std::size_t>(c)] += f(c);
        } else {
            flushPerson();
            const QString& iso = t.iso;
            personRow = sum.addRow({t.name, QString::number(code), deptName, QString(), t.type});
            Set_Date_Cell(sum, personRow, 4, QDate::fromString(iso, QStringLiteral("yyyy-MM-dd")));
            // Puts the stored text itself in the cell data; if it did not parse as a date, the
            // call above would have left an empty string there.
            sum.setCellData(personRow, 4, iso);
            std::fill(person.begin(), person.end(), 0);
            for (int c = 6; c <= fields; ++c) person[static_cast<std::size_t>(c)] = f(c);
        }
        for (int c = 6; c <= fields; ++c) dept[static_cast<std::size_t>(c)] += f(c);
        step(ctx);
        lastDept = deptName;
        lastCode = code;
        ++i;
    }
    if (i > 0) {
        closeDept();
        sumsRow(ctx.total, kCyan, grand);
    }
    // Absent, late and early in red.
    redColumns(sum, 11, 13);
}

// Reads with the grid's own last column, which keeps the field count within the sums of
// Fill_Summary. ctx.set must point to an open connection.
void Rebuild_Summary(TA_End_View& v, Store_Context& ctx)
{
    Fill_Summary(v, ctx, Read_Stored_Days(*ctx.set, v.Grid_Sum->cols() - 1));
}

void Finish_Calculated_Grids(TA_End_View& v, Store_Context& ctx, int nameWidth)
{
    const int lang = ctx.languageNo;
    FlexGrid& qj = *v.Grid_QJ;
    if (lang == 0) {
        // This grid's data starts in row 1, while the loops over the other three grids start in
        // row 2.
        for (int r = 1; r < qj.rows(); ++r) {
            const QString unit = qj.text(r, 7);
            if (unit == QLatin1String("Day"))
                qj.setText(r, 7, u8("天"));
            else if (unit == QLatin1String("Hour"))
                qj.setText(r, 7, u8("小时"));
        }
    }
    FlexGrid& jb = *v.Grid_JB;
    for (int r = 2; r < jb.rows(); ++r) {
        wordForDay(jb, r, lang);
        const QString type = jb.text(r, 11);
        if (type == QLatin1String("0"))
            jb.setText(r, 11, lang == 0 ? u8("自由加班") : QStringLiteral("Free Overtime"));
        else if (type == QLatin1String("1"))
            jb.setText(r, 11, lang == 0 ? u8("加班") : QStringLiteral("Overtime"));
    }
    FlexGrid& qq = *v.Grid_QQ;
    for (int r = 2; r < qq.rows(); ++r) wordForDay(qq, r, lang);
    redColumns(qq, 12, 14);
    FlexGrid& cq = *v.Grid_CQ;
    // Subtotal and total rows have no staff number; without this test their empty column 6 would
    // be given the word for a missing schedule.
    for (int r = 2; r < cq.rows(); ++r)
        if (!cq.text(r, 2).trimmed().isEmpty()) wordForDay(cq, r, lang);
    redColumns(cq, 17, 19);

    v.Finish_Grid(cq, nameWidth);
    v.Finish_Grid(qq, nameWidth);
    v.Finish_Grid(jb, nameWidth);
    v.Finish_Grid(qj, nameWidth);
}

void Finish_Regrouped_Grids(TA_End_View& v, Store_Context& ctx, int nameWidth)
{
    const int lang = ctx.languageNo;
    v.Finish_Grid(*v.Grid_Day, nameWidth);
    redColumns(*v.Grid_Day, 11, 13);
    // Column 16 holds the business trips. Its caption is replaced for languages other than 0
    // before Finish_Grid handles the grid.
    if (lang != 0) v.Grid_Sum->setText(0, 16, QStringLiteral("Business Leave"));
    v.Finish_Grid(*v.Grid_Sum, nameWidth);
}

// Rewrites minute figures as times for each key whose Sum_Unit is 2. Run it after the steps that
// take figures from the grids: Add_Day_Result_Row, for one, expects numbers in its cells.
void Shu_Min_Time(TA_End_View& v, db::Connection& main)
{
    for (const calc::TimeColumns& key : calc::kTimeColumns) {
        const db::Recordset rs = main.query(QStringLiteral("SELECT Sum_Unit FROM TA_Sys_Sum WHERE Sum_Type = ? ORDER BY ID"),
                                            {QString::fromLatin1(key.sumType)});
        // Without its row a key keeps its figures as they are.
        if (rs.isEmpty() || rs.number(QStringLiteral("Sum_Unit")) != 2) continue;
        // A first column of 0 or less means the key has no column in that grid, and a negative
        // last column means up to the grid's end. Blank cells stay blank, and a cell is set only
        // if its text changes.
        auto rewrite = [](FlexGrid& g, int first, int last) {
            if (first <= 0) return;
            if (last < 0) last = g.cols() - 1;
            for (int r = 2; r < g.rows(); ++r)
                for (int c = first; c <= last; ++c) {
                    const QString text = g.text(r, c);
                    if (text.isEmpty()) continue;
                    const QString shown = QString::fromStdString(calc::minutesCellAsTime(text.toStdString()));
                    if (shown != text) g.setText(r, c, shown);
                }
        };
        rewrite(*v.Grid_Sum, key.gridSum[0], key.gridSum[1]);
        for (int c : key.gridCq) rewrite(*v.Grid_CQ, c, c);
        for (int c : key.gridQq) rewrite(*v.Grid_QQ, c, c);
        for (int c : key.gridJb) rewrite(*v.Grid_JB, c, c);
        for (int c : key.gridDay) rewrite(*v.Grid_Day, c, c);
    }
}

} // namespace tessaly::calculation
