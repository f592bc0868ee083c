#pragma once
// Hand-over points between start-up, the login and the windows other parts of the program
// supply. Each is one factory: start-up and the login call the Show_ function, and whoever
// builds the real window registers (or, for the main window, defines) the factory.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QDialog;

namespace tessaly::core {

// The main window Sys_Main. The login calls Show_Main_Window() after a successful login: it
// creates the window through the factory, lets it delete itself when closed, shows it (not
// modal) and answers it. Create_Main_Window() is the program's factory, defined where the
// main window is built; setMainWindowFactory() replaces it (tests; empty function restores it).
QWidget* Create_Main_Window();
QWidget* Show_Main_Window();
void setMainWindowFactory(std::function<QWidget*()> factory);
// The main window shown, or nullptr before a login.
QWidget* mainWindow();

// The database settings window Sys_DB_Manage, shown modally by start-up when the main database
// cannot be opened or its default rows cannot be written. Without a registered factory
// nothing is shown.
void Show_DB_Manage();
void setDbManageFactory(std::function<std::unique_ptr<QDialog>()> factory);

} // namespace tessaly::core
