/*
 * Fills a department tree and an employee grid from the database and turns node clicks, finds and
 * toolbar positions into new fills or tick changes. The opening, a node and a find each build a
 * Staff_Condition and pass it to Fill, which hands it to the host's own function or to Refresh_G.
 * The ticks are kept nowhere but in the grid's cells: Refresh_G resets them and Picked reads them
 * back. The options shift the columns by one, so code here takes column numbers from Col_Name()
 * and its like, except the free tick functions, which work on column 2.
 */
#include "app/personnel/staff_picker.h"
#include "app/core/input_rules.h"
#include "app/core/window_helpers.h"
#include "app/personnel/dept_tree.h"
#include "app/core/state.h"
#include "platform/db/connection.h"
#include "platform/db/write_lock.h"
#include "platform/ui/prompts.h"
#include "tessaly/grid/flex_grid.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTreeWidget>

namespace tessaly::personnel {

using core::Apply_Main_Icon;
using core::Guarded;
using core::u8;
namespace {

constexpr int kSmallList = 400; // rows, heading included, below which the list display is applied

const char* const kHeadings[2][4] = {{"选定", "姓名", "工号", "部门"}, {"Select", "Name", "Staff No", "Dept"}};

bool chinese() { return core::state().Language_No == 0; }
QString cellText(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

} // namespace

// Drops the kind of the department condition. A caller that must tell a changed department from an
// ordinary one has to keep the Dept_Condition and test it, as NodeClick does.
Staff_Condition Staff_Condition::from(const core::Dept_Condition& c)
{
    return c.isEmpty() ? Staff_Condition{} : Staff_Condition{c.sql, c.params};
}

// An empty side is left out, since "()" would not be valid SQL. The brackets matter because
// Find_Condition contains an OR: without them a match on the staff number alone would pass
// whatever the department test says. The values are joined in the same order as the texts, so each
// '?' meets its own value.
Staff_Condition Staff_Condition::operator&&(const Staff_Condition& other) const
{
    if (isEmpty()) return other;
    if (other.isEmpty()) return *this;
    return {QStringLiteral("(") + sql + QStringLiteral(") AND (") + other.sql + QStringLiteral(")"),
            params + other.params};
}

// The one pattern is bound twice, once for each '?'. Typing 12 gives %12%, which finds the staff
// numbers 12, 112 and 1205 as well as names containing 12.
Staff_Condition Find_Condition(const QString& text)
{
    // Only the escape character is escaped: the operator's own % and _ stay wildcards.
    QString typed = text;
    // Doubled, a backslash stands for itself under ESCAPE. Left single, it would take the wildcard
    // meaning from the character after it, and at the end of the text from the closing %.
    typed.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    const QString pattern = QLatin1Char('%') + typed + QLatin1Char('%');
    return {QStringLiteral("Per_Name LIKE ? ESCAPE '\\' OR CAST(Per_Code AS TEXT) LIKE ? ESCAPE '\\'"),
            {pattern, pattern}};
}

// The options are moved into options_, so the body has to read options_ and not the emptied
// parameter.
Staff_Picker::Staff_Picker(Staff_Picker_Options options, QWidget* parent) : QWidget(parent), options_(std::move(options))
{
    setObjectName(QStringLiteral("Staff_Picker"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    TV_D = new QTreeWidget(this);
    TV_D->setObjectName(QStringLiteral("TV_D"));
    TV_D->setHeaderHidden(true);
    TV_D->setFixedWidth(options_.treeWidth);
    Grid1 = new grid::FlexGrid(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setReadOnly(true);
    // Row number, ID, tick, name, staff number and department make six columns; without the tick
    // there are five. Refresh_G starts from the same count and appends the custom fields.
    Grid1->setCols(options_.tickColumn ? 6 : 5);
    Grid1->setRows(1);
    row->addWidget(TV_D);
    row->addWidget(Grid1, 1);
    // Keys that move through the departments list each one's staff, as a click does.
    core::On_Node_Selected(*TV_D, [this](QTreeWidgetItem* n) { NodeClick(n); });
    connect(Grid1, &grid::FlexGrid::cellClicked, this, [this](int, int) { Grid1_Click(); });
    // A row reached by keys is selected whole like a clicked one; its tick stays as it is.
    connect(Grid1, &grid::FlexGrid::currentCellMoved, this, [this](int row) { Select_Row(row); });
}

Staff_Condition Staff_Picker::Operator_Condition()
{
    return Staff_Condition::from(core::Dept_Filter(QStringLiteral("Dept_ID")));
}

void Staff_Picker::Load()
{
    Load_Dept_Tree(*TV_D, true);
    Fill(Operator_Condition());
}

void Staff_Picker::Fill(const Staff_Condition& condition)
{
    // A fill disables the window, which takes the focus away; the tree or grid it came from
    // gets it back, so that the next key goes on from there.
    const QPointer<QWidget> focus = window()->focusWidget();
    if (options_.fill)
        options_.fill(condition);
    else
        Refresh_G(condition);
    // The QPointer turns null if the widget was destroyed during the fill. A widget that is still
    // disabled, or has the focus already, is left alone.
    if (focus && focus->isEnabled() && !focus->hasFocus()) focus->setFocus();
}

// Lays out the fixed columns, then runs two queries inside Guarded: the open custom fields, which
// add columns to the grid and to the SELECT, and the staff themselves. The host is disabled and
// the redraw turned off before Guarded and both are restored after it, so database work that can
// throw belongs inside.
void Staff_Picker::Refresh_G(const Staff_Condition& condition)
{
    QWidget* host = window();
    host->setEnabled(false);
    Grid1->setRedraw(false);
    const bool tick = options_.tickColumn;
    const int base = tick ? 6 : 5;
    // Going back to the base count drops the custom columns of the previous fill; otherwise the
    // fields appended below would land behind them.
    Grid1->setCols(base);
    Grid1->setRows(1);
    const int lang = chinese() ? 0 : 1;
    Grid1->setText(0, Col_ID, QString());
    // Cleared together with the custom columns, because entry k describes column
    // First_Custom_Col() + k.
    Custom_Slots.clear();
    if (tick) Grid1->setText(0, Col_Tick(), u8(kHeadings[lang][0]));
    // Entry 0 of the headings belongs to the tick, so the three fixed texts start at k + 1 in
    // either layout.
    for (int k = 0; k < 3; ++k) Grid1->setText(0, Col_Name() + k, u8(kHeadings[lang][k + 1]));
    if (tick) Grid1->setColumnCellType(Col_Tick(), grid::CellType::CheckBox);

    Guarded(host, [&] {
        auto& cn = core::state().Cn_Main;
        if (!cn) throw db::DbError(db::notOpenText());
        QStringList columns{QStringLiteral("ID"), QStringLiteral("Per_Name"), QStringLiteral("Per_Code"),
                            QStringLiteral("Dept_Name")};
        const db::Recordset fields = cn->query(
            QStringLiteral("SELECT Custom_No, Custom_Name FROM HR_Custom_Main WHERE Be_Open = 1 ORDER BY Custom_No, ID"));
        for (int r = 0; r < fields.recordCount(); ++r) {
            const int no = fields.row(r).at(0).toInt();
            if (no < 1 || no > 20) continue; // only Custom_1 .. Custom_20 exist
            const int col = Grid1->cols();
            Grid1->setCols(col + 1);
            Grid1->setText(0, col, cellText(fields.row(r).at(1)).trimmed());
            // A column name cannot be bound as a value, so the slot number goes into the SQL text;
            // the range test above limits it to columns that exist.
            columns << QStringLiteral("Custom_%1").arg(no);
            // Grid column, SELECT column and slot are added together and stay in step. With slots
            // 2 and 5 open and a tick column, grid columns 6 and 7 show Custom_2 and Custom_5, and
            // this list holds 2, 5.
            Custom_Slots.push_back(no);
        }
        QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
                      QStringLiteral(" FROM HR_Personnel WHERE Be_Power = 0");
        // The brackets keep an OR in the condition from letting rows past the Be_Power test.
        if (!condition.isEmpty()) sql += QStringLiteral(" AND (") + condition.sql + QStringLiteral(")");
        sql += QStringLiteral(" ORDER BY ID");
        const db::Recordset rs = cn->query(sql, condition.params);
        QStringList fieldsOfRow;
        for (int r = 0; r < rs.recordCount(); ++r) {
            const auto& row = rs.row(r);
            fieldsOfRow.clear();
            fieldsOfRow << cellText(row[0]);
            // The query has no tick column, so the preset is put in right after the ID, and the
            // values from row[1] on move one column to the right.
            if (tick) fieldsOfRow << options_.tickPreset;
            for (size_t k = 1; k < row.size(); ++k) fieldsOfRow << cellText(row[k]);
            Grid1->addRow(fieldsOfRow);
        }
    });
    // The heading counts as a row: 398 employees make 399 rows and still get the list display, 399
    // employees make 400 and do not.
    if (Grid1->rows() < kSmallList) Grid1->applyListDisplay(2);
    Grid1->fitAllColumns();
    // Set after the fitting, which would give the column a width again. The ID stays readable as
    // text, and Picked relies on that.
    Grid1->setColumnWidth(Col_ID, 0);
    Grid1->setRedraw(true);
    host->setEnabled(true);
    host->update();
}

void Staff_Picker::NodeClick(QTreeWidgetItem* node)
{
    if (!node) return;
    if (Node_Key(node) == QLatin1String("u")) {
        Fill(Operator_Condition());
        return;
    }
    // The department by the ID its node carries, checked to be still where and as the node shows
    // it; a node another station made stale lists nothing, never another department's staff.
    const core::Dept_Condition dept = core::Dept_Tree_Filter(QStringLiteral("Dept_ID"), Node_Dept_ID(node),
                                                             Key_Codes(Node_Key(node)), node->text(0));
    Fill(Staff_Condition::from(dept));
    // The kind is tested only after the fill, so the grid is already empty when the refusal
    // appears. The reload may delete the item node points to, so nothing after it may use node.
    if (dept.kind != core::Dept_Condition::Kind::Changed) return;
    // The tree as stored now behind the refusal, so that the next click finds what is there.
    Load_Dept_Tree(*TV_D, true);
    ui::prompts().message(db::changedRowText(), ui::Icon::Critical, ui::Buttons::Ok, window());
}

void Staff_Picker::Grid1_Click()
{
    if (options_.clickToggles) {
        Toggle_Tick();
        return;
    }
    Select_Row(Grid1->activeRow());
}

void Staff_Picker::Select_Row(int row)
{
    if (row >= 1 && row < Grid1->rows()) Grid1->selectRange(row, 0, row, Grid1->cols() - 1);
}

// The personnel:: prefix is needed in these three: inside the class the plain name finds the
// member, which takes no argument.
void Staff_Picker::Toggle_Tick() { personnel::Toggle_Tick(*Grid1); }
void Staff_Picker::Tick_All() { personnel::Tick_All(*Grid1); }
void Staff_Picker::Untick_All() { personnel::Untick_All(*Grid1); }

void Staff_Picker::Find_Staff()
{
    const QString prompt = chinese() ? u8("请输入要查找的员工姓名或工号:") : options_.findPromptEnglish;
    const QString answer = ui::prompts().input(prompt, prompt, {}, false, window()).value_or(QString());
    if (answer.trimmed().isEmpty()) return;
    // Searches all the staff the operator may see, not just the department selected in the tree.
    Fill(Operator_Condition() && Find_Condition(answer));
}

bool Staff_Picker::Toolbar_Button(int index)
{
    // Position 0 in the options means that the host has no such button, so index 0 must be turned
    // away before the comparisons or it would match one of them.
    if (index <= 0) return false;
    if (index == options_.findButton) Find_Staff();
    else if (index == options_.tickAllButton) Tick_All();
    else if (index == options_.untickAllButton) Untick_All();
    else return false;
    return true;
}

QString Staff_Picker::Button_Caption(int index) const
{
    if (index <= 0) return {};
    const bool zh = chinese();
    if (index == options_.findButton) return zh ? u8("查找员工") : options_.findCaptionEnglish;
    if (index == options_.tickAllButton) return zh ? u8("全选") : QStringLiteral("All");
    if (index == options_.untickAllButton) return zh ? u8("取消") : QStringLiteral("Cancel");
    return {};
}

int Staff_Picker::Selected_Row() const
{
    const int row = Grid1->activeRow();
    return row >= 1 && row < Grid1->rows() ? row : 0;
}

std::vector<Picked_Staff> Staff_Picker::Picked() const
{
    std::vector<Picked_Staff> out;
    if (!options_.tickColumn) return out;
    for (int r = 1; r < Grid1->rows(); ++r) {
        if (Grid1->text(r, Col_Tick()) != QLatin1String("1")) continue;
        // The texts are copied as shown, because Check_Shown_Staff later compares them with the
        // stored row. The row number holds only until the grid is filled again or loses a row.
        out.push_back({r, Grid1->text(r, Col_ID).toInt(), Grid1->text(r, Col_Name()), Grid1->text(r, Col_Code()),
                       Grid1->text(r, Col_Dept())});
    }
    return out;
}

// Column 2 is fixed in these three functions, so the grid must have its tick there; in a layout
// without one they would overwrite the names. A text other than "1", an empty one included, counts
// as not ticked and becomes "1".
void Toggle_Tick(grid::FlexGrid& grid)
{
    const int row = grid.activeRow();
    if (row < 1 || row >= grid.rows()) return;
    grid.selectRange(row, 0, row, grid.cols() - 1);
    grid.setText(row, 2, grid.text(row, 2) == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1"));
}

void Tick_All(grid::FlexGrid& grid)
{
    for (int r = 1; r < grid.rows(); ++r) grid.setText(r, 2, QStringLiteral("1"));
}

void Untick_All(grid::FlexGrid& grid)
{
    for (int r = 1; r < grid.rows(); ++r) grid.setText(r, 2, QStringLiteral("0"));
}

} // namespace tessaly::personnel
