#pragma once
// The staff schedule window Ta_PaiBan: the operator ticks staff and picks a range, then either
// generates their schedules (TA_PaiBan_Add) or views and edits one month (TA_PaiBan_Up). Both
// read this window's range and ticked rows while they are open.
//
//   Ta_PaiBan w;                       // loads: this month, the operator's staff, all ticked
//   w.DTPicker1->setDate(...);  w.Toolbar1_ButtonClick(Ta_PaiBan::Button_Append);

#include <QDate>
#include <QDialog>
#include <functional>

class QDateEdit;
class QLabel;
class QTreeWidget;

namespace tessaly::core {
class Indexed_Toolbar;
}
namespace tessaly::grid {
class FlexGrid;
}
namespace tessaly::personnel {
class Staff_Picker;
}

namespace tessaly::setup {

class Ta_PaiBan : public QDialog {
public:
    // Toolbar positions; 1, 5, 7 and 9 are dividers, 4 carries no command.
    static constexpr int Button_Append = 2;
    static constexpr int Button_Modify = 3;
    static constexpr int Button_Find = 6;
    static constexpr int Button_Shift = 8;
    static constexpr int Button_All = 10;
    static constexpr int Button_Cancel = 11;

    explicit Ta_PaiBan(QWidget* parent = nullptr);

    core::Indexed_Toolbar* Toolbar1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QDateEdit* DTPicker1 = nullptr; // From
    QDateEdit* DTPicker2 = nullptr; // To
    personnel::Staff_Picker* Picker = nullptr;
    QTreeWidget* TV_D = nullptr;
    grid::FlexGrid* Grid1 = nullptr;

    void Form_Load();
    void Toolbar1_ButtonClick(int index);
    // True when the action may go on; count receives the number of ticked rows.
    bool Check_Select(int& count);

    QDate From() const;
    QDate To() const;

    // How the Shift button opens the shift window (set where the windows are registered).
    static void Set_Shift_Window(std::function<void(QWidget* parent)> open);

private:
    void Append();
    void Search_Modify();
    void Shift();
};

} // namespace tessaly::setup
