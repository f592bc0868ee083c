/*
 * Shows one month of stored day codes as a grid, with a row per employee and a drop-down column
 * per day, and writes edits straight back. Loading turns each code into a shift name, rest,
 * holiday or keys text with its colour. An edit goes the other way: the text becomes a code and is
 * stored in one transaction that first checks the employee and the shift against what is shown.
 * Loading also keeps the offered shift IDs and the employee IDs, which the edit handler and a
 * reload after a failed write depend on.
 */
#include "app/setup/ta_paiban_up.h"
#include "app/core/helpers.h"
#include "app/core/station_wait.h"
#include "app/core/state.h"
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
#include <QHash>
#include <QLocale>
#include <QTableView>
#include <QTimer>

namespace tessaly::setup {

using core::u8;

namespace {

struct Texts {
    const char* caption;
    const char* heads[3];
};
const Texts kTexts[2] = {
    {"查看修改员工排班", {"姓名", "工号", "部门"}},
    {"Search/Modify Schedule", {"Name", "Staff No", "Dept"}},
};
// Language number 0 picks the first entry and any other number the second, so an unexpected
// setting still gives a valid index.
const Texts& texts() { return kTexts[core::state().Language_No == 0 ? 0 : 1]; }

db::Connection& cn() { return core::Main_Connection(); }

// Column 1 holds the employee ID and 2 to 4 the name, number and department, so day k of the range
// sits in column 5 + k: the third day is column 7.
constexpr int kFirstDay = 5;
const QColor kBlue(0, 0, 255), kRed(255, 0, 0), kMagenta(255, 0, 255), kBlack(0, 0, 0);

} // namespace

TA_PaiBan_Up::TA_PaiBan_Up(Ta_PaiBan& host, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowMinimizeButtonHint),
      host_(host)
{
    setObjectName(QStringLiteral("TA_PaiBan_Up"));
    resize(900, 600);
    setWindowState(windowState() | Qt::WindowMaximized);
    Grid1 = new grid::FlexGrid(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    // The integer division gives 26 pixels kept free below the grid. resizeEvent uses the same
    // figure, so the two must change together.
    Grid1->setGeometry(0, 0, width(), height() - 400 / 15);
    connect(Grid1, &grid::FlexGrid::cellEdited, this, [this](int r, int c) { Grid1_CellEdited(r, c); });
    core::Apply_Main_Icon(*this);
    core::Guarded(this, [&] { Form_Load(); });
}

void TA_PaiBan_Up::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Grid1 is null until the constructor has created it, and a window lower than the free strip
    // must not give a negative height.
    if (Grid1) Grid1->setGeometry(0, 0, width(), std::max(0, height() - 400 / 15));
}

// Rebuilds the whole grid. It runs again after a failed write, so each step has to work on a
// filled grid too: cutting the rows back to the two headings drops the old employees before they
// are added again.
void TA_PaiBan_Up::Form_Load()
{
    const Texts& t = texts();
    setWindowTitle(u8(t.caption));
    const QDate from = host_.From(), to = host_.To();
    // Both ends count: from the 3rd to the 5th daysTo gives 2, which makes 3 columns.
    const int days = static_cast<int>(from.daysTo(to)) + 1;
    db::Connection& c = cn();

    Grid1->setRedraw(false);
    Grid1->setCols(kFirstDay + days);
    Grid1->setRows(2);
    Grid1->setFixedRows(2);
    Grid1->setText(1, 1, QString());
    for (int k = 0; k < 3; ++k) Grid1->setText(1, 2 + k, u8(t.heads[k]));
    for (int col = 1; col < kFirstDay; ++col) Grid1->setColumnLocked(col, true);
    // Besides the texts to offer, this call fills offered_, where the edit handler later finds the
    // ID behind a chosen name.
    const QStringList choices = PB_Code_List(c, &offered_);
    const QLocale locale; // the program's, chosen at start
    for (int k = 0; k < days; ++k) {
        const int col = kFirstDay + k;
        const QDate day = from.addDays(k);
        Grid1->setColumnCellType(col, grid::CellType::ComboBox);
        Grid1->setComboList(col, choices);
        Grid1->setText(0, col, core::Week_Name(day));
        Grid1->setText(1, col, locale.toString(day, QLocale::ShortFormat));
        // The write reads the stored date, never the shown one: a short form may drop the century.
        Grid1->setCellData(1, col, day.toString(Qt::ISODate));
    }

    // Read without a test on Be_Del, so a day planned with a shift deleted since then still shows
    // that shift's name.
    QHash<qint64, QString> shifts;
    const db::Recordset sr = c.query(QStringLiteral("SELECT ID, BC_Name FROM TA_Shift ORDER BY ID"));
    for (int r = 0; r < sr.recordCount(); ++r) shifts.insert(sr.row(r).at(0).toLongLong(), sr.row(r).at(1).toString());
    // Keyed by the date text. If two rows carry the same date, the one with the higher ID is
    // inserted later and replaces the other name.
    QHash<QString, QString> holidays;
    const db::Recordset hr = c.query(QStringLiteral("SELECT Pub_JieRi_Name, Pub_JieRi_Date FROM TA_Pub_JieRi ORDER BY ID"));
    for (int r = 0; r < hr.recordCount(); ++r) holidays.insert(hr.row(r).at(1).toString(), hr.row(r).at(0).toString());

    // The month's rows once, so thousands of employees open at once.
    QStringList cols;
    // Adding k to the first day gives a real day of the month only because the range stays inside
    // one month: from the 10th, three days ask for the columns of 10, 11 and 12.
    for (int k = 0; k < days; ++k) cols << PB_Column(from.day() + k);
    const db::Recordset pr = c.query(QStringLiteral("SELECT User_ID, %1 FROM TA_PaiBan WHERE PB_Nian = ? AND PB_Yue = ? ORDER BY ID")
                                         .arg(cols.join(QStringLiteral(", "))),
                                     {from.year(), from.month()});
    // Should an employee have several rows for the month, the one with the lowest ID counts, in
    // line with the ID order the edit handler reads by.
    QHash<qint64, int> rowOf;
    for (int r = 0; r < pr.recordCount(); ++r) {
        const qint64 user = pr.row(r).at(0).toLongLong();
        if (!rowOf.contains(user)) rowOf.insert(user, r);
    }

    const QString rest = Rest_Text(), keys = Keys_Text();
    for (const personnel::Picked_Staff& p : shownStaff(c)) {
        const int g = Grid1->addRow({QString::number(p.id), p.name, p.code, p.dept});
        const auto it = rowOf.constFind(p.id);
        // An employee without a row for the month is still listed, with blank days; the first edit
        // then inserts the row.
        if (it == rowOf.constEnd()) continue;
        const auto& stored = pr.row(*it);
        for (int k = 0; k < days; ++k) {
            const int col = kFirstDay + k;
            // Field 0 is User_ID, so day k is at 1 + k. Codes above 0 are shift IDs, the others
            // are compared with the fixed PB_Code values, and a code that matches none of them
            // leaves the cell blank.
            const qint32 code = stored.at(1 + k).toInt();
            if (code > 0) {
                Grid1->setText(g, col, shifts.value(code));
            } else if (code == PB_Code::Rest) {
                Grid1->setText(g, col, rest);
                Grid1->setForeColor(g, col, g, col, kBlue);
            } else if (code == PB_Code::Holiday) {
                // A holiday code carries no name of its own; only the date leads to one. If the
                // table has no entry for that date, the cell stays blank and uncoloured.
                const QString name = holidays.value(from.addDays(k).toString(QStringLiteral("yyyy-MM-dd")));
                Grid1->setText(g, col, name);
                if (!name.isEmpty()) Grid1->setForeColor(g, col, g, col, kRed);
            } else if (code == PB_Code::Keys) {
                Grid1->setText(g, col, keys);
                Grid1->setForeColor(g, col, g, col, kMagenta);
            }
        }
    }
    Grid1->fitAllColumns();
    // Width 0 hides the employee ID, yet the edit handler can still read it from the cell. It is
    // set after the fitting, which would otherwise size the column again.
    Grid1->setColumnWidth(1, 0);
    Grid1->setRedraw(true);
    if (Grid1->rows() > 2) Grid1->setActiveCell(2, kFirstDay);
}

std::vector<personnel::Picked_Staff> TA_PaiBan_Up::shownStaff(db::Connection& c)
{
    // An empty list marks the first load. If the host had nothing ticked it stays empty, and a
    // later load asks the picker again.
    if (staff_.empty()) {
        // Opening: the host's ticked rows as its grid shows them.
        std::vector<personnel::Picked_Staff> picked = host_.Picker->Picked();
        for (const personnel::Picked_Staff& p : picked) staff_.push_back(p.id);
        return picked;
    }
    // Again after a refusal: the same employees as stored now, those still live.
    QHash<qint64, personnel::Picked_Staff> now;
    db::runForKeys(c, QStringLiteral("SELECT ID, Per_Name, Per_Code, Dept_Name FROM HR_Personnel WHERE Be_Power = 0 AND ID IN (%1)"),
                   {}, staff_, 1024, [&](const db::RowReader& r) {
                       personnel::Picked_Staff p;
                       p.id = static_cast<qint32>(r.integer(0));
                       p.name = r.text(1);
                       // A missing number becomes empty text, not "0": the edit handler passes
                       // this text back when it checks the employee.
                       p.code = r.isNull(2) ? QString() : QString::number(r.integer(2));
                       p.dept = r.text(3);
                       now.insert(p.id, p);
                   });
    // The query sets no order, so the result is built by walking staff_: with 7, 3, 9 remembered
    // and 3 no longer found, the rows are 7, 9.
    std::vector<personnel::Picked_Staff> out;
    for (const qint64 id : staff_)
        if (const auto it = now.constFind(id); it != now.constEnd()) out.push_back(*it);
    return out;
}

void TA_PaiBan_Up::Grid1_CellEdited(int row, int col)
{
    if (row < 2 || col < kFirstDay) return;
    const QString text = Grid1->text(row, col).trimmed();
    if (text.isEmpty()) return;
    const QDate day = QDate::fromString(Grid1->cellData(1, col), Qt::ISODate);
    if (!day.isValid()) return;
    // Compared as typed, not trimmed: a name with a trailing blank passes the blank test above but
    // does not equal the offered name.
    const QString cell = Grid1->text(row, col);
    qint32 code = PB_Code::None;
    if (cell == Rest_Text()) {
        code = PB_Code::Rest;
        Grid1->setForeColor(row, col, row, col, kBlue);
    } else if (cell == Keys_Text()) {
        code = PB_Code::Keys;
        Grid1->setForeColor(row, col, row, col, kMagenta);
    }
    bool shift = false;
    core::Guarded(
        this,
        [&] {
            db::Connection& c = cn();
            const qint64 user = Grid1->text(row, 1).toLongLong();
            const QString column = PB_Column(day.day());
            // These values serve the look-up and also open the INSERT's value list, so their order
            // must stay user, year, month.
            const QVariantList key{user, day.year(), day.month()};
            // The shift's look-up, the row's look-up and the write go together: two stations never
            // both insert the month's row, and a shift deleted meanwhile is never written.
            db::Transaction tx(c, {db::WriteLock::Schedules, db::WriteLock::Setup}, core::Station_Wait_Notice(this));
            // The row's employee as it shows them: not one another station deleted, renumbered,
            // renamed or moved since.
            personnel::Picked_Staff shown;
            shown.id = static_cast<qint32>(user);
            shown.name = Grid1->text(row, 2);
            shown.code = Grid1->text(row, 3);
            shown.dept = Grid1->text(row, 4);
            personnel::Check_Shown_Staff(c, {shown});
            // An offered shift wins over the rest and keys texts: a shift of the same name
            // replaces the code set above. Text that leads to no shift and is neither of those two
            // is stored as PB_Code::None.
            if (const auto offered = offered_.constFind(cell); offered != offered_.constEnd()) {
                // The shift the list offered under that name, still live under it: not one that another
                // station has since deleted, renamed, or given that name.
                db::checkShownNames(c, QStringLiteral("TA_Shift"), QStringLiteral("ID"), QStringLiteral("BC_Name"),
                                    {{*offered, cell}}, QStringLiteral("Be_Del = 0"));
                code = static_cast<qint32>(*offered);
                shift = true;
            } else if (code == PB_Code::None) {
                // A name typed rather than chosen: the live shift that carries it now.
                const db::Recordset live =
                    c.query(QStringLiteral("SELECT ID FROM TA_Shift WHERE BC_Name = ? AND Be_Del = 0 ORDER BY ID"), {cell});
                if (!live.isEmpty()) {
                    code = static_cast<qint32>(live.number(QStringLiteral("ID")));
                    shift = true;
                }
            }
            const db::Recordset existing =
                c.query(QStringLiteral("SELECT ID FROM TA_PaiBan WHERE User_ID = ? AND PB_Nian = ? AND PB_Yue = ? ORDER BY ID"), key);
            // Only the edited day's column is named, so the other days of a new row take the
            // table's defaults, and an update leaves them as they are.
            if (existing.isEmpty())
                c.execute(QStringLiteral("INSERT INTO TA_PaiBan (User_ID, PB_Nian, PB_Yue, %1) VALUES (?, ?, ?, ?)").arg(column),
                          key + QVariantList{code});
            else
                c.execute(QStringLiteral("UPDATE TA_PaiBan SET %1 = ? WHERE ID = ?").arg(column),
                          {code, existing.number(QStringLiteral("ID"))});
            tx.commit();
        },
        // The view shows what is stored, with the shifts as they are now; refilled once the
        // grid has finished the edit that brought it here.
        [this] { QTimer::singleShot(0, this, [this] { core::Guarded(this, [this] { Form_Load(); }); }); });
    // Takes away the blue, red or magenta of an earlier code. If the write failed after shift was
    // set, the queued Form_Load fills and colours the cell anew.
    if (shift) Grid1->setForeColor(row, col, row, col, kBlack);
}

void TA_PaiBan_Up::Choose(int row, int col, const QString& text)
{
    QAbstractItemModel* m = Grid1->view()->model();
    // Qt's item delegates hand over a finished edit in this same way, through the model with
    // EditRole. The row and column go on unchanged, so they count the heading rows and name
    // columns: 2, 5 is the first employee's first day.
    m->setData(m->index(row, col), text, Qt::EditRole);
}

} // namespace tessaly::setup
