// Tessaly: start-up runs before any window exists; the program then lives as long as the login
// window or, after a login, the main window.

#include "app/core/startup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaly"));
    if (tessaly::core::Main() != tessaly::core::Start_Outcome::Login_Shown) return 1;
    return QApplication::exec();
}
