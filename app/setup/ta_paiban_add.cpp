/*
 * Turns a short cycle of day codes into stored month rows for the employees ticked in the host
 * window. Build_Cycle lays out one grid row per cycle day, and an edit of the shift column makes
 * Grid1_CellEdited put the matching code in a hidden column. Generate reads those hidden codes,
 * not the visible names, and takes the range and staff from the host. It then checks shifts and
 * staff again inside one transaction and updates or inserts the rows month by month. After a
 * failure the choices or the host's staff list are loaded again, because what was shown may be out
 * of date.
 */
#include "app/setup/ta_paiban_add.h"
#include "app/core/state.h"
#include "app/core/station_wait.h"
#include "app/core/window_helpers.h"
#include "app/personnel/staff_picker.h"
#include "app/setup/pb_code.h"
#include "app/personnel/shown_staff.h"
#include "app/setup/ta_paiban.h"
#include "platform/db/bulk_write.h"
#include "platform/db/connection.h"
#include "platform/db/loaded_row.h"
#include "platform/ui/prompts.h"

#include "tessaly/grid/flex_grid.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QSet>
#include <QStyle>
#include <QTableView>
#include <algorithm>

namespace tessaly::setup {

using core::u8;

namespace {

struct Texts {
    const char* caption;
    const char* save;
    const char* cancel;
    const char* check1;
    const char* label3;
    const char* label4;
    const char* units[2];
    const char* weekdays[7];
    const char* dayLabel[2];
    const char* headShift;
    const char* headPeriods[3];
    const char* noShift[2];
    const char* done;
};

// The weekdays start with Sunday because Generate uses Sunday as index 0 of the weekly codes.
// Reordering them would put shifts on the wrong days.
const Texts kTexts[2] = {
    {"添加员工排班", "        确定排班        ", "          退出          ", "节假日照常排班", "周期单位:", "周期数:",
     {"周", "天"},
     {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"},
     {"第 ", " 天"},
     "班次名称",
     {"时间段一", "时间段二", "时间段三"},
     {"第 ", " 行没有排班!"},
     "操作完成!"},
    {"Append", "        Save       ", "       Cancel      ", "Include Holiday", "Cycle Unit:", "Cycles:",
     {"Week", "Day"},
     {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
     {" ", " "},
     "Shift Name",
     {"Timetable 1", "Timetable 2", "Timetable 3"},
     {"No shift in ", " row!"},
     "Operation done!"},
};
const Texts& texts() { return kTexts[core::state().Language_No == 0 ? 0 : 1]; }

db::Connection& cn() { return core::Main_Connection(); }

// The code column is kept at width 0 and is what Generate reads; the shift column is the one the
// operator can edit. Columns 4 to 6 show the names of the shift's three periods and are not read
// back.
constexpr int kColLabel = 1, kColCode = 2, kColShift = 3;

} // namespace

TA_PaiBan_Add::TA_PaiBan_Add(Ta_PaiBan& host, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      host_(host)
{
    setObjectName(QStringLiteral("TA_PaiBan_Add"));
    setFixedSize(640, 520);
    Toolbar1 = new core::Indexed_Toolbar(2, {}, [this](int i) { Toolbar1_ButtonClick(i); }, this);
    Toolbar1->setGeometry(0, 0, width(), 58);
    const QStyle* st = QApplication::style();
    Toolbar1->setButtonIcon(1, st->standardIcon(QStyle::SP_DialogSaveButton));
    Toolbar1->setButtonIcon(2, st->standardIcon(QStyle::SP_DialogCloseButton));

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(12, 64, width() - 24, 22);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(12, 88, width() - 24, 22);
    Check1 = new QCheckBox(this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setGeometry(12, 116, 200, 24);
    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(220, 116, 90, 24);
    Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setGeometry(314, 116, 90, 24);
    Label4 = new QLabel(this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setGeometry(414, 116, 90, 24);
    Label4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Combo2 = new QComboBox(this);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    Combo2->setGeometry(508, 116, 70, 24);
    Grid1 = new grid::FlexGrid(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setGeometry(12, 146, width() - 24, height() - 184);
    Bar1 = new QProgressBar(this);
    Bar1->setObjectName(QStringLiteral("Bar1"));
    Bar1->setGeometry(12, height() - 32, width() - 24, 20);
    Bar1->hide();
    connect(Grid1, &grid::FlexGrid::cellEdited, this, [this](int r, int c) { Grid1_CellEdited(r, c); });
    // Filling the combo boxes changes their current index, so their signals are connected after
    // this call. Form_Load builds the first cycle itself, once the grid is ready.
    Form_Load();
    connect(Combo1, &QComboBox::currentIndexChanged, this, [this] { Build_Cycle(); });
    connect(Combo2, &QComboBox::currentIndexChanged, this, [this] { Build_Cycle(); });
}

void TA_PaiBan_Add::Form_Load()
{
    const Texts& t = texts();
    core::Apply_Main_Icon(*this);
    for (int n = 1; n <= 31; ++n) Combo2->addItem(QString::number(n));
    Combo2->setCurrentIndex(0);
    Check1->setChecked(false);
    setWindowTitle(u8(t.caption));
    Toolbar1->setCaption(1, u8(t.save));
    Toolbar1->setCaption(2, u8(t.cancel));
    Label3->setText(u8(t.label3));
    Label4->setText(u8(t.label4));
    Check1->setText(u8(t.check1));
    Combo1->addItem(u8(t.units[0]));
    Combo1->addItem(u8(t.units[1]));
    Combo1->setCurrentIndex(0);

    Grid1->setCols(7);
    Grid1->setRows(1);
    Grid1->setText(0, kColLabel, QString());
    Grid1->setText(0, kColCode, QString());
    Grid1->setText(0, kColShift, u8(t.headShift));
    for (int k = 0; k < 3; ++k) Grid1->setText(0, 4 + k, u8(t.headPeriods[k]));
    // Locks every column but the shift, so the code and period names change only through
    // Grid1_CellEdited and stay in step with the chosen shift.
    for (int col = 0; col < 7; ++col) Grid1->setColumnLocked(col, col != kColShift);
    Grid1->setColumnCellType(kColShift, grid::CellType::ComboBox);
    Fill_Choices();
    // Must be cleared before the call below, since Build_Cycle returns at once while it is set.
    loading_ = false;
    Build_Cycle();
}

void TA_PaiBan_Add::Fill_Choices()
{
    // The list and offered_ are filled by the same call, so a name in the drop-down leads back to
    // the ID it was read with, even where the shift is renamed later.
    core::Guarded(this, [&] { Grid1->setComboList(kColShift, PB_Code_List(cn(), &offered_)); });
}

void TA_PaiBan_Add::Fit()
{
    Grid1->fitAllColumns();
    // Comes after the fit, which covers all columns and would otherwise give the code column a
    // visible width again.
    Grid1->setColumnWidth(kColCode, 0);
}

void TA_PaiBan_Add::Build_Cycle()
{
    if (loading_) return;
    const Texts& t = texts();
    // Anything but index 1 counts as a week, so a combo box with no selection also falls back to
    // seven rows.
    const bool week = Combo1->currentIndex() != 1;
    Label4->setVisible(!week);
    Combo2->setVisible(!week);
    Grid1->setRows(1);
    // The length list starts at 1, so index 0 gives one day and index 30 gives 31. A week ignores
    // the length.
    const int count = week ? 7 : Combo2->currentIndex() + 1;
    for (int n = 1; n <= count; ++n) {
        const QString label = week ? u8(t.weekdays[n - 1]) : u8(t.dayLabel[0]) + QString::number(n) + u8(t.dayLabel[1]);
        // The code cell starts empty, and that is how Generate recognises a day for which nothing
        // has been chosen.
        Grid1->addRow({label, QString(), QString(), QString(), QString(), QString()});
    }
    Grid1->setActiveCell(1, kColShift);
    Fit();
}

void TA_PaiBan_Add::Grid1_CellEdited(int row, int col)
{
    // Leaves the heading alone, and also the other columns, which this method writes itself.
    if (col != kColShift || row < 1) return;
    core::Guarded(this, [&] {
        const QString text = Grid1->text(row, kColShift);
        // These two entries are fixed codes and not rows of TA_Shift, so no lookup is made. The
        // period names are cleared because the row may have held a shift before.
        if (text == Rest_Text() || text == Keys_Text()) {
            Grid1->setText(row, kColCode, QString::number(text == Rest_Text() ? PB_Code::Rest : PB_Code::Keys));
            for (int c = 4; c <= 6; ++c) Grid1->setText(row, c, QString());
        } else {
            db::Connection& c = cn();
            // The shift the list showed under that name; a name typed rather than chosen is the live
            // shift that carries it now.
            const auto offered = offered_.constFind(text);
            const db::Recordset shift =
                offered != offered_.constEnd()
                    ? c.query(QStringLiteral("SELECT ID, BD_1, BD_2, BD_3 FROM TA_Shift WHERE ID = ? AND Be_Del = 0"), {*offered})
                    : c.query(QStringLiteral("SELECT ID, BD_1, BD_2, BD_3 FROM TA_Shift WHERE BC_Name = ? AND Be_Del = 0 "
                                             "ORDER BY ID"),
                              {text});
            if (shift.isEmpty()) return; // no live shift of that name: the row keeps what it had
            Grid1->setText(row, kColCode, shift.text(QStringLiteral("ID")));
            for (int k = 0; k < 3; ++k) {
                const db::Recordset period = c.query(QStringLiteral("SELECT BD_Name FROM TA_TimeTable WHERE BD_ID = ?"),
                                                     {shift.number(QStringLiteral("BD_%1").arg(k + 1))});
                // A period with no matching timetable leaves its cell blank, which also wipes the
                // name left by the shift chosen before.
                Grid1->setText(row, 4 + k, period.isEmpty() ? QString() : period.text(QStringLiteral("BD_Name")));
            }
        }
        Fit();
        // Has to follow Fit, which sets the column widths anew and would undo the extra 50.
        Grid1->setColumnWidth(kColShift, Grid1->columnWidth(kColShift) + 50);
    });
}

void TA_PaiBan_Add::Pick(int row, const QString& text)
{
    // Through the grid's model, as the drop-down does: the grid reports the edit.
    QAbstractItemModel* m = Grid1->view()->model();
    m->setData(m->index(row, kColShift), text, Qt::EditRole);
}

void TA_PaiBan_Add::Toolbar1_ButtonClick(int index)
{
    if (index == 1) {
        // The window closes as accepted only after a complete save. When a day has no shift, it
        // stays open with the picks kept.
        if (Generate()) accept();
    } else if (index == 2) {
        reject();
    }
}

// Checks that the cycle is complete before touching the database, then does all reading and
// writing in one guarded transaction. False means that no schedule was changed.
bool TA_PaiBan_Add::Generate()
{
    const Texts& t = texts();
    const int cycle = Grid1->rows() - 1;
    std::vector<qint32> codes;
    std::vector<db::Shown_Name> shifts; // the rows' shifts as their cells name them
    for (int n = 1; n <= cycle; ++n) {
        bool ok = false;
        // toInt fails on an empty cell, so ok tells a day without a choice from a real code of 0.
        // The first such row is named and made current.
        const qint32 code = Grid1->text(n, kColCode).toInt(&ok);
        if (!ok) {
            ui::prompts().message(u8(t.noShift[0]) + QString::number(n) + u8(t.noShift[1]), ui::Icon::Warning,
                                  ui::Buttons::Ok, this);
            Grid1->setActiveCell(n, kColShift);
            return false;
        }
        codes.push_back(code);
        // Codes above 0 are shift IDs and are kept with the name the operator saw, for the check
        // under the locks. Other codes have no TA_Shift row to compare with.
        if (code > 0) shifts.push_back({code, Grid1->text(n, kColShift)});
    }
    const bool week = Combo1->currentIndex() != 1;
    const QDate from = host_.From(), to = host_.To();
    // The ticked employees as the host's staff grid shows them, top to bottom, each once.
    const std::vector<personnel::Picked_Staff> picked = host_.Picker->Picked();
    // The set drops repeats while the vector keeps the grid's order. A repeated ID would otherwise
    // be inserted twice for a month in which the employee has no row yet.
    std::vector<qint64> ticked;
    QSet<qint64> seen;
    for (const personnel::Picked_Staff& p : picked)
        if (!seen.contains(p.id)) {
            seen.insert(p.id);
            ticked.push_back(p.id);
        }
    // Serves only as the progress bar's range; who is scheduled comes from ticked.
    const int staffRows = host_.Grid1->rows() - 1;
    // Set inside the guarded work and read by the failure handler, which must tell a changed staff
    // list from other failures.
    bool staffChanged = false;
    const bool ran = core::Guarded(
        this,
        [&] {
            db::Connection& c = cn();
            // One transaction: committing every row separately is far too slow on either engine, and
            // a failure then leaves every schedule as it was. What it reads is read under its locks:
            // a holiday registered while it waited is marked, and a shift another station deleted,
            // renamed or re-added under its name since it was picked is never written.
            db::Transaction tx(c, {db::WriteLock::Schedules, db::WriteLock::Setup}, core::Station_Wait_Notice(this));
            db::checkShownNames(c, QStringLiteral("TA_Shift"), QStringLiteral("ID"), QStringLiteral("BC_Name"), shifts,
                                QStringLiteral("Be_Del = 0"));
            // Nobody is scheduled whom another station deleted, renumbered, renamed or moved since
            // the host listed them.
            try {
                personnel::Check_Shown_Staff(c, picked);
            } catch (const db::DbError& e) {
                // The error is noted and thrown on, so the transaction is left without a commit
                // and the failure handler still runs.
                staffChanged = e.changed();
                throw;
            }
            // Stays empty when holidays are to be scheduled as usual, so no day below matches. The
            // yyyy-MM-dd form must be the same in the query and in the later lookup, which
            // compares text.
            QSet<QString> holidays;
            if (!Check1->isChecked()) {
                const db::Recordset rs = c.query(
                    QStringLiteral("SELECT Pub_JieRi_Date FROM TA_Pub_JieRi WHERE Pub_JieRi_Date >= ? AND Pub_JieRi_Date <= ?"),
                    {from.toString(QStringLiteral("yyyy-MM-dd")), to.toString(QStringLiteral("yyyy-MM-dd"))});
                for (int r = 0; r < rs.recordCount(); ++r) holidays.insert(rs.row(r).at(0).toString());
            }
            // Walks the firsts of the months and cuts the range to each: 20 January to 10 March
            // gives the parts 20 to 31 January, the whole of February, and 1 to 10 March.
            for (QDate month(from.year(), from.month(), 1); month <= to; month = month.addMonths(1)) {
                const QDate partFrom = std::max(from, month);
                const QDate partTo = std::min(to, month.addMonths(1).addDays(-1));
                QStringList sets, columns;
                QVariantList values;
                // Counts days within this part, so a day cycle begins with its first row on
                // partFrom. With three rows and a part starting on the 20th, the 20th to 23rd take
                // rows 1, 2, 3 and 1.
                int k = 0;
                for (QDate day = partFrom; day <= partTo; day = day.addDays(1), ++k) {
                    // Qt numbers Monday 1 to Sunday 7, and the remainder by 7 turns Sunday into 0,
                    // the first grid row. A Wednesday gives 3 and so the fourth row. The weekly
                    // cycle thus follows the calendar, whatever day the range starts on.
                    qint32 code = week ? codes[static_cast<size_t>(day.dayOfWeek() % 7)]
                                       : codes[static_cast<size_t>(k % cycle)];
                    // Replaces the code after it was picked, and k still moves on, so a holiday
                    // uses up its place in a day cycle and does not push the later days back.
                    if (holidays.contains(day.toString(QStringLiteral("yyyy-MM-dd")))) code = PB_Code::Holiday;
                    // columns, sets and values grow together, one entry a day. The placeholders
                    // are positional, so their order must stay the same.
                    columns << PB_Column(day.day());
                    sets << columns.back() + QStringLiteral(" = ?");
                    values << code;
                }
                // Each ticked employee's month row is updated where it exists; where there is none, one is
                // inserted with the part's days and every other day at its default 0, in the list's
                // order. Rows travel in key lists and multi-row inserts: a few statements a month.
                Bar1->setRange(0, std::max(staffRows, 1));
                Bar1->setValue(0);
                Bar1->show();
                // Year before month, as in the WHERE clauses and in the insert's column list; both
                // use this same pair.
                db::BoundValues monthKey;
                monthKey.number(month.year()).number(month.month());
                // Employees who already have a row for the month. It decides between update and
                // insert, so an ID goes to exactly one of the two.
                QSet<qint64> stored;
                db::runForKeys(c, QStringLiteral("SELECT DISTINCT User_ID FROM TA_PaiBan WHERE PB_Nian = ? AND PB_Yue = ? AND User_ID IN (%1)"),
                               monthKey, ticked, 1024, [&](const db::RowReader& row) { stored.insert(row.integer(0)); });
                std::vector<qint64> updated;
                for (const qint64 id : ticked)
                    if (stored.contains(id)) updated.push_back(id);
                db::BoundValues days;
                for (const QVariant& v : values) days.value(v);
                // The SET placeholders come before those of the WHERE clause, so the day codes are
                // bound first and then year and month: for 1 to 10 March, ten codes, 2024 and 3,
                // followed by the IDs. It is a copy because days is needed unchanged for the
                // inserts.
                db::BoundValues setKey(days);
                setKey.append(monthKey);
                db::runForKeys(c, QStringLiteral("UPDATE TA_PaiBan SET ") + sets.join(QStringLiteral(", ")) +
                                      QStringLiteral(" WHERE PB_Nian = ? AND PB_Yue = ? AND User_ID IN (%1)"),
                               setKey, updated);
                // Column order must match how the row is put together below: ID, year, month, then
                // the part's days.
                db::BulkInsert insert(c, QStringLiteral("TA_PaiBan"), QStringList{"User_ID", "PB_Nian", "PB_Yue"} + columns);
                db::BoundValues row;
                for (const qint64 id : ticked) {
                    if (stored.contains(id)) continue;
                    // The same buffer serves every employee, so it is emptied first or the values
                    // of the previous one would stay in front.
                    row.clear();
                    row.number(id);
                    row.append(monthKey);
                    row.append(days);
                    insert.add(row);
                }
                Bar1->setValue(Bar1->maximum());
                insert.finish();
                Bar1->hide();
            }
            tx.commit();
        },
        [&] {
            if (staffChanged) {
                // The host lists its staff as stored now; the generation is opened again from it.
                host_.Picker->Load();
                reject();
                return;
            }
            // The list shows the shifts as they are now, and the cycle is chosen again from it.
            Fill_Choices();
            Build_Cycle();
        });
    // A failure can leave the month loop while the bar is showing, so it is hidden here for that
    // path too.
    Bar1->hide();
    if (!ran) return false;
    // Reached only once the commit has gone through, so the operator is never told of a save that
    // was rolled back.
    ui::prompts().message(u8(t.done), ui::Icon::Information, ui::Buttons::Ok, this);
    return true;
}

} // namespace tessaly::setup
