#include "tessaly/grid/flex_grid.h"

#include "platform/ui/pickers.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPixmap>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace tessaly::grid {

namespace {
const QColor kFixedBack(0xE4, 0xE4, 0xE4);

Qt::Alignment toQt(Align a)
{
    switch (a) {
    case Align::Center:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case Align::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}
} // namespace

class GridModel : public QAbstractTableModel {
public:
    explicit GridModel(FlexGrid* grid) : QAbstractTableModel(grid), grid_(grid) {}

    // While drawing is off the view keeps seeing the shape it was last told about.
    void freeze()
    {
        if (!frozen_) {
            frozenRows_ = grid_->data_.rows();
            frozenCols_ = grid_->data_.cols();
            frozen_ = true;
        }
    }
    void thaw() { frozen_ = false; }
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }
    void beginAppend(int row) { beginInsertRows({}, row, row); }
    void endAppend() { endInsertRows(); }
    void beginRemove(int row) { beginRemoveRows({}, row, row); }
    void endRemove() { endRemoveRows(); }
    void changed(int r1, int c1, int r2, int c2) { emit dataChanged(index(r1, c1), index(r2, c2)); }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : (frozen_ ? frozenRows_ : grid_->data_.rows());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : (frozen_ ? frozenCols_ : grid_->data_.cols());
    }

    QVariant data(const QModelIndex& idx, int role) const override
    {
        const GridData& d = grid_->data_;
        const int r = idx.row();
        const int c = idx.column();
        if (!d.validCell(r, c))
            return {};
        const CellType type = d.effectiveType(r, c);
        const CellFormat& f = d.format(r, c);
        switch (role) {
        case Qt::DisplayRole:
            if (type == CellType::CheckBox || type == CellType::Image)
                return {};
            return d.text(r, c);
        case Qt::EditRole:
            return d.text(r, c);
        case Qt::CheckStateRole:
            if (type == CellType::CheckBox)
                return d.text(r, c) == QLatin1String("1") ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::DecorationRole:
            if (type == CellType::Image) {
                const QImage img = d.image(d.text(r, c));
                if (!img.isNull())
                    return QPixmap::fromImage(img);
            }
            return {};
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(toQt(d.effectiveAlign(r, c)));
        case Qt::BackgroundRole:
            if (f.hasBack)
                return QColor::fromRgb(f.back);
            if (d.isFixed(r, c))
                return kFixedBack;
            return {};
        case Qt::ForegroundRole:
            if (f.hasFore)
                return QColor::fromRgb(f.fore);
            return {};
        case Qt::FontRole:
            if (f.bold) {
                QFont font = d.font();
                font.setBold(true);
                return font;
            }
            return {};
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex& idx) const override
    {
        if (!idx.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        const int r = idx.row();
        const int c = idx.column();
        // Check boxes flip on the click itself (FlexGrid::userClick), never through an editor.
        if (grid_->canEdit(r, c)) {
            const CellType t = grid_->data_.effectiveType(r, c);
            if (t == CellType::Text || t == CellType::ComboBox)
                fl |= Qt::ItemIsEditable;
        }
        return fl;
    }

    bool setData(const QModelIndex& idx, const QVariant& value, int role) override
    {
        if (role != Qt::EditRole || grid_->closing_ || !grid_->canEdit(idx.row(), idx.column()))
            return false;
        grid_->userSetText(idx.row(), idx.column(), value.toString());
        return true;
    }

private:
    FlexGrid* grid_;
    bool frozen_ = false;
    int frozenRows_ = 0;
    int frozenCols_ = 0;
};

namespace {
// The line an editor types into: the editor itself, or the line of an editable combo box.
QLineEdit* editLine(QWidget* editor)
{
    if (auto* box = qobject_cast<QComboBox*>(editor))
        return box->lineEdit();
    return qobject_cast<QLineEdit*>(editor);
}

// A key typed on a cell starts a new text, as in a spreadsheet; F2 or a double click edit the
// text already there, with the cursor after it.
class GridView : public QTableView {
public:
    using QTableView::QTableView;
    bool typingFresh() const { return typingFresh_; }

    // The fixed rows and columns that lie over the top and the left of the viewport.
    void setFixedArea(int rows, int height, int cols, int width)
    {
        fixedRows_ = rows;
        fixedHeight_ = height;
        fixedCols_ = cols;
        fixedWidth_ = width;
    }
    int fixedWidth() const { return fixedWidth_; }

    // A cell scrolled to is brought out from under the fixed rows and columns, so that the cell
    // being typed into is always one the clerk can see, with its row's number and heading. A
    // fixed cell is always in view: the data stays where it is along that side.
    void scrollTo(const QModelIndex& idx, ScrollHint hint = EnsureVisible) override
    {
        QScrollBar* across = horizontalScrollBar(); // by pixel
        QScrollBar* down = verticalScrollBar();     // by row
        const int acrossWas = across->value();
        const int downWas = down->value();
        QTableView::scrollTo(idx, hint);
        if (!idx.isValid())
            return;
        if (idx.column() < fixedCols_) {
            across->setValue(acrossWas);
        } else {
            const int under = fixedWidth_ - visualRect(idx).left();
            if (under > 0)
                across->setValue(across->value() - under);
        }
        if (idx.row() < fixedRows_) {
            down->setValue(downWas);
        } else {
            while (down->value() > down->minimum() && visualRect(idx).top() < fixedHeight_)
                down->setValue(down->value() - 1);
        }
    }

protected:
    bool edit(const QModelIndex& idx, EditTrigger trigger, QEvent* event) override
    {
        typingFresh_ = trigger == AnyKeyPressed;
        const bool started = QTableView::edit(idx, trigger, event);
        typingFresh_ = false;
        // Typing goes into the current cell even when the data was scrolled away from it: it is
        // brought back into view, as a spreadsheet does, so that the clerk sees what is typed where.
        if (started && (trigger == AnyKeyPressed || trigger == EditKeyPressed))
            scrollTo(idx);
        if (started && (trigger == EditKeyPressed || trigger == DoubleClicked)) {
            if (QLineEdit* line = editLine(indexWidget(idx))) {
                line->deselect();
                line->end(false);
            }
        }
        return started;
    }

private:
    bool typingFresh_ = false;
    int fixedRows_ = 0;
    int fixedHeight_ = 0;
    int fixedCols_ = 0;
    int fixedWidth_ = 0;
};

class GridDelegate : public QStyledItemDelegate {
public:
    GridDelegate(const GridData& data, QObject* parent, const GridView* typedInto = nullptr)
        : QStyledItemDelegate(parent), data_(data), typedInto_(typedInto)
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& idx) const override
    {
        if (data_.effectiveType(idx.row(), idx.column()) == CellType::ComboBox) {
            auto* box = new QComboBox(parent);
            box->setEditable(true);
            box->addItems(data_.column(idx.column()).comboItems);
            ui::fitListToEntries(*box); // the list, unlike the cell, shows each entry whole
            return box;
        }
        return QStyledItemDelegate::createEditor(parent, option, idx);
    }
    void setEditorData(QWidget* editor, const QModelIndex& idx) const override
    {
        if (typedInto_ && typedInto_->typingFresh()) {
            if (QLineEdit* line = editLine(editor)) {
                line->clear();
                return;
            }
        }
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            box->setCurrentText(data_.text(idx.row(), idx.column()));
            return;
        }
        QStyledItemDelegate::setEditorData(editor, idx);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& idx) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            model->setData(idx, box->currentText(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, idx);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& idx) const override
    {
        QStyledItemDelegate::initStyleOption(option, idx);
        if (data_.format(idx.row(), idx.column()).wrap)
            option->features |= QStyleOptionViewItem::WrapText;
        else
            option->features &= ~QStyleOptionViewItem::WrapText;
    }

private:
    const GridData& data_;
    const GridView* typedInto_;
};
} // namespace

