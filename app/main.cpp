// Tessaly: start-up runs before any window exists; the program then lives as long as the login
// window or, after a login, the main window.

#include "app/core/mainwindow/pictures.h"
#include "app/core/mainwindow/sys_main.h"
#include "app/core/startup.h"
#include "app/core/windows.h"
#include "app/program_windows.h"
#include "platform/ui/qt_prompts.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaly"));
    tessaly::ui::QtPrompts::installProgramStyle();
    // Every window, the login window too, carries the program's icon unless it sets its own.
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(tessaly::core::Program_Icon())));
    // The login hands over to the main window through this factory.
    tessaly::core::setMainWindowFactory([] { return new tessaly::core::Sys_Main; });
    tessaly::Register_Program_Windows();
    if (tessaly::core::Main() != tessaly::core::Start_Outcome::Login_Shown) return 1;
    return QApplication::exec();
}
