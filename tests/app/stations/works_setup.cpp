// Set-up works a station can run, each through its window's own handlers:
//
//   add-period NAME                 a period of that name (00:00 times, one workday, 480 minutes)
//   add-shift NAME PERIOD           a shift of that name on the period
//   modify-shift NAME               the shift selected, Modify, then Save as shown
//   schedule-cell DATE CODE SHIFT   the month view's cell of that day and staff number set to the shift;
//                                   then shows the row's name and that cell
//   add-leave-type NAME             the name typed into the leave types' input box
//   delete-leave-type NAME          the leave type deleted, both questions answered OK
//   holiday DATE NAME               a one-day holiday registered
//   generate FROM TO SHIFT          every employee scheduled on the shift, each day of the week
//
// The shift and schedule works then show the drop-down's periods, the cycle's shifts or the cell.

#include "app/setup/ta_gongzhong.h"
#include "app/setup/ta_paiban.h"
#include "app/setup/ta_paiban_add.h"
#include "app/setup/ta_paiban_up.h"
#include "app/setup/ta_shift_set.h"
#include "app/setup/ta_sys_set.h"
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
    return w.result() == QDialog::Accepted;
});

} // namespace
