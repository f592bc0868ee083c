/*
 * Stores a grid's rows, columns, merges and cell formats, and works out how wide columns must be
 * for their content. A row's text, data and format lists may be shorter than the column count, and
 * readers treat a missing entry as empty or default. A cell holds just an index into a table of
 * distinct formats, and the format setters go through changeFormat, which swaps that index. Merges
 * are clamped when made and trimmed when rows or columns go, so other methods can index by them
 * directly.
 */
#include "tessaly/grid/grid_data.h"

#include <QFontMetricsF>

#include <algorithm>
#include <array>
#include <cmath>

namespace tessaly::grid {

namespace {
// Added to each measured text width, and also the smallest width fitWidths gives a column.
constexpr int kTextPadding = 8;
constexpr int kCheckBoxWidth = 20;
} // namespace

// Flags and enums get separate bit positions, so bold alone (4) and wrap alone (8) differ. Equal
// formats must hash equally, because intern finds shared entries through this hash.
std::size_t GridData::FormatHash::operator()(const CellFormat& f) const noexcept
{
    std::size_t h = f.back;
    h = h * 1000003u ^ f.fore;
    h = h * 1000003u ^ (static_cast<std::size_t>(f.hasBack) | (f.hasFore << 1) | (f.bold << 2) |
                         (f.wrap << 3) | (static_cast<std::size_t>(f.align) << 4) |
                         (static_cast<std::size_t>(f.type) << 8));
    return h;
}

GridData::GridData()
{
    // The default format must take index 0: changeFormat pads rows with 0, and format() falls back
    // to entry 0.
    formatTable_.push_back(CellFormat{});
    formatIndex_.emplace(CellFormat{}, 0u);
    font_ = QFont(QStringLiteral("Sans Serif"), 9);
    setRows(2);
    setCols(2);
}

// A negative count becomes 0. Growing leaves merges alone, while shrinking trims them: with n = 5,
// a merge over rows 3 to 6 becomes 3 to 4.
void GridData::setRows(int n)
{
    n = std::max(0, n);
    if (n < rows()) {
        rows_.resize(static_cast<std::size_t>(n));
        // Spans of removed rows go with them; spans across the cut are shortened.
        std::vector<CellRange> kept;
        for (CellRange m : merges_) {
            if (m.row1 >= n)
                continue;
            m.row2 = std::min(m.row2, n - 1);
            // Cut at n = 4, a one-column merge over rows 3 to 6 would cover row 3 alone, and a
            // merge of one cell is not kept.
            if (!m.singleCell())
                kept.push_back(m);
        }
        merges_ = std::move(kept);
    } else {
        rows_.resize(static_cast<std::size_t>(n));
    }
}

// Row lists are cut here but not padded on growth, since readers check their length. Without the
// cut, old text would reappear once columns were added again.
void GridData::setCols(int n)
{
    n = std::max(0, n);
    if (n < cols()) {
        for (Row& row : rows_) {
            if (row.cells.size() > static_cast<std::size_t>(n))
                row.cells.resize(static_cast<std::size_t>(n));
            if (row.formats.size() > static_cast<std::size_t>(n))
                row.formats.resize(static_cast<std::size_t>(n));
            if (row.data.size() > static_cast<std::size_t>(n))
                row.data.resize(static_cast<std::size_t>(n));
        }
        std::vector<CellRange> kept;
        for (CellRange m : merges_) {
            if (m.col1 >= n)
                continue;
            m.col2 = std::min(m.col2, n - 1);
            if (!m.singleCell())
                kept.push_back(m);
        }
        merges_ = std::move(kept);
    }
    columns_.resize(static_cast<std::size_t>(n));
}

// Column 0 gets a blank because it shows the row number, so fields[0] lands in column 1. Fields
// past the last column are dropped: with 4 columns and 5 fields, the first 3 are kept. Returns the
// new row's index.
int GridData::addRow(const QStringList& fields)
{
    std::vector<QString> cells;
    cells.reserve(static_cast<std::size_t>(std::min<qsizetype>(fields.size(), cols())) + 1);
    cells.emplace_back();
    for (qsizetype i = 0; i < fields.size() && static_cast<int>(cells.size()) < cols(); ++i)
        cells.push_back(fields[i]);
    Row row;
    row.cells = std::move(cells);
    rows_.push_back(std::move(row));
    return rows() - 1;
}

// Makes the same shift by one column, but inside the caller's own vector, whose contents must not
// be relied on afterwards.
int GridData::addRow(std::vector<QString>&& fields)
{
    fields.insert(fields.begin(), QString());
    return addRowCells(std::move(fields), {});
}

// Takes the cells from column 0 on without a shift, so the caller supplies that first entry. Short
// lists are fine; long ones are cut to the column count.
int GridData::addRowCells(std::vector<QString>&& cells, std::vector<QString>&& data)
{
    const auto columns = static_cast<std::size_t>(std::max(0, cols()));
    if (cells.size() > columns) cells.resize(columns);
    if (data.size() > columns) data.resize(columns);
    Row row;
    row.cells = std::move(cells);
    row.data = std::move(data);
    rows_.push_back(std::move(row));
    return rows() - 1;
}

// Merges below the row move up and merges containing it lose a row: for a merge over rows 2 to 4,
// removing row 1 gives 1 to 3, and removing row 3 gives 2 to 3. Row indexes held elsewhere shift
// as well.
bool GridData::removeRow(int row)
{
    if (row < 0 || row >= rows())
        return false;
    rows_.erase(rows_.begin() + row);
    std::vector<CellRange> kept;
    for (CellRange m : merges_) {
        if (m.row1 > row) {
            --m.row1;
            --m.row2;
        } else if (m.row2 >= row) {
            --m.row2;
        }
        // A merge lying wholly in the removed row now has row2 below row1, and goes together with
        // those reduced to one cell.
        if (m.row2 >= m.row1 && !m.singleCell())
            kept.push_back(m);
    }
    merges_ = std::move(kept);
    return true;
}

QString GridData::text(int r, int c) const
{
    if (!validCell(r, c))
        return {};
    // The number is computed from the row index, so it stays right after removeRow without
    // renumbering. Text stored in column 0 shows in heading rows only.
    if (c == 0 && r >= fixedRows_)
        return QString::number(r);
    const Row& row = rows_[static_cast<std::size_t>(r)];
    return static_cast<std::size_t>(c) < row.cells.size() ? row.cells[static_cast<std::size_t>(c)] : QString();
}

void GridData::setText(int r, int c, const QString& text)
{
    if (!validCell(r, c))
        return;
    Row& row = rows_[static_cast<std::size_t>(r)];
    if (row.cells.size() <= static_cast<std::size_t>(c)) {
        // Reading past the stored cells already gives an empty string, so clearing such a cell
        // needs no storage.
        if (text.isEmpty())
            return;
        row.cells.resize(static_cast<std::size_t>(c) + 1);
    }
    row.cells[static_cast<std::size_t>(c)] = text;
}

QString GridData::cellData(int r, int c) const
{
    if (!validCell(r, c))
        return {};
    const Row& row = rows_[static_cast<std::size_t>(r)];
    return static_cast<std::size_t>(c) < row.data.size() ? row.data[static_cast<std::size_t>(c)] : QString();
}

// Unlike setText, this grows the list even for an empty value.
void GridData::setCellData(int r, int c, const QString& value)
{
    if (!validCell(r, c))
        return;
    Row& row = rows_[static_cast<std::size_t>(r)];
    if (row.data.size() <= static_cast<std::size_t>(c))
        row.data.resize(static_cast<std::size_t>(c) + 1);
    row.data[static_cast<std::size_t>(c)] = value;
}

// A negative stored width stands for the default; 0 is a real width and hides the column.
int GridData::columnWidth(int c) const
{
    if (c < 0 || c >= cols())
        return 0;
    const int w = columns_[static_cast<std::size_t>(c)].width;
    return w < 0 ? defaultColumnWidth_ : w;
}

// Negative input is stored as 0, so it hides the column instead of bringing back the default
// width.
void GridData::setColumnWidth(int c, int width)
{
    if (c >= 0 && c < cols())
        columns_[static_cast<std::size_t>(c)].width = std::max(0, width);
}

int GridData::totalColumnWidth() const
{
    int sum = 0;
    for (int c = 0; c < cols(); ++c)
        sum += columnWidth(c);
    return sum;
}

int GridData::rowHeight(int r) const
{
    if (r < 0 || r >= rows())
        return 0;
    const int h = rows_[static_cast<std::size_t>(r)].height;
    return h < 0 ? defaultRowHeight_ : h;
}

void GridData::setRowHeight(int r, int height)
{
    if (r >= 0 && r < rows())
        rows_[static_cast<std::size_t>(r)].height = std::max(0, height);
}

void GridData::setColumnAlign(int c, Align a)
{
    if (c >= 0 && c < cols())
        columns_[static_cast<std::size_t>(c)].align = a;
}

// effectiveType returns the column's type as it stands, with nothing further to fall back on, so
// Inherit is stored as Text.
void GridData::setColumnType(int c, CellType t)
{
    if (c >= 0 && c < cols())
        columns_[static_cast<std::size_t>(c)].type = t == CellType::Inherit ? CellType::Text : t;
}

void GridData::setColumnLocked(int c, bool locked)
{
    if (c >= 0 && c < cols())
        columns_[static_cast<std::size_t>(c)].locked = locked;
}

void GridData::setComboItems(int c, const QStringList& items)
{
    if (c >= 0 && c < cols())
        columns_[static_cast<std::size_t>(c)].comboItems = items;
}

// The result refers to a table entry that many cells may share.
const CellFormat& GridData::format(int r, int c) const
{
    if (validCell(r, c)) {
        const Row& row = rows_[static_cast<std::size_t>(r)];
        if (static_cast<std::size_t>(c) < row.formats.size())
            return formatTable_[row.formats[static_cast<std::size_t>(c)]];
    }
    return formatTable_[0];
}

Align GridData::effectiveAlign(int r, int c) const
{
    const Align a = format(r, c).align;
    if (a != Align::Inherit)
        return a;
    const Align ca = (c >= 0 && c < cols()) ? columns_[static_cast<std::size_t>(c)].align : Align::Inherit;
    return ca == Align::Inherit ? Align::Left : ca;
}

// The cell's own type is checked first and so wins in heading rows too; the rule below concerns
// the column's type.
CellType GridData::effectiveType(int r, int c) const
{
    const CellType t = format(r, c).type;
    if (t != CellType::Inherit)
        return t;
    // Heading rows always show their text, whatever the column's cell type.
    if (r < fixedRows_ || c < 0 || c >= cols())
        return CellType::Text;
    return columns_[static_cast<std::size_t>(c)].type;
}

// Orders the corners first, so a range may be given from any corner. A range outside the grid
// comes back inverted: with 10 rows, rows 12 to 14 become 12 to 9. Callers have to test for that,
// as changeFormat and merge do.
CellRange GridData::clamp(const CellRange& in) const
{
    CellRange r{std::min(in.row1, in.row2), std::min(in.col1, in.col2), std::max(in.row1, in.row2),
                std::max(in.col1, in.col2)};
    r.row1 = std::max(0, r.row1);
    r.col1 = std::max(0, r.col1);
    r.row2 = std::min(rows() - 1, r.row2);
    r.col2 = std::min(cols() - 1, r.col2);
    return r;
}

// Entries are appended and not altered, so indexes already held by rows keep their meaning.
std::uint32_t GridData::intern(const CellFormat& f)
{
    auto it = formatIndex_.find(f);
    if (it != formatIndex_.end())
        return it->second;
    const auto index = static_cast<std::uint32_t>(formatTable_.size());
    formatTable_.push_back(f);
    formatIndex_.emplace(f, index);
    return index;
}

// Calls fn once per distinct old format and reuses the result, so fn may depend on nothing but the
// format it is given. Colouring 1000 cells that all hold index 0 runs it once.
template <typename Fn> void GridData::changeFormat(const CellRange& range, Fn&& fn)
{
    const CellRange r = clamp(range);
    if (r.row1 > r.row2 || r.col1 > r.col2)
        return;
    // Most ranges map every old format to the same new one: remember the mapping.
    std::unordered_map<std::uint32_t, std::uint32_t> mapped;
    for (int row = r.row1; row <= r.row2; ++row) {
        auto& formats = rows_[static_cast<std::size_t>(row)].formats;
        if (formats.size() <= static_cast<std::size_t>(r.col2))
            formats.resize(static_cast<std::size_t>(r.col2) + 1, 0u);
        for (int c = r.col1; c <= r.col2; ++c) {
            std::uint32_t& idx = formats[static_cast<std::size_t>(c)];
            auto it = mapped.find(idx);
            if (it == mapped.end()) {
                // Works on a copy: editing the entry itself would restyle every cell that shares
                // it and leave formatIndex_ out of step.
                CellFormat f = formatTable_[idx];
                fn(f);
                it = mapped.emplace(idx, intern(f)).first;
            }
            idx = it->second;
        }
    }
}

// An invalid colour clears the background. The value is reset to 0 as well, so cleared cells can
// share one entry whatever colour they had.
void GridData::setBackColor(const CellRange& range, const QColor& color)
{
    changeFormat(range, [&](CellFormat& f) {
        f.hasBack = color.isValid();
        f.back = color.isValid() ? color.rgb() : 0;
    });
}

void GridData::setForeColor(const CellRange& range, const QColor& color)
{
    changeFormat(range, [&](CellFormat& f) {
        f.hasFore = color.isValid();
        f.fore = color.isValid() ? color.rgb() : 0;
    });
}

void GridData::setAlign(const CellRange& range, Align a)
{
    changeFormat(range, [&](CellFormat& f) { f.align = a; });
}

void GridData::setBold(const CellRange& range, bool bold)
{
    changeFormat(range, [&](CellFormat& f) { f.bold = bold; });
}

void GridData::setWrap(const CellRange& range, bool wrap)
{
    changeFormat(range, [&](CellFormat& f) { f.wrap = wrap; });
}

void GridData::setCellType(const CellRange& range, CellType t)
{
    changeFormat(range, [&](CellFormat& f) { f.type = t; });
}

// Existing merges that touch the range are dropped whole, which keeps merges from overlapping.
// This happens before the single-cell test, so merging one cell removes the merge over it and
// still returns false.
bool GridData::merge(const CellRange& range)
{
    const CellRange r = clamp(range);
    if (r.row1 > r.row2 || r.col1 > r.col2)
        return false;
    unmerge(r);
    if (r.singleCell())
        return false;
    merges_.push_back(r);
    return true;
}

void GridData::unmerge(const CellRange& range)
{
    std::erase_if(merges_, [&](const CellRange& m) { return m.intersects(range); });
}

// The pointer leads into merges_ and is good only until the merges next change. As merges do not
// overlap, the first hit is the only one.
const CellRange* GridData::mergeAt(int r, int c) const
{
    for (const CellRange& m : merges_)
        if (m.contains(r, c))
            return &m;
    return nullptr;
}

namespace {

// Text widths in the grid's font, plain and bold. Latin-1 texts (dates, numbers, staff numbers)
// are summed from a table of advances: measuring two million cells one by one through the shaper
// would take seconds. Other texts go through the shaper once per distinct text and weight. The
// advances are fractional and the sum is rounded up: rounded advances add up to less than the
// drawn text, which the view then cuts.
class TextMeasure {
public:
    explicit TextMeasure(const QFont& font) : plain_(font), bold_(boldOf(font))
    {
        for (int ch = 0; ch < 256; ++ch) {
            plainAdv_[static_cast<std::size_t>(ch)] = plain_.horizontalAdvance(QChar(ch));
            boldAdv_[static_cast<std::size_t>(ch)] = bold_.horizontalAdvance(QChar(ch));
        }
    }

