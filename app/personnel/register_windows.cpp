/*
 * Ties three personnel windows to names in the main window's registry, and gives the employee
 * register a function that builds the import dialog on the stack and shows it modally, so the
 * import opens from there and not by a name.
 */
#include "app/personnel/register_windows.h"
#include "app/personnel/hr_dept.h"
#include "app/personnel/hr_emp_system.h"
#include "app/personnel/hr_employee.h"
#include "app/personnel/hr_employee_load.h"
#include "app/core/mainwindow/sys_main.h"
#include "app/core/mainwindow/window_registry.h"
#include "platform/ui/prompts.h"

namespace tessaly::personnel {

void Register_Personnel_Windows()
{
    core::Register_Window(QStringLiteral("HR_Dept"), core::Modal_Opener<HR_Dept>());
    core::Register_Window(QStringLiteral("HR_Emp_System"), core::Modal_Opener<HR_Emp_System>());
    core::Register_Window(QStringLiteral("HR_Employee"), core::Modal_Opener<HR_Employee>());
    HR_Employee::Set_Import_Window([](QWidget* parent) {
        HR_Employee_Load w(parent);
        ui::prompts().showModal(w);
    });
}

} // namespace tessaly::personnel