FlexGrid::FlexGrid(QWidget* parent) : QWidget(parent)
{
    model_ = new GridModel(this);
    auto* view = new GridView(this);
    view_ = view;
    view_->setObjectName(QStringLiteral("FlexGridView"));
    view_->setModel(model_);
    view_->setItemDelegate(new GridDelegate(data_, view_, view));
    view_->horizontalHeader()->hide();
    view_->verticalHeader()->hide();
    view_->horizontalHeader()->setMinimumSectionSize(1);
    view_->verticalHeader()->setMinimumSectionSize(1);
    view_->setSelectionMode(QAbstractItemView::ContiguousSelection);
    view_->setWordWrap(false);
    // Sideways the data scrolls by pixel, so that the first column scrolled to can start right
    // at the edge of the fixed columns; the scroll bar steps by whole columns.
    view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(view_->horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderSingleStepAdd || action == QAbstractSlider::SliderSingleStepSub ||
            action == QAbstractSlider::SliderPageStepAdd || action == QAbstractSlider::SliderPageStepSub)
            stepColumns(action);
    });
    // The fixed rows and columns stay in view while the data scrolls: three more views of the same
    // model lie over the main view's viewport: the fixed rows along its top, the fixed columns
    // down its left, and their corner over both.
    headingView_ = makeOverlay(QStringLiteral("FlexGridHeading"));
    columnView_ = makeOverlay(QStringLiteral("FlexGridFixedColumns"));
    cornerView_ = makeOverlay(QStringLiteral("FlexGridCorner"));
    headingView_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Stacked in this order over the data's viewport, the corner topmost: a strip under the
    // viewport would leave its place to the scrolled data.
    for (QTableView* strip : {headingView_, columnView_, cornerView_})
        strip->raise();
    view_->installEventFilter(this);
    // The viewport, not the view, is resized when a scroll bar comes or goes.
    view_->viewport()->installEventFilter(this);
    // Each overlay scrolls only along its strip, and only with the data.
    follow(view_->horizontalScrollBar(), headingView_->horizontalScrollBar());
    follow(view_->verticalScrollBar(), columnView_->verticalScrollBar());
    for (QScrollBar* still : {headingView_->verticalScrollBar(), columnView_->horizontalScrollBar(),
                              cornerView_->horizontalScrollBar(), cornerView_->verticalScrollBar()})
        connect(still, &QScrollBar::valueChanged, this, [still](int v) {
            if (v != 0)
                still->setValue(0);
        });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);

    data_.setFont(font());
    data_.setDefaultRowHeight(QFontMetrics(font()).height() + 6);
    for (QTableView* v : views()) {
        v->verticalHeader()->setDefaultSectionSize(data_.defaultRowHeight());
        v->horizontalHeader()->setDefaultSectionSize(data_.defaultColumnWidth());
    }
    setReadOnly(false);

    connect(view_, &QTableView::clicked, this,
            [this](const QModelIndex& idx) { userClick(idx.row(), idx.column()); });
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& cur) { viewCurrentChanged(cur); });
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (movePending_)
            reportMove();
    });
    resetView();
}