    int width(const QString& s, bool isBold)
    {
        qreal w = 0;
        const auto& adv = isBold ? boldAdv_ : plainAdv_;
        for (QChar ch : s) {
            // One character outside the table sends the whole text to the shaper, and the sum so
            // far is discarded.
            if (ch.unicode() > 255)
                return shaped(s, isBold);
            w += adv[ch.unicode()];
        }
        // Three characters of 5.4 sum to 16.2 and give 17; rounding each one first would give 15.
        return static_cast<int>(std::ceil(w));
    }

    // The width of a row number (n >= 0), as the text QString::number(n) would measure.
    int numberWidth(int n, bool isBold) const
    {
        const auto& adv = isBold ? boldAdv_ : plainAdv_;
        qreal w = 0;
        // Digits are added from the last to the first, which does not change the sum. Testing at
        // the end lets 0 measure as one digit.
        do {
            w += adv[static_cast<std::size_t>('0' + n % 10)];
            n /= 10;
        } while (n > 0);
        return static_cast<int>(std::ceil(w));
    }

private:
    static QFont boldOf(QFont f)
    {
        f.setBold(true);
        return f;
    }
    int shaped(const QString& s, bool isBold)
    {
        // The same text has another width in bold, hence one cache per weight.
        QHash<QString, int>& cache = isBold ? boldShaped_ : plainShaped_;
        const auto it = cache.constFind(s);
        if (it != cache.cend())
            return *it;
        const int w = static_cast<int>(std::ceil(isBold ? bold_.horizontalAdvance(s) : plain_.horizontalAdvance(s)));
        cache.insert(s, w);
        return w;
    }

