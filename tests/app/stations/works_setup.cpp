// Set-up works a station can run, each through its window's own handlers:
//
//   add-period NAME                 a period of that name (00:00 times, one workday, 480 minutes)
//   add-shift NAME PERIOD           a shift of that name on the period
//   modify-shift NAME               the shift selected, Modify, then Save as shown
//   schedule-cell DATE CODE SHIFT   the month view's cell of that day and staff number set to the shift;
//                                   then shows the row's name and that cell, and every row's employee
//   add-leave-type NAME             the name typed into the leave types' input box
//   delete-leave-type NAME          the leave type deleted, both questions answered OK
//   holiday DATE NAME               a one-day holiday registered
//   generate FROM TO SHIFT          every employee scheduled on the shift, each day of the week;
//                                   then shows the cycle and the host's staff
//   modify-period NAME              the period selected, Modify, then Save as shown
//   delete-period NAME              the period selected and deleted
//   save-shift NAME                 the shift selected, Modify, then Save as shown
//   delete-shift NAME               the shift selected and deleted
//   shift-after-change NAME NEW     the window opened, then a pause for the other station; then
//                                   the shift selected, renamed NEW and saved; shows its lists
//   save-rules MINUTES              the repeat-punch minutes typed, then Save
//   delete-holiday DATE             the holiday of that date selected and deleted
//
// The shift and schedule works then show the drop-down's periods, the cycle's shifts or the cell;
// the others what their window shows afterwards (its grid or list, reloaded after a refusal).

#include "app/setup/ta_gongzhong.h"
#include "app/setup/ta_paiban.h"
#include "app/setup/ta_paiban_add.h"
#include "app/setup/ta_paiban_up.h"
#include "app/setup/ta_shift_set.h"
#include "app/setup/ta_sys_set.h"
#include "app/core/state.h"
#include "app/core/station_wait.h"
#include "app/core/window_helpers.h"
#include "app/personnel/staff_picker.h"
#include "platform/db/connection.h"
#include "station_works.h"
#include "tessaly/grid/flex_grid.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>

using namespace tessaly;
using tessaly::testing::Station_Work_Registration;

