#include "app/personnel/register_windows.h"
#include "app/personnel/hr_dept.h"
#include "app/personnel/hr_emp_system.h"
#include "app/personnel/hr_employee.h"
#include "app/core/mainwindow/sys_main.h"
#include "app/core/mainwindow/window_registry.h"
#include "platform/ui/prompts.h"

namespace tessaly::personnel {

void Register_Personnel_Windows()
{
    core::Register_Window(QStringLiteral("HR_Dept"), core::Modal_Opener<HR_Dept>());
    core::Register_Window(QStringLiteral("HR_Emp_System"), core::Modal_Opener<HR_Emp_System>());
    core::Register_Window(QStringLiteral("HR_Employee"), core::Modal_Opener<HR_Employee>());
}

} // namespace tessaly::personnel
