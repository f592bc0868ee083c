// Tessaly: start-up runs before any window exists; the program then lives as long as the login
// window or, after a login, the main window.

#include "app/calculation/register_windows.h"
#include "app/core/admin/register_windows.h"
#include "app/core/mainwindow/sys_main.h"
#include "app/core/startup.h"
#include "app/core/windows.h"
#include "app/personnel/register_windows.h"
#include "app/terminals/register_windows.h"
#include "app/setup/register_windows.h"
#include "app/records/register_windows.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaly"));
    // The login hands over to the main window through this factory.
    tessaly::core::setMainWindowFactory([] { return new tessaly::core::Sys_Main; });
    tessaly::personnel::Register_Personnel_Windows();
    tessaly::terminals::Register_Terminal_Windows();
    tessaly::setup::Register_Setup_Windows();
    tessaly::records::Register_Records_Windows();
    tessaly::calculation::Register_Calculation_Windows();
    tessaly::admin::Register_Admin_Windows();
    if (tessaly::core::Main() != tessaly::core::Start_Outcome::Login_Shown) return 1;
    return QApplication::exec();
}