QTableView* FlexGrid::makeOverlay(const QString& name)
{
    auto* v = new QTableView(view_);
    v->setObjectName(name);
    v->setModel(model_);
    v->setItemDelegate(new GridDelegate(data_, v));
    v->setSelectionModel(view_->selectionModel());
    v->horizontalHeader()->hide();
    v->verticalHeader()->hide();
    v->horizontalHeader()->setMinimumSectionSize(1);
    v->verticalHeader()->setMinimumSectionSize(1);
    v->setFocusPolicy(Qt::NoFocus);
    v->setFrameShape(QFrame::NoFrame);
    v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setAutoScroll(false);
    v->setWordWrap(false);
    // Opaque, so that the data's viewport leaves out what a strip covers instead of painting
    // it too.
    v->setAutoFillBackground(true);
    v->hide();
    v->viewport()->installEventFilter(this);
    connect(v, &QTableView::clicked, this, [this](const QModelIndex& idx) { userClick(idx.row(), idx.column()); });
    return v;
}

void FlexGrid::follow(QScrollBar* data, QScrollBar* overlay)
{
    connect(data, &QScrollBar::valueChanged, overlay, &QScrollBar::setValue);
    // The overlay's own range may be short for a moment (while it is laid out): it catches up.
    connect(overlay, &QScrollBar::rangeChanged, this, [data, overlay] { overlay->setValue(data->value()); });
    connect(overlay, &QScrollBar::valueChanged, this, [data, overlay](int v) {
        if (v != data->value())
            overlay->setValue(data->value());
    });
}

std::array<QTableView*, 4> FlexGrid::views() const
{
    return {view_, headingView_, columnView_, cornerView_};
}

