/*
 * Ties two set-up window classes to the names under which the main window opens them.
 */
#include "app/setup/register_windows.h"
#include "app/core/mainwindow/sys_main.h"
#include "app/core/mainwindow/window_registry.h"
#include "app/setup/ta_gongzhong.h"
#include "app/setup/ta_paiban.h"
#include "platform/ui/prompts.h"

namespace tessaly::setup {
namespace {

template <typename Window>
core::Window_Opener opener()
{
    return [](core::Sys_Main& main) {
        // Built afresh at each opening and destroyed once showModal returns, so no input carries
        // over.
        Window w(main.Showing_Layout());
        ui::prompts().showModal(w);
    };
}

} // namespace

void Register_Setup_Windows()
{
    core::Register_Window(QStringLiteral("TA_GongZhong"), opener<TA_GongZhong>());
    core::Register_Window(QStringLiteral("Ta_PaiBan"), opener<Ta_PaiBan>());
}

} // namespace tessaly::setup
