/*
 * Pairs four window names with openers, each typed on its window's class; a further record window
 * needs its header included above and one more such pair in the function below.
 */
#include "app/records/register_windows.h"
#include "app/core/mainwindow/sys_main.h"
#include "app/core/mainwindow/window_registry.h"
#include "app/records/ta_jiaban.h"
#include "app/records/ta_qianka.h"
#include "app/records/ta_qing_dengji.h"
#include "app/records/ta_record.h"
#include "platform/ui/prompts.h"

namespace tessaly::records {

void Register_Records_Windows()
{
    core::Register_Window(QStringLiteral("TA_Qing_DengJi"), core::Modal_Opener<TA_Qing_DengJi>());
    core::Register_Window(QStringLiteral("TA_QianKa"), core::Modal_Opener<TA_QianKa>());
    core::Register_Window(QStringLiteral("TA_JiaBan"), core::Modal_Opener<TA_JiaBan>());
    core::Register_Window(QStringLiteral("TA_Record"), core::Modal_Opener<TA_Record>());
}

} // namespace tessaly::records
