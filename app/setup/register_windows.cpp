#include "app/setup/register_windows.h"
#include "app/core/mainwindow/sys_main.h"
#include "app/core/mainwindow/window_registry.h"
#include "app/setup/ta_gongzhong.h"
#include "app/setup/ta_paiban.h"
#include "app/setup/ta_shift_set.h"
#include "app/setup/ta_sys_set.h"
#include "platform/ui/prompts.h"

namespace tessaly::setup {
namespace {

template <typename Window>
core::Window_Opener opener()
{
    return [](core::Sys_Main& main) {
        Window w(main.Showing_Layout());
        ui::prompts().showModal(w);
    };
}

} // namespace

void Register_Setup_Windows()
{
    core::Register_Window(QStringLiteral("TA_GongZhong"), opener<TA_GongZhong>());
    core::Register_Window(QStringLiteral("Ta_PaiBan"), opener<Ta_PaiBan>());
    core::Register_Window(QStringLiteral("TA_Sys_Set"), opener<TA_Sys_Set>());
    core::Register_Window(QStringLiteral("TA_Shift_Set"), opener<TA_Shift_Set>());
    Ta_PaiBan::Set_Shift_Window([](QWidget* parent) {
        TA_Shift_Set w(parent);
        ui::prompts().showModal(w);
    });
}

} // namespace tessaly::setup
