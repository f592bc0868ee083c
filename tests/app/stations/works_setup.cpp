// Set-up works a station can run, each through its window's own handlers:
//
//   add-period NAME                 a period of that name (00:00 times, one workday, 480 minutes)
//   add-shift NAME PERIOD           a shift of that name on the period
//   add-leave-type NAME             the name typed into the leave types' input box
//   delete-leave-type NAME          the leave type deleted, both questions answered OK
//   holiday DATE NAME               a one-day holiday registered
//   generate FROM TO SHIFT          every employee scheduled on the shift, each day of the week

#include "app/setup/ta_gongzhong.h"
#include "app/setup/ta_paiban.h"
#include "app/setup/ta_paiban_add.h"
#include "app/setup/ta_shift_set.h"
#include "app/setup/ta_sys_set.h"
#include "station_works.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>

using namespace tessaly;
using tessaly::testing::Station_Work_Registration;

namespace {

QDate day(const QString& text) { return QDate::fromString(text, Qt::ISODate); }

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
    return w.result() == QDialog::Accepted;
});

} // namespace
