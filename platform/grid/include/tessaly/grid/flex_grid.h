#pragma once
// FlexGrid: the list and result grid of every window. The cells live in GridData; a table model
// and view sit on top, so a grid of 100,000 rows costs no widget item per cell.

#include "tessaly/grid/grid_data.h"

#include <QWidget>

#include <array>

class QModelIndex;
class QScrollBar;
class QTableView;

namespace tessaly::grid {

class GridModel;

class FlexGrid : public QWidget {
    Q_OBJECT
public:
    explicit FlexGrid(QWidget* parent = nullptr);
    ~FlexGrid() override;

    const GridData& data() const { return data_; }
    QTableView* view() const { return view_; }

    int rows() const { return data_.rows(); }
    int cols() const { return data_.cols(); }
    void setRows(int n);  // trimming drops the spans and formats of the removed rows
    void setCols(int n);
    int fixedRows() const { return data_.fixedRows(); }
    int fixedCols() const { return data_.fixedCols(); }
    void setFixedRows(int n);
    void setFixedCols(int n);

    // One field per column from column 1 on; a field is never split, whatever it contains.
    int addRow(const QStringList& fields);
    // The same, taking the texts over without copying them.
    int addRowTexts(std::vector<QString>&& fields);
    // Appends a row of cells and cell data, column 0 first, taken over as they are.
    int addRowCells(std::vector<QString>&& cells, std::vector<QString>&& data);
    void removeRow(int row);

    QString text(int row, int col) const { return data_.text(row, col); }
    void setText(int row, int col, const QString& text); // never reported as a user edit
    QString cellData(int row, int col) const { return data_.cellData(row, col); }
    void setCellData(int row, int col, const QString& value) { data_.setCellData(row, col, value); }

    int columnWidth(int col) const { return data_.columnWidth(col); }
    void setColumnWidth(int col, int width); // 0 hides the column
    void fitColumn(int col);
    void fitAllColumns();
    int totalColumnWidth() const { return data_.totalColumnWidth(); }
    int rowHeight(int row) const { return data_.rowHeight(row); }
    void setRowHeight(int row, int height); // 0 hides the row

    void merge(int row1, int col1, int row2, int col2);
    void unmerge(int row1, int col1, int row2, int col2);

    // An invalid colour returns a cell to the grid's colour.
    void setBackColor(int row1, int col1, int row2, int col2, const QColor& color);
    void setForeColor(int row1, int col1, int row2, int col2, const QColor& color);
    void setAlignment(int row1, int col1, int row2, int col2, Align align);
    void setColumnAlignment(int col, Align align);
    void setBold(int row1, int col1, int row2, int col2, bool bold);
    void setGridFont(const QFont& font);
    void setWordWrap(int row1, int col1, int row2, int col2, bool wrap);

    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly);
    void setColumnLocked(int col, bool locked);
    void setColumnCellType(int col, CellType type);
    void setCellType(int row1, int col1, int row2, int col2, CellType type);
    void setComboList(int col, const QStringList& items);
    // An image cell shows the image registered under the key that is its text.
    void registerImage(const QString& key, const QImage& image);

    // Redraw off: changes are kept but neither shown nor signalled until it is switched on again.
    bool redraw() const { return redraw_; }
    void setRedraw(bool on);

    // The list settings the windows switch on for small lists: striped rows and whole-row
    // highlight; nothing reads them back.
    void applyListDisplay(int column);

    void selectRange(int row1, int col1, int row2, int col2);
    CellRange selection() const { return selection_; }
    int activeRow() const { return activeRow_; }
    int activeCol() const { return activeCol_; }
    void setActiveCell(int row, int col);

    // The user's click on a cell: a check-box cell that may be edited flips once, then cellClicked.
    void userClick(int row, int col);

signals:
    void cellClicked(int row, int col);
    void cellEdited(int row, int col); // the user changed the cell; never for setText
    // The user moved the current cell, to another row or within its row: keys, a mouse press
    // or a drag; reported once the view has selected for the move, so that a selection made in
    // reply stays. Calls of the grid's own (setActiveCell, refills, removeRow) report nothing:
    // their caller knows. Keys never leave the current cell on a fixed row or column while
    // there are data cells.
    void currentCellMoved(int row, int col);

private:
    // Appends through `add` (a GridData append), telling the view unless redrawing is off.
    template <typename Add>
    int appendRow(Add&& add);
    friend class GridModel;
    bool canEdit(int row, int col) const;
    void userSetText(int row, int col, const QString& text);
    void cellsChanged(int row1, int col1, int row2, int col2);
    void resetView();
    void applyColumn(int col);
    void applyRow(int row);
    void applySpans();
    void applyCurrent();
    void viewCurrentChanged(const QModelIndex& current);
    void reportMove();
    int firstData(Qt::Orientation along) const; // the first data row or column shown, or -1
    void placeFixed();
    QTableView* makeOverlay(const QString& name);
    // The overlay scroll bar keeps the value of the data's.
    void follow(QScrollBar* data, QScrollBar* overlay);
    std::array<QTableView*, 4> views() const; // the data view, then the overlays
    void stepColumns(int action); // a scroll bar step, by whole columns
    bool eventFilter(QObject* watched, QEvent* event) override;

    GridData data_;
    bool closing_ = false; // set while the destructor takes the views down
    GridModel* model_ = nullptr;
    QTableView* view_ = nullptr;
    QTableView* headingView_ = nullptr; // the fixed rows, laid over the top of view_
    QTableView* columnView_ = nullptr;  // the fixed columns, laid over its left
    QTableView* cornerView_ = nullptr;  // where both meet
    bool readOnly_ = false;
    bool redraw_ = true;
    bool pending_ = false;
    bool settingCurrent_ = false; // the grid itself moves the current cell
    enum class Press { None, Data, Strip }; // where a mouse button is down, if it is
    Press pressed_ = Press::None;
    bool movePending_ = false;    // a move of the user's waits until the view has selected for it
    int activeRow_ = 0;
    int activeCol_ = 0;
    CellRange selection_{};
    int listDisplayColumn_ = -1;
};

} // namespace tessaly::grid