void FlexGrid::stepColumns(int action)
{
    // The arrows move the data by one column and the trough by a page of whole columns: the
    // first column shown after the fixed ones starts right at their edge.
    QScrollBar* bar = view_->horizontalScrollBar();
    const int from = bar->value(); // the slider has moved already, the value not yet
    const bool right = action == QAbstractSlider::SliderSingleStepAdd || action == QAbstractSlider::SliderPageStepAdd;
    const bool page = action == QAbstractSlider::SliderPageStepAdd || action == QAbstractSlider::SliderPageStepSub;
    // The values at which each scrolling column starts at the fixed edge, left to right.
    std::vector<int> starts;
    const int fixedWidth = static_cast<GridView*>(view_)->fixedWidth();
    int x = 0;
    for (int c = 0; c < data_.cols(); ++c) {
        if (view_->isColumnHidden(c))
            continue;
        if (c >= data_.fixedCols())
            starts.push_back(x - fixedWidth);
        x += view_->columnWidth(c);
    }
    int target = right ? bar->maximum() : bar->minimum();
    if (right) {
        const int reach = page ? from + bar->pageStep() : from + 1;
        for (const int start : starts) {
            if (start > from && (!page || start <= reach))
                target = start;
            if (start >= reach)
                break;
        }
    } else {
        const int reach = page ? from - bar->pageStep() : from - 1;
        for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
            if (*it < from && (!page || *it >= reach))
                target = *it;
            if (*it <= reach)
                break;
        }
    }
    bar->setSliderPosition(std::clamp(target, bar->minimum(), bar->maximum()));
}

FlexGrid::~FlexGrid()
{
    // An editor still open commits its text when it is destroyed. The views go first, while the
    // grid's data still stands, and that last commit is dropped: the window is going away.
    closing_ = true;
    delete view_;
    view_ = nullptr;
    headingView_ = nullptr;
    columnView_ = nullptr;
    cornerView_ = nullptr;
}

void FlexGrid::setRows(int n)
{
    data_.setRows(n);
    activeRow_ = std::min(activeRow_, std::max(0, data_.rows() - 1));
    resetView();
}

void FlexGrid::setCols(int n)
{
    data_.setCols(n);
    activeCol_ = std::min(activeCol_, std::max(0, data_.cols() - 1));
    resetView();
}

void FlexGrid::setFixedRows(int n)
{
    data_.setFixedRows(n);
    resetView();
}

void FlexGrid::setFixedCols(int n)
{
    data_.setFixedCols(n);
    resetView();
}

template <typename Add>
int FlexGrid::appendRow(Add&& add)
{
    if (!redraw_) {
        pending_ = true;
        return add();
    }
    model_->beginAppend(data_.rows());
    const int row = add();
    model_->endAppend();
    return row;
}

int FlexGrid::addRow(const QStringList& fields)
{
    return appendRow([&] { return data_.addRow(fields); });
}

int FlexGrid::addRowTexts(std::vector<QString>&& fields)
{
    return appendRow([&] { return data_.addRow(std::move(fields)); });
}

int FlexGrid::addRowCells(std::vector<QString>&& cells, std::vector<QString>&& data)
{
    return appendRow([&] { return data_.addRowCells(std::move(cells), std::move(data)); });
}

void FlexGrid::removeRow(int row)
{
    if (row < 0 || row >= data_.rows())
        return;
    // The view moves its current cell off a removed row by itself; that is no move of the user's.
    const QScopedValueRollback<bool> quiet(settingCurrent_, true);
    if (!redraw_) {
        pending_ = true;
        data_.removeRow(row);
        activeRow_ = std::min(activeRow_, std::max(0, data_.rows() - 1));
        return;
    }
    model_->beginRemove(row);
    data_.removeRow(row);
    model_->endRemove();
    activeRow_ = std::min(activeRow_, std::max(0, data_.rows() - 1));
    // The numbers of every following row change with it.
    if (row < data_.rows())
        model_->changed(row, 0, data_.rows() - 1, 0);
    applySpans();
}

void FlexGrid::setText(int row, int col, const QString& text)
{
    data_.setText(row, col, text);
    cellsChanged(row, col, row, col);
}

void FlexGrid::setColumnWidth(int col, int width)
{
    data_.setColumnWidth(col, width);
    if (redraw_)
        applyColumn(col);
    else
        pending_ = true;
}

void FlexGrid::fitColumn(int col)
{
    setColumnWidth(col, data_.fitWidth(col));
}

void FlexGrid::fitAllColumns()
{
    const std::vector<int> widths = data_.fitWidths();
    for (int c = 0; c < data_.cols(); ++c)
        setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
}

