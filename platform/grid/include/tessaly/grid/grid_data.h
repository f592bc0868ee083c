#pragma once
// The cells of a grid, held as plain vectors so that a result list of 100,000 rows stays cheap to
// fill, export and print. Numbering is the grid's own: row 0 the heading row, column 0 the
// row-number column.

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tessaly::grid {

struct CellRange {
    int row1 = 0;
    int col1 = 0;
    int row2 = 0;
    int col2 = 0;

    bool contains(int r, int c) const { return r >= row1 && r <= row2 && c >= col1 && c <= col2; }
    bool intersects(const CellRange& o) const
    {
        return !(o.row2 < row1 || o.row1 > row2 || o.col2 < col1 || o.col1 > col2);
    }
    bool singleCell() const { return row1 == row2 && col1 == col2; }
    bool operator==(const CellRange&) const = default;
};

// Inherit: take the column's default (and, for a column, the grid's: left for text).
enum class Align : std::uint8_t { Inherit = 0, Left, Center, Right };
enum class CellType : std::uint8_t { Inherit = 0, Text, CheckBox, ComboBox, Image };

struct CellFormat {
    QRgb back = 0;
    QRgb fore = 0;
    bool hasBack = false;
    bool hasFore = false;
    bool bold = false;
    bool wrap = false;
    Align align = Align::Inherit;
    CellType type = CellType::Inherit;

    bool operator==(const CellFormat&) const = default;
};

struct ColumnInfo {
    int width = -1; // -1: the grid's default width; 0 hides the column
    Align align = Align::Inherit;
    CellType type = CellType::Text;
    bool locked = false;
    QStringList comboItems;
};

class GridData {
public:
    GridData();

    int rows() const { return static_cast<int>(rows_.size()); }
    int cols() const { return static_cast<int>(columns_.size()); }
    void setRows(int n);
    void setCols(int n);
    int fixedRows() const { return fixedRows_; }
    int fixedCols() const { return fixedCols_; }
    void setFixedRows(int n) { fixedRows_ = n < 0 ? 0 : n; }
    void setFixedCols(int n) { fixedCols_ = n < 0 ? 0 : n; }

    // Fields land in columns 1, 2, ...; fields beyond the last column are dropped.
    int addRow(const QStringList& fields);
    int addRow(std::vector<QString>&& fields);
    // Appends a row whose cells and cell data, column 0 first, are taken over as they are (cut
    // to the column count): rows laid out elsewhere cost no copy.
    int addRowCells(std::vector<QString>&& cells, std::vector<QString>&& data);
    bool removeRow(int row);

    bool validCell(int r, int c) const { return r >= 0 && c >= 0 && r < rows() && c < cols(); }
    bool isFixed(int r, int c) const { return r < fixedRows_ || c < fixedCols_; }
    // Column 0 of a data row shows the row's number.
    QString text(int r, int c) const;
    void setText(int r, int c, const QString& text);
    QString cellData(int r, int c) const;
    void setCellData(int r, int c, const QString& value);

    int columnWidth(int c) const;
    void setColumnWidth(int c, int width);
    int defaultColumnWidth() const { return defaultColumnWidth_; }
    int totalColumnWidth() const; // every column, hidden ones counting 0
    int rowHeight(int r) const;
    void setRowHeight(int r, int height);
    int defaultRowHeight() const { return defaultRowHeight_; }
    void setDefaultRowHeight(int h) { defaultRowHeight_ = h; }

    const ColumnInfo& column(int c) const { return columns_[static_cast<std::size_t>(c)]; }
    void setColumnAlign(int c, Align a);
    void setColumnType(int c, CellType t);
    void setColumnLocked(int c, bool locked);
    void setComboItems(int c, const QStringList& items);

    const CellFormat& format(int r, int c) const;
    Align effectiveAlign(int r, int c) const;
    CellType effectiveType(int r, int c) const;
    void setBackColor(const CellRange& range, const QColor& color); // invalid colour clears
    void setForeColor(const CellRange& range, const QColor& color);
    void setAlign(const CellRange& range, Align a);
    void setBold(const CellRange& range, bool bold);
    void setWrap(const CellRange& range, bool wrap);
    void setCellType(const CellRange& range, CellType t);

    // A merge replaces every merge it overlaps; a single cell merges nothing.
    bool merge(const CellRange& range);
    void unmerge(const CellRange& range);
    const std::vector<CellRange>& merges() const { return merges_; }
    const CellRange* mergeAt(int r, int c) const;

    const QFont& font() const { return font_; }
    void setFont(const QFont& f) { font_ = f; }
    void registerImage(const QString& key, const QImage& image) { images_[key] = image; }
    QImage image(const QString& key) const { return images_.value(key); }

    // Fits a column to its widest text; cells of merges across columns do not count.
    int fitWidth(int c) const;
    // The fitted widths of every column, as fitWidth gives them, in one pass over the rows.
    std::vector<int> fitWidths() const;

private:
    struct Row {
        std::vector<QString> cells;         // may be shorter than the column count
        std::vector<std::uint32_t> formats; // empty: every cell in the default format
        std::vector<QString> data;
        int height = -1;
    };
    struct FormatHash {
        std::size_t operator()(const CellFormat& f) const noexcept;
    };

    std::vector<int> fitWidths(int first, int last) const;
    CellRange clamp(const CellRange& range) const;
    std::uint32_t intern(const CellFormat& f);
    template <typename Fn> void changeFormat(const CellRange& range, Fn&& fn);

    std::vector<Row> rows_;
    std::vector<ColumnInfo> columns_;
    std::vector<CellRange> merges_;
    std::vector<CellFormat> formatTable_;
    std::unordered_map<CellFormat, std::uint32_t, FormatHash> formatIndex_;
    QHash<QString, QImage> images_;
    QFont font_;
    int fixedRows_ = 1;
    int fixedCols_ = 1;
    int defaultColumnWidth_ = 64;
    int defaultRowHeight_ = 20;
};

} // namespace tessaly::grid
