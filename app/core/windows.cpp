/*
 * Creates the main window and the settings dialog through replaceable factories kept here. The
 * main window deletes itself on close, while the dialog belongs to Show_DB_Manage and is destroyed
 * when that call returns.
 */
#include "app/core/windows.h"
#include "platform/ui/prompts.h"

#include <QDialog>

namespace tessaly::core {
namespace {
std::function<QWidget*()> mainFactory;
std::function<std::unique_ptr<QDialog>()> dbManageFactory;
// QPointer becomes null when the window is destroyed, so mainWindow() gives no dangling pointer
// after the main window closes.
QPointer<QWidget> shownMain;
} // namespace

QWidget* Show_Main_Window()
{
    QWidget* w = mainFactory ? mainFactory() : Create_Main_Window();
    w->setAttribute(Qt::WA_DeleteOnClose);
    shownMain = w;
    w->show();
    return w;
}

void setMainWindowFactory(std::function<QWidget*()> factory) { mainFactory = std::move(factory); }

QWidget* mainWindow() { return shownMain.data(); }

void Show_DB_Manage()
{
    if (!dbManageFactory) return;
    std::unique_ptr<QDialog> dialog = dbManageFactory();
    if (dialog) ui::prompts().showModal(*dialog);
}

void setDbManageFactory(std::function<std::unique_ptr<QDialog>()> factory) { dbManageFactory = std::move(factory); }

} // namespace tessaly::core
