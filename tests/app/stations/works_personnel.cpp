// The personnel works a station can run, each through the real window's handlers:
//
//   add-dept NAME [PARENT]     HR_Dept: the add under the department PARENT (the company without)
//   delete-dept NAME           HR_Dept: the delete, answering OK
//   add-staff NAME CODE DEPT   HR_Employee_A_U in "add" mode, the department clicked in its tree;
//                              then shows the tree
//   open-field SLOT NAME       HR_Emp_System: opens slot SLOT (1..20), which must show closed
//   import-staff FILE          HR_Employee_Load: columns A name, B staff number, C department,
//                              unknown departments added
//   trees all                  HR_Dept and HR_Employee load their trees and the staff list
//
// A window that refuses shows its warning, which fails the station with its text.

#include "app/personnel/dept_tree.h"
#include "app/personnel/hr_dept.h"
#include "app/personnel/hr_emp_system.h"
#include "app/personnel/hr_employee.h"
#include "app/personnel/hr_employee_a_u.h"
#include "app/personnel/hr_employee_load.h"
#include "station_works.h"
#include "tessaly/grid/flex_grid.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

using namespace tessaly;
using tessaly::testing::Station_Work_Registration;

namespace {

// The node of the tree whose text is `name`; null when the tree shows none.
QTreeWidgetItem* node(const QTreeWidget& tree, const QString& name)
{
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tree)); *it; ++it)
        if ((*it)->text(0) == name) return *it;
    return nullptr;
}

const Station_Work_Registration addDept("add-dept", [](const QStringList& args, ui::ScriptedPrompts& prompts) {
    personnel::HR_Dept w;
    if (args.size() > 1) {
        QTreeWidgetItem* parent = node(*w.TV_D, args[1]);
        if (!parent) return false;
        w.TV_D_NodeClick(parent);
    }
    prompts.answerInput(args.value(0));
    w.Toolbar1_ButtonClick(2);
    return true;
});

const Station_Work_Registration deleteDept("delete-dept", [](const QStringList& args, ui::ScriptedPrompts& prompts) {
    personnel::HR_Dept w;
    QTreeWidgetItem* dept = node(*w.TV_D, args.value(0));
    if (!dept) return false;
    w.TV_D_NodeClick(dept);
    prompts.answer(ui::Answer::Ok);
    w.Toolbar1_ButtonClick(4);
    return true;
});

const Station_Work_Registration addStaff("add-staff", [](const QStringList& args, ui::ScriptedPrompts& prompts) {
    personnel::HR_Employee_A_U e;
    e.Text_Add_Up->setText(QStringLiteral("add"));
    QTreeWidgetItem* dept = node(*e.TV_D, args.value(2));
    if (!dept) return false;
    e.TV_D_NodeClick(dept);
    e.Text2->setText(args.value(0));
    e.Text3->setText(args.value(1));
    prompts.answer(ui::Answer::Cancel); // no further employee
    e.Toolbar1_ButtonClick(2);
    testing::Station_Show(testing::Tree_Texts(*e.TV_D));
    return true;
});

const Station_Work_Registration openField("open-field", [](const QStringList& args, ui::ScriptedPrompts& prompts) {
    personnel::HR_Emp_System w;
    const int slot = args.value(0).toInt() - 1;
    if (slot < 0 || slot >= personnel::HR_Emp_System::kSlots) return false;
    if (w.Command1[slot]->property("Tag").toString() != QLatin1String("0")) return false;
    prompts.answerInput(args.value(1));
    w.Command1_Click(slot);
    return true;
});

const Station_Work_Registration importStaff("import-staff", [](const QStringList& args, ui::ScriptedPrompts& prompts) {
    personnel::HR_Employee_Load w;
    w.Text1->setText(args.value(0));
    for (int r = 1; r <= personnel::HR_Employee_Load::kSheetColumns; ++r) w.Grid1->setText(r, 2, QString());
    w.Grid1->setText(1, 2, QStringLiteral("Name"));
    w.Grid1->setText(2, 2, QStringLiteral("Staff No"));
    w.Grid1->setText(3, 2, QStringLiteral("Dept"));
    prompts.answer(ui::Answer::Ok); // unknown departments are added
    w.Command1_Click();
    return true;
});

const Station_Work_Registration trees("trees", [](const QStringList&, ui::ScriptedPrompts&) {
    personnel::HR_Dept departments;
    personnel::HR_Employee staff;
    return departments.TV_D->topLevelItemCount() == 1 && staff.Grid1->rows() > 1;
});

} // namespace