    QFontMetricsF plain_;
    QFontMetricsF bold_;
    std::array<qreal, 256> plainAdv_{};
    std::array<qreal, 256> boldAdv_{};
    QHash<QString, int> plainShaped_;
    QHash<QString, int> boldShaped_;
};

} // namespace

int GridData::fitWidth(int c) const
{
    if (c < 0 || c >= cols())
        return 0;
    return fitWidths(c, c).front();
}

std::vector<int> GridData::fitWidths() const
{
    return cols() > 0 ? fitWidths(0, cols() - 1) : std::vector<int>();
}

// Needs 0 <= first <= last < cols(), which both callers ensure. Entry k of the result belongs to
// column first + k.
std::vector<int> GridData::fitWidths(int first, int last) const
{
    const std::size_t span = static_cast<std::size_t>(last - first + 1);
    TextMeasure measure(font_);

    // Cells under a merge across columns do not count: one flag per row and fitted column.
    std::vector<char> skip;
    for (const CellRange& m : merges_) {
        if (m.col1 == m.col2 || m.col2 < first || m.col1 > last)
            continue;
        // Allocated at the first merge that matters, so an empty skip means no cell is left out.
        // With columns 2 to 4 fitted, row 5, column 3 has flag 5 * 3 + 1 = 16.
        if (skip.empty())
            skip.assign(static_cast<std::size_t>(rows()) * span, 0);
        for (int r = m.row1; r <= m.row2; ++r)
            for (int c = std::max(first, m.col1); c <= std::min(last, m.col2); ++c)
                skip[static_cast<std::size_t>(r) * span + static_cast<std::size_t>(c - first)] = 1;
    }

    // Row by row, so each row's cells and formats are read once for every column.
    std::vector<int> widest(span, 0);
    for (int r = 0; r < rows(); ++r) {
        const Row& row = rows_[static_cast<std::size_t>(r)];
        for (int c = first; c <= last; ++c) {
            const std::size_t k = static_cast<std::size_t>(c - first);
            if (!skip.empty() && skip[static_cast<std::size_t>(r) * span + k])
                continue;
            const CellFormat& f = format(r, c);
            const CellType t = effectiveType(r, c);
            if (t == CellType::CheckBox) {
                widest[k] = std::max(widest[k], kCheckBoxWidth);
                continue;
            }
            if (t == CellType::Image) {
                // The cell's text is the key of its image. A null image has width 0 and asks for
                // 4, which the minimum below raises.
                const QImage img = images_.value(text(r, c));
                widest[k] = std::max(widest[k], img.width() + 4);
                continue;
            }
            int w = 0;
            // Mirrors the row number rule in text(); the two must stay in step or the column is
            // fitted to text that is not shown.
            if (c == 0 && r >= fixedRows_) {
                w = measure.numberWidth(r, f.bold);
            } else {
                if (static_cast<std::size_t>(c) >= row.cells.size())
                    continue;
                const QString& s = row.cells[static_cast<std::size_t>(c)];
                if (s.isEmpty())
                    continue;
                w = measure.width(s, f.bold);
            }
            widest[k] = std::max(widest[k], w + kTextPadding);
        }
    }
    // An empty column keeps a sliver: only width 0 hides a column.
    for (int& w : widest)
        w = std::max(w, kTextPadding);
    return widest;
}

} // namespace tessaly::grid
