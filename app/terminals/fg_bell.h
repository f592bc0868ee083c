#pragma once
// The bell windows: Fg_Bell_2 edits the eight bells and the ring seconds of a model-0 terminal
// (BellBlock8 through TQ742E1), Fg_Bell_3 the weekly table of 24 bells a day of a model-1 or
// model-2 terminal (BellWeekTable through TQ710B1). Open_Bell_Set tests the connection first and
// opens the window of the terminal's model. Each load and each save is a connection of its own.
//
//   Open_Bell_Set(main, machId, fgMach);       // Fg_Mach's button 11
//   Fg_Bell_3 w(main, machId, fgMach);  w.cmdWeekDay->setCurrentIndex(1); w.cmdWeekDay_Click(); w.Command1_Click();

#include "app/terminals/terminal_window.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace tessaly::terminals {

void Open_Bell_Set(core::Sys_Main& main, qint32 machId, QWidget* parent);

// The controls both bell windows have beside the header: the ring seconds' labels.
class Bell_Window : public Settings_Window {
public:
    QLabel *Label6 = nullptr, *Label7 = nullptr;

protected:
    Bell_Window(core::Sys_Main& main, qint32 machId, QWidget* parent, QSize size);
    void headerTexts();
};

class Fg_Bell_2 : public Bell_Window {
public:
    Fg_Bell_2(core::Sys_Main& main, qint32 machId, QWidget* parent = nullptr);

    std::array<QCheckBox*, 8> Check2{};
    std::array<QTimeEdit*, 8> DTPicker2{};
    QLineEdit* txtBellCount = nullptr;
    Word_Bytes BellBlock8{6};

    void Form_Load();
    void Show_Bell(qint32 ringSeconds);
    void Pack_Bell();
    void Command1_Click();
};

class Fg_Bell_3 : public Bell_Window {
public:
    Fg_Bell_3(core::Sys_Main& main, qint32 machId, QWidget* parent = nullptr);

    QLabel* Label5 = nullptr;
    QComboBox* cmdWeekDay = nullptr;
    QCheckBox* chkMark = nullptr;
    QLineEdit* txtHoldTime = nullptr;
    std::array<QCheckBox*, 24> Check2{};
    std::array<QTimeEdit*, 24> DTPicker2{};
    std::array<QComboBox*, 24> Combo2{};
    Word_Bytes BellWeekTable{176};
    int Shown_Day = 0; // 0 Sunday .. 6 Saturday

    void Form_Load();
    // The day chosen in cmdWeekDay becomes the shown one, the shown day's controls kept first.
    void cmdWeekDay_Click();
    void Show_Day(int day);
    void Command1_Click();

private:
    // Stores the controls into the shown day's block; false (nothing stored) when the ring
    // seconds are no whole number, or do not fit the table's byte when fitByte is asked.
    bool storeShownDay(bool fitByte);
};

} // namespace tessaly::terminals