namespace {

QDate day(const QString& text) { return QDate::fromString(text, Qt::ISODate); }

QStringList items(const QComboBox& list)
{
    QStringList out;
    for (int k = 0; k < list.count(); ++k) out << list.itemText(k);
    return out;
}

// Each data row's columns from `first` to `last`, joined by commas.
QStringList rows(const grid::FlexGrid& g, int from, int first, int last)
{
    QStringList out;
    for (int r = from; r < g.rows(); ++r) {
        QStringList fields;
        for (int c = first; c <= last; ++c) fields << g.text(r, c);
        out << fields.join(',');
    }
    return out;
}

// The data row whose column `col` reads `text`, 0 for none.
int rowOf(const grid::FlexGrid& g, int col, const QString& text)
{
    for (int r = 1; r < g.rows(); ++r)
        if (g.text(r, col) == text) return r;
    return 0;
}

const Station_Work_Registration addPeriod("add-period", [](const QStringList& args, ui::ScriptedPrompts&) {
    setup::TA_Shift_Set w;
    w.Toolbar1_ButtonClick(2);
    w.Text2->setText(args.value(0));
    w.Text5->setText("1");
    w.Text6->setText("480");
    w.Text1->setText("30");
    w.Toolbar1_ButtonClick(6);
    return true;
});

const Station_Work_Registration addShift("add-shift", [](const QStringList& args, ui::ScriptedPrompts&) {
    setup::TA_Shift_Set w;
    w.SSTab1->setCurrentIndex(1);
    w.Toolbar2_ButtonClick(2);
    w.Text11->setText(args.value(0));
    const int period = w.Combo1->findText(args.value(1));
    if (period < 1) return false;
    w.Combo1->setCurrentIndex(period);
    w.Toolbar2_ButtonClick(6);
    testing::Station_Show(items(*w.Combo1));
    return true;
});

const Station_Work_Registration modifyShift("modify-shift", [](const QStringList& args, ui::ScriptedPrompts&) {
    setup::TA_Shift_Set w;
    w.SSTab1->setCurrentIndex(1);
    int row = 0;
    for (int r = 1; r < w.Grid2->rows(); ++r)
        if (w.Grid2->text(r, 2) == args.value(0)) row = r;
    if (row == 0) return false;
    w.Grid2_Click(row);
    w.Toolbar2_ButtonClick(3);
    w.Toolbar2_ButtonClick(6);
    testing::Station_Show(items(*w.Combo1));
    return true;
});

const Station_Work_Registration scheduleCell("schedule-cell", [](const QStringList& args, ui::ScriptedPrompts&) {
    const QDate date = day(args.value(0));
    setup::Ta_PaiBan host; // every employee ticked
    host.DTPicker1->setDate(QDate(date.year(), date.month(), 1));
    host.DTPicker2->setDate(QDate(date.year(), date.month(), date.daysInMonth()));
    setup::TA_PaiBan_Up w(host);
    grid::FlexGrid& g = *w.Grid1;
    int row = 0, col = 0;
    for (int r = 2; r < g.rows(); ++r)
        if (g.text(r, 3) == args.value(1)) row = r;
    for (int c = 1; c < g.cols(); ++c)
        if (g.cellData(1, c) == date.toString(Qt::ISODate)) col = c;
    if (row == 0 || col == 0) return false;
    w.Choose(row, col, args.value(2));
    QApplication::processEvents(); // a refused choice reloads the view once the edit is over
    testing::Station_Show({g.text(row, 2), g.text(row, col)});
    testing::Station_Show(rows(g, 2, 2, 4));
    return true;
});

const Station_Work_Registration addLeaveType("add-leave-type", [](const QStringList& args, ui::ScriptedPrompts& prompts) {
    setup::TA_Sys_Set w;
    prompts.answerInput(args.value(0));
    w.Command1_Click();
    return true;
});

const Station_Work_Registration deleteLeaveType("delete-leave-type", [](const QStringList& args, ui::ScriptedPrompts&) {
    setup::TA_Sys_Set w;
    const QList<QListWidgetItem*> found = w.List2->findItems(args.value(0), Qt::MatchExactly);
    if (found.isEmpty()) return false;
    w.List2->setCurrentItem(found.front());
    w.Command2_Click();
    QStringList listed;
    for (int r = 0; r < w.List2->count(); ++r) listed << w.List2->item(r)->text();
    testing::Station_Show(listed);
    return true;
});

const Station_Work_Registration holiday("holiday", [](const QStringList& args, ui::ScriptedPrompts&) {
    setup::TA_GongZhong w;
    w.Toolbar1_ButtonClick(2);
    w.Text1->setText(args.value(1));
    w.DTPicker1->setDate(day(args.value(0)));
    w.Combo1->setCurrentIndex(0);
    w.Toolbar1_ButtonClick(6);
    return true;
});

const Station_Work_Registration generate("generate", [](const QStringList& args, ui::ScriptedPrompts&) {
    setup::Ta_PaiBan host; // every employee ticked
    host.DTPicker1->setDate(day(args.value(0)));
    host.DTPicker2->setDate(day(args.value(1)));
    setup::TA_PaiBan_Add w(host);
    for (int row = 1; row <= 7; ++row) w.Pick(row, args.value(2));
    w.Toolbar1_ButtonClick(1);
    QStringList cycle;
    for (int row = 1; row < w.Grid1->rows(); ++row) cycle << w.Grid1->text(row, 3);
    testing::Station_Show(cycle);
    // The staff the host lists: name, staff number and department.
    testing::Station_Show(rows(*host.Grid1, 1, host.Picker->Col_Name(), host.Picker->Col_Dept()));
    return w.result() == QDialog::Accepted;
});

// The periods tab's rows after the work: name, on-duty and off-duty.
void showPeriods(const setup::TA_Shift_Set& w) { testing::Station_Show(rows(*w.Grid1, 1, 2, 4)); }
// The shifts tab's rows: name and three periods.
void showShifts(const setup::TA_Shift_Set& w) { testing::Station_Show(rows(*w.Grid2, 1, 2, 5)); }

// The period (tab 0) or shift (tab 1) of that name selected, then the toolbar's buttons clicked
// in turn (3 Modify, 4 Delete, 6 Save); then the tab's rows.
bool actOnRow(const QString& name, int tab, std::initializer_list<int> buttons)
{
    setup::TA_Shift_Set w;
    w.SSTab1->setCurrentIndex(tab);
    grid::FlexGrid& g = tab == 0 ? *w.Grid1 : *w.Grid2;
    const int row = rowOf(g, 2, name);
    if (row == 0) return false;
    tab == 0 ? w.Grid1_Click(row) : w.Grid2_Click(row);
    for (int b : buttons) tab == 0 ? w.Toolbar1_ButtonClick(b) : w.Toolbar2_ButtonClick(b);
    tab == 0 ? showPeriods(w) : showShifts(w);
    return true;
}

const Station_Work_Registration modifyPeriod("modify-period", [](const QStringList& args, ui::ScriptedPrompts&) {
    return actOnRow(args.value(0), 0, {3, 6});
});
const Station_Work_Registration deletePeriod("delete-period", [](const QStringList& args, ui::ScriptedPrompts&) {
    return actOnRow(args.value(0), 0, {4});
});
const Station_Work_Registration saveShift("save-shift", [](const QStringList& args, ui::ScriptedPrompts&) {
    return actOnRow(args.value(0), 1, {3, 6});
});
const Station_Work_Registration deleteShift("delete-shift", [](const QStringList& args, ui::ScriptedPrompts&) {
    return actOnRow(args.value(0), 1, {4});
});

const Station_Work_Registration shiftAfterChange("shift-after-change", [](const QStringList& args, ui::ScriptedPrompts&) {
    setup::TA_Shift_Set w;
    w.SSTab1->setCurrentIndex(1);
    {
        // The operator looks away: the other station, holding the lock, changes rows meanwhile.
        db::Transaction pause(core::Main_Connection(), db::WriteLock::Setup, core::Station_Wait_Notice(&w));
        pause.commit();
    }
    const int row = rowOf(*w.Grid2, 2, args.value(0));
    if (row == 0) return false;
    w.Grid2_Click(row);
    testing::Station_Show({w.Combo1->currentText(), w.Combo2->currentText(), w.Combo3->currentText()});
    w.Toolbar2_ButtonClick(3);
    w.Text11->setText(args.value(1));
    w.Toolbar2_ButtonClick(6);
    return true;
});

const Station_Work_Registration saveRules("save-rules", [](const QStringList& args, ui::ScriptedPrompts&) {
    setup::TA_Sys_Set w;
    w.Text1->setText(args.value(0));
    w.Toolbar1_ButtonClick(6);
    // The rules the window shows: repeat minutes, keys-day minutes and the three rates.
    testing::Station_Show({w.Text1->text(), w.Text2->text(), w.Text4->text(), w.Text5->text(), w.Text6->text()});
    return true;
});

const Station_Work_Registration deleteHoliday("delete-holiday", [](const QStringList& args, ui::ScriptedPrompts&) {
    setup::TA_GongZhong w;
    int row = 0;
    for (int r = 1; r < w.Grid1->rows(); ++r)
        if (w.Grid1->cellData(r, 3) == args.value(0)) row = r;
    if (row == 0) return false;
    w.Grid1_Click(row);
    w.Toolbar1_ButtonClick(4);
    QStringList shown;
    for (int r = 1; r < w.Grid1->rows(); ++r) shown << w.Grid1->cellData(r, 3) + "=" + w.Grid1->text(r, 2);
    testing::Station_Show(shown);
    return true;
});

} // namespace
