#include "app/records/register_windows.h"
#include "app/core/mainwindow/sys_main.h"
#include "app/core/mainwindow/window_registry.h"
#include "app/records/ta_jiaban.h"
#include "app/records/ta_qianka.h"
#include "app/records/ta_qing_dengji.h"
#include "app/records/ta_record.h"
#include "platform/ui/prompts.h"

namespace tessaly::records {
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

void Register_Records_Windows()
{
    core::Register_Window(QStringLiteral("TA_Qing_DengJi"), opener<TA_Qing_DengJi>());
    core::Register_Window(QStringLiteral("TA_QianKa"), opener<TA_QianKa>());
    core::Register_Window(QStringLiteral("TA_JiaBan"), opener<TA_JiaBan>());
    core::Register_Window(QStringLiteral("TA_Record"), opener<TA_Record>());
}

} // namespace tessaly::records
