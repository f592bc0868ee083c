#pragma once
// The custom staff fields window HR_Emp_System: twenty slots, each opened under a name or closed
// again with one click. Closing empties the slot's column (Custom_n) for every employee.
//
//   HR_Emp_System w(mainWindow());  ui::prompts().showModal(w);
//   w.Command1_Click(2);   // opens or closes slot 3 (Custom_No 3, column Custom_3)

#include <QDialog>
#include <array>

class QLabel;
class QPushButton;

namespace tessaly::personnel {

class HR_Emp_System : public QDialog {
public:
    static constexpr int kSlots = 20;

    explicit HR_Emp_System(QWidget* parent = nullptr);

    std::array<QLabel*, kSlots> Label1{};       // "Staff Info n"
    std::array<QLabel*, kSlots> Label2{};       // the field's name while open
    std::array<QPushButton*, kSlots> Command1{}; // "Open" / "Cancel"; property "Tag" "0" closed, "1" open

    void Form_Load();
    // The click of slot index (0..19): opens a closed slot, closes an open one.
    void Command1_Click(int index);

private:
    void openSlot(int index);
    void closeSlot(int index);
    void showSlot(int index, bool open, const QString& name);
};

} // namespace tessaly::personnel
