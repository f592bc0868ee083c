#pragma once
// The collection schedule Fg_SetTime ("Timing Upload"): up to four fixed daily times or an
// interval in minutes, stored in Collect_Time of the settings database and copied into the
// process-wide schedule the collection timer reads.
//
//   Fg_SetTime w(main, parent);  ui::prompts().showModal(w);

#include <QDialog>
#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;

namespace tessaly::core {
class Sys_Main;
}

namespace tessaly::terminals {

class Fg_SetTime : public QDialog {
public:
    Fg_SetTime(core::Sys_Main& main, QWidget* parent = nullptr);

    std::array<QCheckBox*, 4> Check1{};     // slots 1..4 at indices 0..3
    std::array<QTimeEdit*, 4> DTPicker1{};
    QRadioButton* Option1 = nullptr;        // "Time": fixed times
    QRadioButton* Option2 = nullptr;        // "Time partition": interval
    QLineEdit* Text1 = nullptr;             // the interval in minutes
    QLabel* Label1 = nullptr;               // "Minute"
    QPushButton* Command1 = nullptr;        // "O K"

    void Form_Load();
    void Check1_Click(int index);
    void Option1_Click();
    void Option2_Click();
    // Saves and closes; a refused interval or a failed save keeps the window open.
    void Command1_Click();

private:
    core::Sys_Main& main_;
};

} // namespace tessaly::terminals