void FlexGrid::setRowHeight(int row, int height)
{
    data_.setRowHeight(row, height);
    if (redraw_)
        applyRow(row);
    else
        pending_ = true;
}

void FlexGrid::merge(int row1, int col1, int row2, int col2)
{
    data_.merge({row1, col1, row2, col2});
    if (redraw_)
        applySpans();
    else
        pending_ = true;
}

void FlexGrid::unmerge(int row1, int col1, int row2, int col2)
{
    data_.unmerge({row1, col1, row2, col2});
    if (redraw_)
        applySpans();
    else
        pending_ = true;
}

void FlexGrid::setBackColor(int row1, int col1, int row2, int col2, const QColor& color)
{
    data_.setBackColor({row1, col1, row2, col2}, color);
    cellsChanged(row1, col1, row2, col2);
}

void FlexGrid::setForeColor(int row1, int col1, int row2, int col2, const QColor& color)
{
    data_.setForeColor({row1, col1, row2, col2}, color);
    cellsChanged(row1, col1, row2, col2);
}

void FlexGrid::setAlignment(int row1, int col1, int row2, int col2, Align align)
{
    data_.setAlign({row1, col1, row2, col2}, align);
    cellsChanged(row1, col1, row2, col2);
}

void FlexGrid::setColumnAlignment(int col, Align align)
{
    data_.setColumnAlign(col, align);
    cellsChanged(0, col, data_.rows() - 1, col);
}

void FlexGrid::setBold(int row1, int col1, int row2, int col2, bool bold)
{
    data_.setBold({row1, col1, row2, col2}, bold);
    cellsChanged(row1, col1, row2, col2);
}

void FlexGrid::setGridFont(const QFont& font)
{
    data_.setFont(font);
    data_.setDefaultRowHeight(QFontMetrics(font).height() + 6);
    for (QTableView* v : views()) {
        v->setFont(font);
        v->verticalHeader()->setDefaultSectionSize(data_.defaultRowHeight());
    }
    resetView();
}

void FlexGrid::setWordWrap(int row1, int col1, int row2, int col2, bool wrap)
{
    data_.setWrap({row1, col1, row2, col2}, wrap);
    cellsChanged(row1, col1, row2, col2);
}

void FlexGrid::setReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    view_->setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                                    : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                          QAbstractItemView::AnyKeyPressed);
}

void FlexGrid::setColumnLocked(int col, bool locked)
{
    data_.setColumnLocked(col, locked);
}

void FlexGrid::setColumnCellType(int col, CellType type)
{
    data_.setColumnType(col, type);
    cellsChanged(0, col, data_.rows() - 1, col);
}

void FlexGrid::setCellType(int row1, int col1, int row2, int col2, CellType type)
{
    data_.setCellType({row1, col1, row2, col2}, type);
    cellsChanged(row1, col1, row2, col2);
}

void FlexGrid::setComboList(int col, const QStringList& items)
{
    data_.setComboItems(col, items);
}

void FlexGrid::registerImage(const QString& key, const QImage& image)
{
    data_.registerImage(key, image);
    cellsChanged(0, 0, data_.rows() - 1, data_.cols() - 1);
}

void FlexGrid::setRedraw(bool on)
{
    if (on == redraw_)
        return;
    redraw_ = on;
    if (!on) {
        model_->freeze();
        for (QTableView* v : views())
            v->setUpdatesEnabled(false);
        return;
    }
    if (pending_)
        resetView();
    else
        model_->thaw();
    for (QTableView* v : views())
        v->setUpdatesEnabled(true);
    placeFixed();
    view_->viewport()->update();
}

void FlexGrid::applyListDisplay(int column)
{
    listDisplayColumn_ = column;
    view_->setAlternatingRowColors(true);
}

void FlexGrid::selectRange(int row1, int col1, int row2, int col2)
{
    selection_ = {std::min(row1, row2), std::min(col1, col2), std::max(row1, row2), std::max(col1, col2)};
    if (!redraw_ || !data_.validCell(selection_.row1, selection_.col1))
        return;
    const QItemSelection sel(model_->index(selection_.row1, selection_.col1),
                             model_->index(std::min(selection_.row2, data_.rows() - 1),
                                           std::min(selection_.col2, data_.cols() - 1)));
    view_->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
}

