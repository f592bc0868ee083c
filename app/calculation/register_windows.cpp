/*
 * Adds a modal opener for the TA_End window to the core window registry, under the key "TA_End".
 */
#include "app/calculation/register_windows.h"
#include "app/calculation/ta_end.h"
#include "app/core/mainwindow/sys_main.h"
#include "app/core/mainwindow/window_registry.h"
#include "platform/ui/prompts.h"

namespace tessaly::calculation {

void Register_Calculation_Windows()
{
    core::Register_Window(QStringLiteral("TA_End"), core::Modal_Opener<TA_End>());
}

} // namespace tessaly::calculation
