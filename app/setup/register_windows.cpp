#include "app/setup/register_windows.h"
#include "app/core/mainwindow/sys_main.h"
#include "app/core/mainwindow/window_registry.h"
#include "app/setup/ta_gongzhong.h"
#include "app/setup/ta_paiban.h"
#include "app/setup/ta_shift_set.h"
#include "app/setup/ta_sys_set.h"
#include "platform/ui/prompts.h"

namespace tessaly::setup {
void Register_Setup_Windows()
{
    core::Register_Window(QStringLiteral("TA_GongZhong"), core::Modal_Opener<TA_GongZhong>());
    core::Register_Window(QStringLiteral("Ta_PaiBan"), core::Modal_Opener<Ta_PaiBan>());
    core::Register_Window(QStringLiteral("TA_Sys_Set"), core::Modal_Opener<TA_Sys_Set>());
    core::Register_Window(QStringLiteral("TA_Shift_Set"), core::Modal_Opener<TA_Shift_Set>());
    Ta_PaiBan::Set_Shift_Window([](QWidget* parent) {
        TA_Shift_Set w(parent);
        ui::prompts().showModal(w);
    });
}

} // namespace tessaly::setup