void FlexGrid::setActiveCell(int row, int col)
{
    if (!data_.validCell(row, col))
        return;
    activeRow_ = row;
    activeCol_ = col;
    if (redraw_)
        applyCurrent();
}

void FlexGrid::userClick(int row, int col)
{
    if (!data_.validCell(row, col))
        return;
    setActiveCell(row, col);
    selection_ = {row, col, row, col};
    if (canEdit(row, col) && data_.effectiveType(row, col) == CellType::CheckBox)
        userSetText(row, col, data_.text(row, col) == QLatin1String("1") ? QStringLiteral("0")
                                                                          : QStringLiteral("1"));
    emit cellClicked(row, col);
}

bool FlexGrid::canEdit(int row, int col) const
{
    if (readOnly_ || !data_.validCell(row, col) || data_.isFixed(row, col))
        return false;
    return !data_.column(col).locked;
}

void FlexGrid::userSetText(int row, int col, const QString& text)
{
    if (data_.text(row, col) == text)
        return;
    data_.setText(row, col, text);
    cellsChanged(row, col, row, col);
    emit cellEdited(row, col);
}

void FlexGrid::cellsChanged(int row1, int col1, int row2, int col2)
{
    if (!redraw_) {
        pending_ = true;
        return;
    }
    const CellRange r{std::max(0, std::min(row1, row2)), std::max(0, std::min(col1, col2)),
                      std::min(data_.rows() - 1, std::max(row1, row2)),
                      std::min(data_.cols() - 1, std::max(col1, col2))};
    if (r.row1 <= r.row2 && r.col1 <= r.col2)
        model_->changed(r.row1, r.col1, r.row2, r.col2);
}

void FlexGrid::resetView()
{
    if (!redraw_) {
        pending_ = true;
        return;
    }
    model_->beginReset();
    model_->thaw();
    model_->endReset();
    pending_ = false;
    for (int c = 0; c < data_.cols(); ++c)
        applyColumn(c);
    const int def = data_.defaultRowHeight();
    for (int r = 0; r < data_.rows(); ++r)
        if (data_.rowHeight(r) != def)
            applyRow(r);
    applySpans();
    applyCurrent();
    placeFixed();
}

void FlexGrid::applyColumn(int col)
{
    if (col < 0 || col >= data_.cols())
        return;
    const int w = data_.columnWidth(col);
    for (QTableView* v : views()) {
        v->setColumnHidden(col, w == 0);
        if (w > 0)
            v->setColumnWidth(col, w);
    }
    if (col < data_.fixedCols())
        placeFixed();
}

void FlexGrid::applyRow(int row)
{
    if (row < 0 || row >= data_.rows())
        return;
    const int h = data_.rowHeight(row);
    const bool fixed = row < data_.fixedRows();
    for (QTableView* v : views()) {
        if (!fixed && (v == headingView_ || v == cornerView_))
            continue;
        v->setRowHidden(row, h == 0);
        if (h > 0)
            v->setRowHeight(row, h);
    }
    if (fixed)
        placeFixed();
}

void FlexGrid::applySpans()
{
    for (QTableView* v : views())
        v->clearSpans();
    for (const CellRange& m : data_.merges()) {
        const bool inRows = m.row1 < data_.fixedRows();
        const bool inCols = m.col1 < data_.fixedCols();
        for (QTableView* v : views()) {
            if ((v == headingView_ && !inRows) || (v == columnView_ && !inCols) ||
                (v == cornerView_ && !(inRows && inCols)))
                continue;
            v->setSpan(m.row1, m.col1, m.row2 - m.row1 + 1, m.col2 - m.col1 + 1);
        }
    }
}

