#pragma once
// The employee register HR_Employee: the staff picker without a tick column, and a toolbar that
// adds, modifies, deletes and finds employees, imports staff, prints the list and exports it
// to Excel. Opened modally from the HR popup and the "Staff" shortcut:
//
//   HR_Employee w(mainWindow());  ui::prompts().showModal(w);
//
// Toolbar positions: 2 add, 3 modify, 4 delete, 6 find, 8 import, 10 print, 11 Excel.

#include "app/personnel/staff_picker.h"
#include "tessaly/grid/grid_print.h"

#include <QDialog>
#include <functional>

class QTreeWidget;

namespace tessaly::grid {
class FlexGrid;
}

namespace tessaly::core {
class Indexed_Toolbar;
}

namespace tessaly::personnel {

using core::Indexed_Toolbar;
class HR_Employee_A_U;

class HR_Employee : public QDialog {
public:
    explicit HR_Employee(QWidget* parent = nullptr);

    Indexed_Toolbar* Toolbar1 = nullptr;
    Staff_Picker* Picker = nullptr;
    QTreeWidget* TV_D = nullptr;     // the picker's tree
    grid::FlexGrid* Grid1 = nullptr; // the picker's grid: 1 ID (hidden), 2 name, 3 staff no, 4 dept, 5.. custom

    // Captions, the pruned tree and the operator's staff.
    void Form_Load();
    void Refresh_G(const Staff_Condition& condition) { Picker->Refresh_G(condition); }
    void Toolbar1_ButtonClick(int index);

    // The page set-up of the printed list: header, footer, borders and orientation.
    grid::PageSetup Print_Setup() const;

    // The staff-import window, shown modally by button 8; the register reloads when it closes.
    // Until one is set, button 8 does nothing.
    static void Set_Import_Window(std::function<void(QWidget* parent)> open);

private:
    void addEmployee();
    void modifyEmployee();
    void deleteEmployee();
    void importStaff();
    void printList();
    void exportList();
};

} // namespace tessaly::personnel
