#pragma once
// The terminal register Fg_Mach: lists the live attendance terminals and starts every on-line
// operation but collection: add and modify (through Fg_Mach_A_U), delete, connection test with
// clock set, clearing the managers, initialising a terminal, and the bell and lock windows.
//
//   Fg_Mach w(main, parent);  ui::prompts().showModal(w);
//   w.Toolbar1_ButtonClick(6);   // Test_Link of the selected row
//
// Toolbar positions: 2 add, 3 modify, 4 delete, 6 test and clock, 8 clear managers,
// 10 initialise, 11 bells, 12 lock times.

#include <QDialog>
#include <functional>

class QLabel;
class QFrame;

namespace tessaly::grid {
class FlexGrid;
}
namespace tessaly::core {
class Indexed_Toolbar;
class Sys_Main;
}

namespace tessaly::terminals {

struct Mach_Row;

class Fg_Mach : public QDialog {
public:
    Fg_Mach(core::Sys_Main& main, QWidget* parent = nullptr);

    core::Indexed_Toolbar* Toolbar1 = nullptr;
    grid::FlexGrid* Grid1 = nullptr; // 1 ID (hidden), 2 number, 3 type (hidden), 4 model, 5 kind, 6..13 link texts
    QFrame* Pic_1 = nullptr;         // the busy panel
    QLabel* Pic_1_Label = nullptr;

    void Form_Load();
    void Load_List();
    void Toolbar1_ButtonClick(int index);
    void Grid1_Click();
    // The selected list row (1..), 0 when none.
    int Selected_Row() const;

    void Test_Link(qint32 id);
    void Clear_Admin(qint32 id);
    void Init_Mach(qint32 id);

    // The windows other folders add: the enrollment window after a connection test (the
    // tested row's ID), and the bell and lock windows of the selected row. Until one is set,
    // its entry does nothing.
    using Terminal_Window = std::function<void(core::Sys_Main& main, qint32 machId, QWidget* parent)>;
    static void Set_Manage_Window(Terminal_Window open);
    static void Set_Bell_Window(Terminal_Window open);
    static void Set_Lock_Window(Terminal_Window open);

private:
    // The live terminal of that list row, as the row shows it; throws the changed-row DbError
    // when another station changed, deleted or replaced it since the list was filled.
    Mach_Row shownMach(int row) const;
    void addMach();
    void modifyMach(int row);
    void deleteMach(int row);
    // The busy panel shown and the window disabled for the life of the scope.
    struct Busy;
    core::Sys_Main& main_;
};

} // namespace tessaly::terminals