void FlexGrid::placeFixed()
{
    int height = 0;
    for (int r = 0; r < std::min(data_.fixedRows(), data_.rows()); ++r)
        height += data_.rowHeight(r);
    int width = 0;
    for (int c = 0; c < std::min(data_.fixedCols(), data_.cols()); ++c)
        width += data_.columnWidth(c);
    const QRect vp = view_->viewport()->geometry();
    height = std::min(height, vp.height());
    width = std::min(width, vp.width());
    static_cast<GridView*>(view_)->setFixedArea(data_.fixedRows(), height, data_.fixedCols(), width);
    const auto place = [this](QTableView* v, const QRect& at) {
        if (at.isEmpty() || !redraw_) {
            v->hide();
            return;
        }
        v->setGeometry(at);
        v->show();
    };
    place(headingView_, QRect(vp.x(), vp.y(), vp.width(), height));
    place(columnView_, QRect(vp.x(), vp.y(), width, vp.height()));
    place(cornerView_, QRect(vp.x(), vp.y(), width, height));
    headingView_->horizontalScrollBar()->setValue(view_->horizontalScrollBar()->value());
    columnView_->verticalScrollBar()->setValue(view_->verticalScrollBar()->value());
    // A column arrow steps at least a default column; pixel by pixel would take all day.
    view_->horizontalScrollBar()->setSingleStep(data_.defaultColumnWidth());
}

bool FlexGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (closing_)
        return QWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if ((watched == view_ && (type == QEvent::Resize || type == QEvent::LayoutRequest)) ||
        (watched == view_->viewport() && type == QEvent::Resize))
        placeFixed();
    if (watched == view_ && type == QEvent::KeyPress)
        pressed_ = Press::None; // a press whose release went elsewhere
    const bool onOverlay = watched == headingView_->viewport() || watched == columnView_->viewport() ||
                           watched == cornerView_->viewport();
    // The wheel turned over a fixed strip scrolls the data, which the strip follows.
    if (onOverlay && type == QEvent::Wheel) {
        QCoreApplication::sendEvent(view_->viewport(), event);
        return true;
    }
    // A move not reported yet is at the latest when its key or button is let go.
    if ((watched == view_ && type == QEvent::KeyRelease) ||
        (type == QEvent::MouseButtonRelease && (watched == view_->viewport() || onOverlay)))
        reportMove();
    if (onOverlay || watched == view_->viewport()) {
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
            pressed_ = onOverlay ? Press::Strip : Press::Data;
        else if (type == QEvent::MouseButtonRelease)
            pressed_ = Press::None;
    }
    return QWidget::eventFilter(watched, event);
}

void FlexGrid::applyCurrent()
{
    if (!data_.validCell(activeRow_, activeCol_))
        return;
    const QScopedValueRollback<bool> quiet(settingCurrent_, true);
    view_->selectionModel()->setCurrentIndex(model_->index(activeRow_, activeCol_),
                                             QItemSelectionModel::NoUpdate);
}

void FlexGrid::viewCurrentChanged(const QModelIndex& current)
{
    if (!current.isValid())
        return;
    activeRow_ = current.row();
    activeCol_ = current.column();
    if (settingCurrent_ || movePending_)
        return;
    // The view selects the cells of a key press or a mouse press only after it made the cell
    // current; the move is reported once it has, so that what the window selects then stays.
    movePending_ = true;
    QMetaObject::invokeMethod(this, [this] { reportMove(); }, Qt::QueuedConnection);
}

int FlexGrid::firstData(Qt::Orientation along) const
{
    const bool rows = along == Qt::Vertical;
    const int count = rows ? data_.rows() : data_.cols();
    for (int i = rows ? data_.fixedRows() : data_.fixedCols(); i < count; ++i)
        if (!(rows ? view_->isRowHidden(i) : view_->isColumnHidden(i)))
            return i;
    return -1;
}

void FlexGrid::reportMove()
{
    if (!movePending_)
        return;
    movePending_ = false;
    if (pressed_ != Press::Strip && redraw_) {
        // A key or a drag that went past the first data row or column (Up, Left, PageUp, Home,
        // Ctrl+Home) stops there, as in a list, and the data scrolls back to it. The key selects
        // the cell it stops on; a drag keeps the cells it swept.
        const int row = activeRow_ < data_.fixedRows() ? firstData(Qt::Vertical) : activeRow_;
        const int col = activeCol_ < data_.fixedCols() ? firstData(Qt::Horizontal) : activeCol_;
        if ((row != activeRow_ || col != activeCol_) && row >= 0 && col >= 0) {
            const QScopedValueRollback<bool> quiet(settingCurrent_, true);
            view_->selectionModel()->setCurrentIndex(model_->index(row, col), pressed_ == Press::Data
                                                                                  ? QItemSelectionModel::NoUpdate
                                                                                  : QItemSelectionModel::ClearAndSelect);
        }
    }
    emit currentCellMoved(activeRow_, activeCol_);
}

} // namespace tessaly::grid
