// The personnel works a station can run, each through the real window's handlers:
//
//   add-dept NAME [PARENT]     HR_Dept: the add under the department PARENT (the company without)
//   rename-dept NAME NEW       HR_Dept: the rename of NAME to NEW
//   delete-dept NAME           HR_Dept: the delete, answering OK
//   add-staff NAME CODE DEPT   HR_Employee_A_U in "add" mode, the department clicked in its tree;
//                              then shows the tree, then the open fields' labels
//   modify-staff CODE NAME     HR_Employee: Modify on the row of staff number CODE, the editor
//                              given the name NAME and saved; then shows the list
//   delete-staff CODE          HR_Employee: Delete on the row of staff number CODE, answering OK;
//                              then shows the list
//   open-field SLOT NAME       HR_Emp_System: opens slot SLOT (1..20), which must show closed
//   close-field SLOT           HR_Emp_System: closes slot SLOT, which must show open, answering OK
//   import-staff FILE [FIELD]  HR_Employee_Load: columns A name, B staff number, C department and
//                              D the custom field FIELD, unknown departments added; then shows
//                              the list's choices
//   trees all                  HR_Dept and HR_Employee load their trees and the staff list
//
// The department and field works then show the tree or the slots' names. A list shows each row as
// "name:staff number:department". A window that refuses shows its warning, which fails the
// station with its text.

#include "app/personnel/dept_tree.h"
#include "app/personnel/hr_dept.h"
#include "app/personnel/hr_emp_system.h"
#include "app/personnel/hr_employee.h"
#include "app/personnel/hr_employee_a_u.h"
#include "app/personnel/hr_employee_load.h"
#include "station_works.h"
#include "tessaly/grid/flex_grid.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <functional>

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

// The slots' names as HR_Emp_System shows them, "" for a closed one.
QStringList slotNames(const personnel::HR_Emp_System& w)
{
    QStringList out;
    for (const QLabel* l : w.Label2) out << l->text();
    return out;
}

// The register's list, each row as "name:staff number:department".
QStringList staffList(const personnel::HR_Employee& w)
{
    QStringList out;
    for (int r = 1; r < w.Grid1->rows(); ++r) out << w.Grid1->text(r, 2) + ':' + w.Grid1->text(r, 3) + ':' + w.Grid1->text(r, 4);
    return out;
}

// The register's row of a staff number, made current as a click would; 0 when none shows it.
int selectStaff(personnel::HR_Employee& w, const QString& code)
{
    for (int r = 1; r < w.Grid1->rows(); ++r)
        if (w.Grid1->text(r, 3) == code) {
            w.Grid1->setActiveCell(r, 2);
            return r;
        }
    return 0;
}

// HR_Dept with the department `name` selected (the company when empty), the answers given and
// the toolbar button `index` pressed; then the tree it shows. False when no node shows `name`.
bool onDept(const QString& name, int index, const std::function<void()>& answer)
{
    personnel::HR_Dept w;
    if (!name.isEmpty()) {
        QTreeWidgetItem* dept = node(*w.TV_D, name);
        if (!dept) return false;
        w.TV_D_NodeClick(dept);
    }
    answer();
    w.Toolbar1_ButtonClick(index);
    testing::Station_Show(testing::Tree_Texts(*w.TV_D));
    return true;
}

const Station_Work_Registration addDept("add-dept", [](const QStringList& args, ui::ScriptedPrompts& prompts) {
    return onDept(args.value(1), 2, [&] { prompts.answerInput(args.value(0)); });
});

const Station_Work_Registration renameDept("rename-dept", [](const QStringList& args, ui::ScriptedPrompts& prompts) {
    return onDept(args.value(0), 3, [&] { prompts.answerInput(args.value(1)); });
});

const Station_Work_Registration deleteDept("delete-dept", [](const QStringList& args, ui::ScriptedPrompts& prompts) {
    return onDept(args.value(0), 4, [&] { prompts.answer(ui::Answer::Ok); });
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
    QStringList fields;
    for (int i = 0; i < personnel::HR_Employee_A_U::kSlots; ++i)
        if (e.Slot_Open[i]) fields << e.Label1[i]->text();
    testing::Station_Show(fields);
    return true;
});

const Station_Work_Registration modifyStaff("modify-staff", [](const QStringList& args, ui::ScriptedPrompts& prompts) {
    personnel::HR_Employee w;
    if (!selectStaff(w, args.value(0))) return false;
    prompts.onModal([&](QDialog& d) {
        auto& e = static_cast<personnel::HR_Employee_A_U&>(d);
        e.Text2->setText(args.value(1));
        e.Toolbar1_ButtonClick(2);
    });
    w.Toolbar1_ButtonClick(3);
    testing::Station_Show(staffList(w));
    return true;
});

const Station_Work_Registration deleteStaff("delete-staff", [](const QStringList& args, ui::ScriptedPrompts& prompts) {
    personnel::HR_Employee w;
    if (!selectStaff(w, args.value(0))) return false;
    prompts.answer(ui::Answer::Ok);
    w.Toolbar1_ButtonClick(4);
    testing::Station_Show(staffList(w));
    return true;
});

const Station_Work_Registration openField("open-field", [](const QStringList& args, ui::ScriptedPrompts& prompts) {
    personnel::HR_Emp_System w;
    const int slot = args.value(0).toInt() - 1;
    if (slot < 0 || slot >= personnel::HR_Emp_System::kSlots) return false;
    if (w.Command1[slot]->property("Tag").toString() != QLatin1String("0")) return false;
    prompts.answerInput(args.value(1));
    w.Command1_Click(slot);
    testing::Station_Show(slotNames(w));
    return true;
});

const Station_Work_Registration closeField("close-field", [](const QStringList& args, ui::ScriptedPrompts& prompts) {
    personnel::HR_Emp_System w;
    const int slot = args.value(0).toInt() - 1;
    if (slot < 0 || slot >= personnel::HR_Emp_System::kSlots) return false;
    if (w.Command1[slot]->property("Tag").toString() != QLatin1String("1")) return false;
    prompts.answer(ui::Answer::Ok);
    w.Command1_Click(slot);
    testing::Station_Show(slotNames(w));
    return true;
});

const Station_Work_Registration importStaff("import-staff", [](const QStringList& args, ui::ScriptedPrompts& prompts) {
    personnel::HR_Employee_Load w;
    w.Text1->setText(args.value(0));
    for (int r = 1; r <= personnel::HR_Employee_Load::kSheetColumns; ++r) w.Grid1->setText(r, 2, QString());
    w.Grid1->setText(1, 2, QStringLiteral("Name"));
    w.Grid1->setText(2, 2, QStringLiteral("Staff No"));
    w.Grid1->setText(3, 2, QStringLiteral("Dept"));
    if (args.size() > 1) w.Grid1->setText(4, 2, args[1]);
    prompts.answer(ui::Answer::Ok); // unknown departments are added
    w.Command1_Click();
    testing::Station_Show(w.Choices);
    return true;
});

const Station_Work_Registration trees("trees", [](const QStringList&, ui::ScriptedPrompts&) {
    personnel::HR_Dept departments;
    personnel::HR_Employee staff;
    return departments.TV_D->topLevelItemCount() == 1 && staff.Grid1->rows() > 1;
});

} // namespace
