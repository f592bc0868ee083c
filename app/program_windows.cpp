/*
 * Calls the registration function of each program area in turn, so that one call makes the windows
 * of all six known to the main window by name.
 */
#include "app/program_windows.h"

#include "app/calculation/register_windows.h"
#include "app/core/admin/register_windows.h"
#include "app/personnel/register_windows.h"
#include "app/records/register_windows.h"
#include "app/setup/register_windows.h"
#include "app/terminals/register_windows.h"

namespace tessaly {

void Register_Program_Windows()
{
    personnel::Register_Personnel_Windows();
    terminals::Register_Terminal_Windows();
    setup::Register_Setup_Windows();
    records::Register_Records_Windows();
    calculation::Register_Calculation_Windows();
    admin::Register_Admin_Windows();
}

} // namespace tessaly
