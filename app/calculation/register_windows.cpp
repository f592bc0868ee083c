#include "app/calculation/register_windows.h"
#include "app/calculation/ta_end.h"
#include "app/core/mainwindow/sys_main.h"
#include "app/core/mainwindow/window_registry.h"
#include "platform/ui/prompts.h"

namespace tessaly::calculation {

void Register_Calculation_Windows()
{
    core::Register_Window(QStringLiteral("TA_End"), [](core::Sys_Main& main) {
        TA_End w(main.Showing_Layout());
        ui::prompts().showModal(w);
    });
}

} // namespace tessaly::calculation
