/*
 * Lists the public holidays and lets the user add a run of days or delete one entry. The window is
 * either browsing or adding: Browse and Add switch the buttons, the input frame and adding_
 * together, and the toolbar handler checks adding_ before it deletes or saves. Save also marks the
 * days in the schedules, then goes through Form_Load back to browsing with a fresh list. Delete
 * works from what the grid holds, so Fill_Grid keeps the ID and the stored date there next to the
 * text shown.
 */
#include "app/setup/ta_gongzhong.h"
#include "app/core/state.h"
#include "app/core/station_wait.h"
#include "app/core/window_helpers.h"
#include "app/setup/pb_code.h"
#include "platform/db/connection.h"
#include "platform/db/loaded_row.h"
#include "platform/ui/pickers.h"
#include "platform/ui/prompts.h"

#include "tessaly/grid/flex_grid.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QStyle>
#include <QTableView>

namespace tessaly::setup {

using core::u8;

namespace {

// Filled by position in kTexts, so a new field needs its text at the same place in both entries.
struct Texts {
    const char* caption;
    const char* buttons[5]; // 2, 3, 4, 6, 7
    const char* name;
    const char* begin;
    const char* days;
    const char* headName;
    const char* headDate;
    const char* nameEmpty;
    const char* saved;
    const char* selectFirst;
    const char* askDelete;
    const char* deleted;
};

const Texts kTexts[2] = {
    {"节假日设定",
     {"添加节假日", "修改节假日", "删除节假日", "    确定    ", "    取消    "},
     "名称:", "开始日期:", "天数:", "节日名称", "放假日期",
     "节假日名称不能为空!", "操作完成!", "请选择一个节假日来删除!", "确定要删除吗?", "删除完成!"},
    {"Holiday List",
     {"Append", "Modify", "Delete", "Save", "Cancel"},
     "Name:", "Beginning Data:", "Amount of day:", "Holiday Name", "Data of holiday",
     "Please input the name of holiday!", "Appending done!", "Please select one holiday to delete!",
     "Are you sure to delete?", "Deletion done!"},
};
// Every Language_No other than 0 gets the English entry.
const Texts& texts() { return kTexts[core::state().Language_No == 0 ? 0 : 1]; }

db::Connection& cn() { return core::Main_Connection(); }

constexpr int kDateWidth = 150;

} // namespace

TA_GongZhong::TA_GongZhong(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("TA_GongZhong"));
    setFixedSize(560, 470);
    Toolbar1 = new core::Indexed_Toolbar(7, {1, 5}, [this](int i) { Toolbar1_ButtonClick(i); }, this);
    Toolbar1->setGeometry(0, 0, width(), 58);
    const QStyle* st = QApplication::style();
    Toolbar1->setButtonIcon(2, st->standardIcon(QStyle::SP_FileDialogNewFolder));
    Toolbar1->setButtonIcon(3, st->standardIcon(QStyle::SP_FileDialogDetailedView));
    Toolbar1->setButtonIcon(4, st->standardIcon(QStyle::SP_TrashIcon));
    Toolbar1->setButtonIcon(6, st->standardIcon(QStyle::SP_DialogApplyButton));
    Toolbar1->setButtonIcon(7, st->standardIcon(QStyle::SP_DialogCancelButton));

    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(8, 62, width() - 16, 70);
    Label1 = new QLabel(Frame1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 10, 120, 22);
    Text1 = new QLineEdit(Frame1);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setMaxLength(30);
    Text1->setGeometry(130, 10, 400, 24);
    Label2 = new QLabel(Frame1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(8, 40, 120, 22);
    DTPicker1 = new ui::DatePicker(Frame1);
    DTPicker1->setObjectName(QStringLiteral("DTPicker1"));
    DTPicker1->setCalendarPopup(true);
    DTPicker1->setGeometry(130, 40, 150, 24);
    Label3 = new QLabel(Frame1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(290, 40, 140, 22);
    Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Combo1 = new QComboBox(Frame1);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setGeometry(436, 40, 94, 24);

    Grid1 = new grid::FlexGrid(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setReadOnly(true);
    Grid1->setGeometry(8, 140, width() - 16, height() - 148);
    // Clicks and moves by keyboard end in the same handler, so both select the whole row.
    connect(Grid1, &grid::FlexGrid::cellClicked, this, [this](int row, int) { Grid1_Click(row); });
    connect(Grid1, &grid::FlexGrid::currentCellMoved, this, [this](int row) { Grid1_Click(row); });
    // Must come last, since it writes to the toolbar, frame, boxes and grid created above.
    Form_Load();
}

// Runs once from the constructor and again after each successful Save, so everything here has to
// stand being repeated.
void TA_GongZhong::Form_Load()
{
    const Texts& t = texts();
    core::Apply_Main_Icon(*this);
    Browse();
    DTPicker1->setDate(core::Now().date());
    // Without this a second run would list 1 to 15 twice.
    Combo1->clear();
    for (int n = 1; n <= 15; ++n) Combo1->addItem(QString::number(n));
    Combo1->setCurrentIndex(0);

    setWindowTitle(u8(t.caption));
    // Pairs each entry of Texts::buttons with its toolbar position; the two orders must stay the
    // same.
    const int positions[] = {2, 3, 4, 6, 7};
    for (int k = 0; k < 5; ++k) Toolbar1->setCaption(positions[k], u8(t.buttons[k]));
    Label1->setText(u8(t.name));
    Label2->setText(u8(t.begin));
    Label3->setText(u8(t.days));
    core::Guarded(this, [&] { Fill_Grid(); });
}

void TA_GongZhong::Fill_Grid()
{
    const Texts& t = texts();
    // The remembered row number means nothing once the rows are rebuilt.
    lastRow_ = 0;
    Grid1->setRedraw(false);
    Grid1->setRows(1);
    Grid1->setCols(4);
    Grid1->setText(0, 1, QString());
    Grid1->setText(0, 2, u8(t.headName));
    Grid1->setText(0, 3, u8(t.headDate));
    const QLocale locale; // the program's, chosen at start
    // Runs on leaving the function, also when the query throws, so redrawing is always switched on
    // again. It is declared before the query for that reason. Width 0 hides column 1, which holds
    // the ID.
    struct Restore {
        grid::FlexGrid* g;
        ~Restore()
        {
            g->fitColumn(0);
            g->setColumnWidth(1, 0);
            g->setColumnWidth(2, 300);
            g->setColumnWidth(3, kDateWidth);
            g->setRedraw(true);
        }
    } restore{Grid1};
    const db::Recordset rs =
        cn().query(QStringLiteral("SELECT ID, Pub_JieRi_Name, Pub_JieRi_Date FROM TA_Pub_JieRi ORDER BY Pub_JieRi_Date, ID"));
    for (int r = 0; r < rs.recordCount(); ++r) {
        const auto& row = rs.row(r);
        const QString stored = row.at(2).toString();
        const QDate date = QDate::fromString(stored, QStringLiteral("yyyy-MM-dd"));
        // The three values fill columns 1 to 3. A stored date that does not parse is shown as it
        // is.
        const int g = Grid1->addRow({row.at(0).toString(), row.at(1).toString(),
                                     date.isValid() ? locale.toString(date, QLocale::ShortFormat) : stored});
        // The shown date depends on the locale, so the stored text is kept too; Delete compares it
        // with the database.
        Grid1->setCellData(g, 3, stored);
    }
}

void TA_GongZhong::Browse()
{
    adding_ = false;
    Toolbar1->setButtonVisible(2, true);
    Toolbar1->setButtonVisible(3, false);
    Toolbar1->setButtonVisible(4, true);
    Toolbar1->setButtonVisible(6, false);
    Toolbar1->setButtonVisible(7, false);
    Frame1->setEnabled(false);
}

// Delete is ignored while adding and Save while browsing, whatever the buttons show.
void TA_GongZhong::Toolbar1_ButtonClick(int index)
{
    switch (index) {
    case 2: Add(); break;
    case 4: if (!adding_) Delete(); break;
    case 6: if (adding_) Save(); break;
    case 7: Browse(); break;
    default: break;
    }
}

void TA_GongZhong::Grid1_Click(int row)
{
    const auto dataRow = [this](int r) { return r >= 1 && r < Grid1->rows(); };
    // A click on the header or outside the rows falls back to the last chosen row: after row 3, a
    // click on row 0 selects row 3 again. With no row chosen yet, nothing happens.
    if (!dataRow(row)) row = lastRow_;
    if (!dataRow(row)) return;
    lastRow_ = row;
    // Moves only on a real change of row, so a further call set off by the move finds the row
    // already current.
    if (Grid1->activeRow() != row) Grid1->setActiveCell(row, 2);
    Grid1->selectRange(row, 1, row, Grid1->cols() - 1);
}

// Gives 0 for no selection, which is free for this because row 0 is the header.
int TA_GongZhong::Selected_Row() const
{
    const int row = Grid1->activeRow();
    return row >= 1 && row < Grid1->rows() ? row : 0;
}

void TA_GongZhong::Clear_Selection()
{
    // Has to be cleared before the active cell moves: Grid1_Click, if called with row 0, would
    // otherwise select the old row again.
    lastRow_ = 0;
    Grid1->setActiveCell(0, 0);
    Grid1->selectRange(0, 0, 0, 0);
    Grid1->view()->clearSelection();
}

void TA_GongZhong::Add()
{
    adding_ = true;
    Toolbar1->setButtonVisible(2, false);
    Toolbar1->setButtonVisible(4, false);
    Toolbar1->setButtonVisible(6, true);
    Toolbar1->setButtonVisible(7, true);
    // Comes before setFocus below, as a box in a disabled frame cannot take the focus.
    Frame1->setEnabled(true);
    Text1->clear();
    DTPicker1->setDate(core::Now().date());
    Combo1->setCurrentIndex(0);
    Text1->setFocus();
}

void TA_GongZhong::Save()
{
    const Texts& t = texts();
    const QString name = Text1->text();
    // Blanks count only for this test; the name is stored as typed.
    if (name.trimmed().isEmpty()) {
        ui::prompts().message(u8(t.nameEmpty), ui::Icon::Warning, ui::Buttons::Ok, this);
        Text1->setFocus();
        return;
    }
    const int days = Combo1->currentText().toInt();
    const QDate first = DTPicker1->date();
    // One transaction: a failure halfway must neither lose a date's old holiday nor leave a
    // holiday whose schedules do not say -2.
    const bool saved = core::Guarded(this, [&] {
        db::Connection& c = cn();
        db::Transaction tx(c, db::WriteLock::Schedules, core::Station_Wait_Notice(this));
        // Each day is handled by its own date, so a run may cross a month or year: 3 days from 30
        // December write PB_30 and PB_31 of month 12, then PB_1 of month 1 in the next year.
        for (int k = 0; k < days; ++k) {
            const QDate day = first.addDays(k);
            const QString text = day.toString(QStringLiteral("yyyy-MM-dd"));
            // Removing the date's entry first leaves one holiday per date, the newest. The
            // replacement is a new row.
            c.execute(QStringLiteral("DELETE FROM TA_Pub_JieRi WHERE Pub_JieRi_Date = ?"), {text});
            c.execute(QStringLiteral("INSERT INTO TA_Pub_JieRi (Pub_JieRi_Name, Pub_JieRi_Date) VALUES (?, ?)"), {name, text});
            // Covers every schedule row of that year and month and overwrites whatever code the
            // day had. PB_Column can go into the SQL text because it yields nothing but PB_1 to
            // PB_31.
            c.execute(QStringLiteral("UPDATE TA_PaiBan SET %1 = ? WHERE PB_Nian = ? AND PB_Yue = ?").arg(PB_Column(day.day())),
                      {PB_Code::Holiday, day.year(), day.month()});
        }
        tx.commit();
    });
    // After a failure the window stays in adding mode with the input untouched, so Save can be
    // pressed again.
    if (!saved) return;
    ui::prompts().message(u8(t.saved), ui::Icon::Information, ui::Buttons::Ok, this);
    Form_Load();
}

void TA_GongZhong::Delete()
{
    const Texts& t = texts();
    // The row the grid shows as current, whether a click or keys put it there.
    const int row = Selected_Row();
    if (row == 0) {
        ui::prompts().message(u8(t.selectFirst), ui::Icon::Warning, ui::Buttons::Ok, this);
        return;
    }
    if (ui::prompts().message(u8(t.askDelete), ui::Icon::Question, ui::Buttons::OkCancel, this) != ui::Answer::Ok) return;
    // The ID comes from the hidden column 1, and the date is the stored text, not the one shown.
    const qint64 id = Grid1->text(row, 1).toLongLong();
    const QString name = Grid1->text(row, 2), date = Grid1->cellData(row, 3);
    // The second function given to Guarded reloads the list, since the grid may be out of date by
    // then. It has a Guarded of its own because that read can fail as well.
    const bool deleted = core::Guarded(
        this,
        [&] {
            db::Connection& c = cn();
            db::Transaction tx(c, db::WriteLock::Schedules, core::Station_Wait_Notice(this));
            // The holiday as the grid shows it, by its key: one another station deleted, renamed,
            // moved or registered again (under a new key) since the list was read is told, not
            // reported deleted. The name as stored, byte for byte.
            const db::Recordset now =
                c.query(QStringLiteral("SELECT Pub_JieRi_Name, Pub_JieRi_Date FROM TA_Pub_JieRi WHERE ID = ?"), {id});
            if (now.isEmpty() || now.row(0).at(0).toString() != name || now.row(0).at(1).toString() != date)
                db::throwChanged();
            db::requireOneRow(c.execute(QStringLiteral("DELETE FROM TA_Pub_JieRi WHERE ID = ?"), {id}));
            tx.commit();
        },
        [this] { core::Guarded(this, [this] { Fill_Grid(); }); });
    if (!deleted) return;
    // Only this row is taken out, without another query; the grid was not refilled on this path,
    // so the row number still fits.
    Grid1->removeRow(row);
    // Nothing stays selected: the grid would otherwise make the row above current unasked.
    Clear_Selection();
    ui::prompts().message(u8(t.deleted), ui::Icon::Information, ui::Buttons::Ok, this);
}

} // namespace tessaly::setup
