#pragma once
// The door-access windows: Fg_Lock edits the use-lock flag and the nine time zones of a model-0
// terminal (LockBlock9 through TQ742E1) and shows its lock hold time; Fg_Lock_2 edits the pass
// time of a model-1 or model-2 terminal (PassTimeBlock8 through TQ710B1). Open_Lock_Set tests the
// connection first and opens the window of the terminal's model. A successful save closes the
// window; a failed one keeps the edits.
//
//   Open_Lock_Set(main, machId, fgMach);       // Fg_Mach's button 12
//   Fg_Lock_2 w(main, machId, fgMach);  w.DTPicker2[0]->setTime(...);  w.Command1_Click();

#include "app/terminals/terminal_window.h"

#include <QDialog>
#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimeEdit;

namespace tessaly::terminals {

void Open_Lock_Set(core::Sys_Main& main, qint32 machId, QWidget* parent);

// What both lock windows have beside the header: the column headings.
class Lock_Window : public Settings_Window {
public:
    QLabel *Label5 = nullptr, *Label6 = nullptr;

protected:
    Lock_Window(core::Sys_Main& main, qint32 machId, QWidget* parent, QSize size);
    void headerTexts();
    // Saves the block through the member after pack: its message, and the window closes when done.
    void save(std::initializer_list<int> models, const char* member, Word_Bytes& block, const std::function<void()>& pack);
};

class Fg_Lock : public Lock_Window {
public:
    Fg_Lock(core::Sys_Main& main, qint32 machId, QWidget* parent = nullptr);

    QCheckBox* chkMark = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label2_1 = nullptr; // the hold time (Label2 shows the terminal number)
    std::array<QCheckBox*, 9> chkValid{};
    std::array<QTimeEdit*, 9> DTPicker2{};
    std::array<QTimeEdit*, 9> DTPicker3{};
    Word_Bytes LockBlock9{19};

    void Form_Load();
    void Command1_Click();
};

class Fg_Lock_2 : public Lock_Window {
public:
    Fg_Lock_2(core::Sys_Main& main, qint32 machId, QWidget* parent = nullptr);

    std::array<QTimeEdit*, 8> DTPicker2{};
    std::array<QTimeEdit*, 8> DTPicker3{};
    // Eight zones in the first eight words; zeroed before each read and each save.
    Word_Bytes PassTimeBlock8{33};

    void Form_Load();
    void Command1_Click();
};

} // namespace tessaly::terminals
